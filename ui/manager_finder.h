// Applies one per-item operation of a FileManager (delete, copy or move) to
// every entry of one folder: files first, then sub-folders, each of which the
// operation walks again. The first item that stops the operation ends the walk.
#pragma once

#include <string>

#include "base/finder.h"

class FileManager;

class ManagerFinder : public os::Finder {
  public:
    static constexpr int DELETE = 0;
    static constexpr int COPY = 1;
    static constexpr int MOVE = 2;

    // `destination`: the folder the entries go into (copy, move); for a deletion
    // the walked folder itself, unused. `manager` is not owned.
    ManagerFinder(FileManager& manager, int operation, std::u16string destination);

    bool on_file(const std::u16string& path) override;
    bool on_folder(const std::u16string& path) override;
    // Reported through the manager's on_unreachable_entry.
    bool on_passed_over(const std::u16string& folder, const std::u16string& name) override;

    bool failed = false;  // an item stopped the operation

  private:
    bool apply(const std::u16string& path, bool is_folder);

    FileManager& manager_;
    int operation_;
    std::u16string destination_;
};

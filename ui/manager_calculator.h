// Adds up the bytes a file operation will account for: every file's size and
// 1000 for every folder, the folders' whole trees included.
#pragma once

#include <cstdint>
#include <string>

#include "base/finder.h"

class ManagerCalculator : public os::Finder {
  public:
    // Adds the size of the file (a symbolic link counts as itself).
    bool on_file(const std::u16string& path) override;
    // Adds 1000 and walks the folder; its sub-folders come back here. Symbolic
    // links are never followed, so a link cycle cannot make the walk endless.
    bool on_folder(const std::u16string& path) override;

    int64_t total = 0;
};

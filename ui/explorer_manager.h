// The FileManager of the file explorer: every audio file's bookmark file (its
// path followed by ".bm") goes with it through delete, copy, move and rename.
//
// A bookmark file joins the list right after its audio file and is counted,
// shown and asked about as an item of its own, but it follows its audio file
// only: when the audio file was skipped, refused, failed or cancelled, the
// bookmark file is left as it is (a move never strips a file of its bookmarks
// nor gives the target another file's).
//
// User-interface thread; one object per user operation.
#pragma once

#include <string>

#include "ui/file_manager.h"

class ExplorerManager : public FileManager {
  public:
    bool delete_items(const Paths& paths) override;
    bool copy_items(const Paths& paths, const std::u16string& destination) override;
    bool move_items(const Paths& paths, const std::u16string& destination) override;
    // Renames the file and then its bookmark file to the new name + ".bm" (made
    // writable first); a bookmark file that cannot follow keeps its name.
    bool rename_item(const std::u16string& path, const std::u16string& new_name) override;

    bool delete_file(const std::u16string& path) override;
    bool copy_file(const std::u16string& source, const std::u16string& target) override;
    bool move_file(const std::u16string& source, const std::u16string& target) override;

    // The list with each file's bookmark file (when it exists and is not a
    // folder) right after it; an entry already in the list is not repeated.
    // The bookmark files added are remembered as companions.
    Paths add_bookmark_files(const Paths& paths);

  private:
    // True when `path` is a companion whose audio file did not go through just
    // before it (skipped, refused, failed or cancelled). It is left as it is
    // but still counts its bytes, so the total fraction keeps moving.
    bool is_left_behind(const std::u16string& path);
    bool note_item(const std::u16string& path, bool go_on);
    template <typename Operation>
    bool with_companions(const Paths& paths, Operation operation);

    Paths companions_;           // bookmark files added to the running list operation
    std::u16string last_file_;   // the last file item of the list operation
    bool last_file_done_ = false;
};

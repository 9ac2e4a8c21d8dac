// The file operations engine: deletes, copies and moves lists of files and
// folders (folders with their whole trees) and renames one entry, asking every
// question, reporting every error and publishing every progress step through
// its own virtual operations.
//
// Model: one object serves one user operation and remembers the answers given
// to its questions for its lifetime (ConfirmForm's codes; YES_TO_ALL and
// NO_TO_ALL answer later questions of the same kind without asking). This base
// class has no user interface: questions are cancelled, errors stop the
// operation and progress always goes on. A subclass shows forms from inside
// the on_* operations and keeps the user interface alive from on_progress.
//
// Safety of the user's files, whatever the answers: a copy checks every count
// it reads and writes and removes a partial target; a target that is the
// source itself (a hard link, a link, a folder reached through a link) is
// never opened for writing nor removed; a deletion or a move never follows a
// symbolic link (the link is an entry of its own); a copy follows a link to a
// file or folder, except one that leads back to the copied folder or one above
// it, which is copied as a link; an entry whose name no path reaches (holding
// "\" or not UTF-8) is left where it is and reported; a move or rename never
// replaces an entry it was not told to, and crosses file systems by copy and
// delete; paths in use (the file playing or being recorded) are never deleted,
// moved or renamed.
//
// Everything runs synchronously on the calling thread (the user-interface
// thread); there are no locks.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ui/dialogs/confirm_form.h"

class FileManager {
  public:
    using Paths = std::vector<std::u16string>;

    FileManager() = default;
    virtual ~FileManager() = default;
    FileManager(const FileManager&) = delete;
    FileManager& operator=(const FileManager&) = delete;

    // The list operations. True when every item went through (skipped ones
    // count as gone through); false when the operation stopped: cancelled, an
    // error it did not go on after, or a failed target check.
    virtual bool delete_items(const Paths& paths);
    virtual bool copy_items(const Paths& paths, const std::u16string& destination);
    virtual bool move_items(const Paths& paths, const std::u16string& destination);
    // Renames the entry to `new_name` in its own folder. The new name is one
    // name (not empty, ".", "..", no separator or control character, at most
    // 255 UTF-8 bytes); anything else, a folder onto an existing entry or an
    // entry onto an existing folder is refused through on_move_error. An
    // existing file is replaced only after the overwrite questions, by deleting
    // it through delete_items. The same name does nothing and succeeds.
    virtual bool rename_item(const std::u16string& path, const std::u16string& new_name);

    // The per-item operations: true to go on with the next item (also after a
    // skipped one), false to stop the whole operation.
    virtual bool delete_file(const std::u16string& path);
    virtual bool delete_folder(const std::u16string& path);
    virtual bool copy_folder(const std::u16string& source, const std::u16string& target);
    virtual bool copy_file(const std::u16string& source, const std::u16string& target);
    virtual bool move_file(const std::u16string& source, const std::u16string& target);
    virtual bool move_folder(const std::u16string& source, const std::u16string& target);

    // Questions: one of ConfirmForm's codes. The base class cancels.
    virtual int on_delete_read_only(const std::u16string& source);
    virtual int on_overwrite(const std::u16string& source, const std::u16string& target);
    virtual int on_overwrite_read_only(const std::u16string& source, const std::u16string& target);
    virtual int on_move_read_only(const std::u16string& source, const std::u16string& target);
    // Errors that always stop the operation.
    virtual void on_recursive_operation_error(const std::u16string& source, const std::u16string& target);
    virtual void on_self_operation_error(const std::u16string& source, const std::u16string& target);
    // Errors: true to go on with the next item. The base class stops.
    virtual bool on_delete_error(const std::u16string& path);
    virtual bool on_copy_error(const std::u16string& source, const std::u16string& target);
    virtual bool on_move_error(const std::u16string& source, const std::u16string& target);
    // An entry of `folder` that a walk of it passed over, left where it is: its
    // `name` (as text) holds "\", which reads as a separator, or is not UTF-8.
    virtual bool on_unreachable_entry(const std::u16string& folder, const std::u16string& name);
    // A progress step; both fractions in [0, 1]. Empty paths for the first and
    // the last step of a list operation. False stops the operation.
    virtual bool on_progress(const std::u16string& source, const std::u16string& target, double file_fraction,
                             double total_fraction);

    // The overwrite questions for one target: true to go ahead and replace or
    // create it (also when it does not exist); false to leave it, with
    // `cancelled` set when the answer was to stop everything.
    bool confirm_overwrite(bool& cancelled, const std::u16string& source, const std::u16string& target);
    // The self and recursion checks of a copy or move into `destination`,
    // reported through the on_*_operation_error operations. True when all pass.
    bool check_targets(const Paths& paths, const std::u16string& destination);
    // done_bytes / total_bytes clamped to [0, 0.99]; 0 while the total is 0.
    double get_total_fraction() const;
    // Bytes of the files plus 1000 per folder, whole trees included.
    int64_t calculate_total_size(const Paths& paths);
    // Copies the bytes of one file onto a target created afresh, with progress
    // after every 32768-byte chunk. False on any failure (the partial target is
    // removed); after a cancel the partial target is removed, `cancelled` is set
    // and the result is true, so that no error is reported.
    bool copy_file_data(const std::u16string& source, const std::u16string& target, bool& cancelled);

    // Paths that must stay where they are while the operation runs: deleting,
    // moving or renaming one (or a folder holding one) is refused through the
    // operation's error; copying is allowed.
    void set_paths_in_use(Paths paths) { paths_in_use_ = std::move(paths); }

  protected:
    // True when the path, or a folder it names, holds a path in use.
    virtual bool is_in_use(const std::u16string& path) const;
    // The first path in use that is the path or lies in the folder it names;
    // empty when none.
    std::u16string find_in_use(const std::u16string& path) const;

    int overwrite_answer = ConfirmForm::NO;
    int delete_read_only_answer = ConfirmForm::NO;
    int overwrite_read_only_answer = ConfirmForm::NO;
    int move_read_only_answer = ConfirmForm::NO;
    int64_t total_bytes = 0;  // the whole operation, counted when a list operation starts
    int64_t done_bytes = 0;   // accounted for so far
    // Whether the last file item was actually deleted, copied or moved (not
    // skipped, refused, failed or cancelled); set by the per-item file
    // operations and by rename_item.
    bool last_item_done = false;

  private:
    // Asks through `question` unless `remembered` answers already (2 or 3),
    // and remembers the answer.
    template <typename Question>
    int ask(int& remembered, Question question);
    bool copy_or_move_items(const Paths& paths, const std::u16string& destination, bool move);
    bool copy_or_move_folder(const std::u16string& source, const std::u16string& target, bool move);
    // Reports the self-operation error when writing or removing `target`
    // would touch `source` itself; with `entries_only`, when they are one entry
    // (the target is replaced as an entry, never written through).
    bool is_self_target(const std::u16string& source, const std::u16string& target, bool entries_only = false);

    Paths paths_in_use_;
};

// True while a list operation or a rename of any FileManager runs in this
// process. Commands that arrive meanwhile from outside (they are dispatched
// inside on_progress) are refused on it. User-interface thread.
bool is_file_operation_running();

// The FileManager of the file explorer: every question, error and progress step
// is shown to the user in the confirmation, error and progress forms, with texts
// from the language tables by key, and every audio file's companions go with it
// through delete, copy, move and rename: its bookmark file (its path followed by
// ".bm") and the chunks a Record After keeps beside it (audio::kept_chunks_path)
// until they are back in it.
//
// A companion joins the list right after its audio file and is counted, shown
// and asked about as an item of its own, but it follows its audio file only:
// when the audio file was skipped, refused, failed or cancelled, the companion
// is left as it is (a move never strips a file of its bookmarks nor gives the
// target another file's). Kept chunks never leave a file in use here, nor one
// that a recording of another copy of the program holds, also within a folder:
// that recording's stop puts them back itself, wherever the file then is. After
// each operation the recovery notes of kept chunks follow the files (recovery::
// follow_kept_chunks), so the next start puts them back where the file now is.
//
// While a list operation runs its progress form is shown and every other
// top-level form is disabled; the form stays responsive through the message
// dispatch of each progress step, where a tap on its Cancel stops the operation
// for good. Questions and errors run modally on top of it.
//
// User-interface thread; one object per user operation, made on the stack.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/dialogs/file_progress_form.h"
#include "ui/file_manager.h"

namespace skinner {
class Form;
class Properties;
}  // namespace skinner

class ExplorerManager : public FileManager {
  public:
    // `owner`: the form the explorer sits on (not owned, may be null): the parent
    // of every form opened here, whose skin translates the questions and errors.
    // `properties`: the secondary forms' skin (not owned), which draws every form
    // and translates the progress texts. `confirm_form_name`: the skin form of the
    // questions ("Confirm5Way" or "ConfirmYesNo"). The progress form is built hidden.
    ExplorerManager(skinner::Form* owner, skinner::Properties* properties, std::u16string confirm_form_name);
    ~ExplorerManager() override;

    // A delete or move of a list that holds a file a recording of any copy of
    // the program holds (the file itself, or a folder with it anywhere inside) is
    // refused before anything is touched, with the error "on_held_by_recording";
    // the recording keeps its bookmarks and kept chunks beside it. A copy is not
    // refused: it takes nothing away.
    bool delete_items(const Paths& paths) override;
    bool copy_items(const Paths& paths, const std::u16string& destination) override;
    bool move_items(const Paths& paths, const std::u16string& destination) override;
    // Renames the file and then its companions to the new name + ".bm" and
    // ".chunks" (each made writable first); a companion that cannot follow keeps
    // its name.
    bool rename_item(const std::u16string& path, const std::u16string& new_name) override;

    bool delete_file(const std::u16string& path) override;
    bool copy_file(const std::u16string& source, const std::u16string& target) override;
    bool move_file(const std::u16string& source, const std::u16string& target) override;

    // The questions: a ConfirmForm with the texts of the question's key, its
    // answer (0 to 4).
    int on_delete_read_only(const std::u16string& source) override;
    int on_overwrite(const std::u16string& source, const std::u16string& target) override;
    int on_overwrite_read_only(const std::u16string& source, const std::u16string& target) override;
    int on_move_read_only(const std::u16string& source, const std::u16string& target) override;
    // The errors: an ErrorForm with the texts of the error's key; each stops the
    // operation. A delete, copy or move refused because a recording of any copy
    // of the program holds the file (a rename: a file in the folder too) gives
    // the error "on_held_by_recording", naming that file, instead; one refused
    // because the player has the file open, playing or paused (or a file in the
    // folder), "on_held_by_player"; a name longer than the file system takes,
    // "on_name_too_long".
    void on_recursive_operation_error(const std::u16string& source, const std::u16string& target) override;
    void on_self_operation_error(const std::u16string& source, const std::u16string& target) override;
    bool on_delete_error(const std::u16string& path) override;
    bool on_copy_error(const std::u16string& source, const std::u16string& target) override;
    bool on_move_error(const std::u16string& source, const std::u16string& target) override;
    // Notes the entry and goes on: the rest of the folder is dealt with, and the
    // folder stays holding what was left. The entries left are told in one
    // message once the list operation has ended (a dozen of them would otherwise
    // be a dozen forms in a row).
    bool on_unreachable_entry(const std::u16string& folder, const std::u16string& name) override;
    // Shows the fractions and the source's file name, dispatches the pending
    // messages; false once Cancel was tapped.
    bool on_progress(const std::u16string& source, const std::u16string& target, double file_fraction,
                     double total_fraction) override;

    // Shows the error that a recording holds, or the player has open, the file
    // of a path of the list (or a file in a folder of it), for the first such
    // path, and returns true; false, with nothing shown, when none is held. A
    // delete or move of the list is refused so before anything in it is touched,
    // and the explorer asks it before its question whether to delete.
    bool refuse_held(const Paths& paths);

    // The list with each file's bookmark file and then its kept chunks (each
    // when it exists and is not a folder) right after it; an entry already in
    // the list is not repeated. The files added are remembered as companions.
    Paths add_bookmark_files(const Paths& paths);

  protected:
    // The paths in use, and every file that a recording of any copy of the
    // program holds (recovery::recorded_into), also within a folder: deleting,
    // moving or renaming it would take that recording's audio away.
    bool is_in_use(const std::u16string& path) const override;

    skinner::Form* owner;
    skinner::Properties* properties;
    std::u16string confirm_form_name;
    FileProgressForm progress_form;

  private:
    // Shows the error that a recording holds the file at `path` (with `within`,
    // or a file anywhere in the folder at `path`) and returns true; false, with
    // nothing shown, when none is held.
    bool refuse_held(const std::u16string& path, bool within);
    // Shows the error that the file at `path` (or a file in the folder at `path`)
    // plays and returns true; false, with nothing shown, when it is not in use.
    bool refuse_playing(const std::u16string& path);
    // Shows the error that the name of `target` is longer than the file system
    // takes and returns true, when that is why `target` cannot be made.
    bool refuse_too_long(const std::u16string& source, const std::u16string& target);
    bool is_companion(const std::u16string& path) const;
    // True when `path` is a companion whose audio file did not go through just
    // before it (skipped, refused, failed or cancelled).
    bool is_left_behind(const std::u16string& path) const;
    // True when `path`, or `target` where a move or rename takes it, is the
    // kept chunks of a file in use here (which stays where it is) or held by a
    // recording of another copy, whose stop puts them back into the file
    // wherever it then is: taken along, they would go back a second time.
    bool stays_with_recording(const std::u16string& path, const std::u16string& target) const;
    // Leaves the file as it is; it still counts its bytes, so the total
    // fraction keeps moving. True: the operation goes on.
    bool leave(const std::u16string& path);
    bool note_item(const std::u16string& path, bool go_on);
    // Runs one list operation on the list with companions, with the progress
    // form showing the texts of the two keys and the other forms disabled;
    // then the notes of kept chunks follow the paths and their targets in
    // `destination` (empty for a delete).
    template <typename Operation>
    bool with_companions(const Paths& paths, const std::u16string& destination, const char16_t* caption_key,
                         const char16_t* message_key, Operation operation);
    // The key's text through the owner's skin (the given one without owner).
    std::u16string translate(std::u16string_view key) const;
    // Asks the question of `key` with `placeholder` replaced by `value` (make_message).
    int ask(std::u16string_view key, std::u16string_view placeholder, std::u16string_view value);
    // Shows the error of `key` with "%src%" replaced, and "%dst%" when a target is
    // given (make_message: neither is searched for the other).
    void show_error(std::u16string_view key, std::u16string_view source,
                    std::optional<std::u16string_view> target);

    // One message for all the entries a list operation left: the first few by
    // name, as seen from the deepest folder that holds them all, and how many more.
    void tell_entries_left();

    struct EntryLeft {
        std::u16string folder, name;
    };
    std::vector<EntryLeft> entries_left_;  // by the running list operation
    Paths companions_;                     // companions added to the running list operation
    std::u16string last_file_;             // the last file item of the list operation
    bool last_file_done_ = false;
};

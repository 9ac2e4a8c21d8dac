#include "ui/explorer_manager.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string>

#include "app/app_helpers.h"
#include "app/recovery_notes.h"
#include "audio/codecs/file_writer_wav.h"
#include "base/file_info.h"
#include "base/finder.h"
#include "base/path.h"
#include "base/utf.h"
#include "skinner/form_impl.h"
#include "skinner/form_registry.h"
#include "skinner/properties.h"
#include "ui/dialogs/confirm_form.h"
#include "ui/dialogs/error_form.h"

namespace {

bool is_companion_file(const std::u16string& path) {
    const os::FileInfo info(path);
    return info.exists() && !info.is_folder();
}

// The files that go wherever a file goes, in the order they follow it: its
// bookmarks and the chunks a Record After keeps beside it until they are back.
std::array<std::u16string, 2> companion_paths(const std::u16string& file) {
    return {make_bookmark_path(file), audio::kept_chunks_path(file)};
}

// After a list operation the notes of kept chunks follow what it did to each
// path and (for a copy or move) to its target.
void follow_kept_chunks(const FileManager::Paths& paths, const std::u16string& destination) {
    for (const auto& path : paths) {
        recovery::follow_kept_chunks(path);
        if (!destination.empty()) recovery::follow_kept_chunks(os::combine_path(destination, os::get_file_name(path)));
    }
}

// Looks for a file that a recording of any copy of the program holds. Links are
// entries of their own and never followed: a delete or move takes the link, not
// what it leads to.
class HeldFinder : public os::Finder {
  public:
    bool on_file(const std::u16string& path) override {
        if (recovery::recorded_into(path)) found = path;
        return found.empty();
    }
    bool on_folder(const std::u16string& path) override {
        if (found.empty() && !os::FileInfo(path).is_symbolic_link()) find(path, u"*", u"*", false);
        return found.empty();
    }

    std::u16string found;
};

// The file at `path`, or with `within` anywhere under the folder at `path`, that
// a recording holds, spelled from `path`; empty when none.
std::u16string held_file(const std::u16string& path, bool within) {
    HeldFinder finder;
    const os::FileInfo info(path);
    if (within && info.is_folder())
        (void)finder.on_folder(path);
    else if (info.exists() && !info.is_folder())
        (void)finder.on_file(path);
    return finder.found;
}

std::u16string caption_key(std::u16string_view key) {
    return std::u16string(key) + u"_caption";
}

// True when `path` is `folder` or lies in it. A walk spells each sub-folder as
// its parent's path, a separator and its name, so the texts compare as they are.
bool holds(std::u16string_view folder, std::u16string_view path) {
    return path.starts_with(folder) && (folder.empty() || path.size() == folder.size() ||
                                        os::is_separator(folder.back()) || os::is_separator(path[folder.size()]));
}

// The file at `file`, named as seen from the folder the item at `path` is in:
// "a.wav", or "Old03/a.wav" for a file in the folder Old03.
std::u16string_view name_from_item(const std::u16string& path, std::u16string_view file) {
    file.remove_prefix(std::min(file.size(), os::get_folder_part(path).size()));
    while (!file.empty() && os::is_separator(file.front())) file.remove_prefix(1);
    return file;
}

}  // namespace

ExplorerManager::ExplorerManager(skinner::Form* owner, skinner::Properties* properties,
                                 std::u16string confirm_form_name)
    : owner(owner),
      properties(properties),
      confirm_form_name(std::move(confirm_form_name)),
      progress_form(owner, properties) {
    progress_form.set_visible(false);
    progress_form.reload_skin();
}

ExplorerManager::~ExplorerManager() = default;

FileManager::Paths ExplorerManager::add_bookmark_files(const Paths& paths) {
    Paths result;
    auto add = [&result](const std::u16string& path) {
        if (std::find(result.begin(), result.end(), path) != result.end()) return false;
        result.push_back(path);
        return true;
    };
    for (const auto& path : paths) {
        if (!add(path) || os::FileInfo(path).is_folder()) continue;
        for (const std::u16string& companion : companion_paths(path))
            if (is_companion_file(companion) && add(companion)) companions_.push_back(companion);
    }
    return result;
}

// ---- List operations ----

template <typename Operation>
bool ExplorerManager::with_companions(const Paths& paths, const std::u16string& destination,
                                      const char16_t* caption, const char16_t* message, Operation operation) {
    progress_form.frmCaption.set_text(properties->translate(caption));
    progress_form.frmMessage.set_text(properties->translate(message));
    progress_form.set_visible(true);
    bool result;
    {
        skinner::FormDisabler disabler(&progress_form);
        // A rename deletes its target through here while nothing else runs; a
        // list operation never nests in another, so the state is the operation's.
        companions_.clear();
        last_file_.clear();
        last_file_done_ = false;
        result = operation(add_bookmark_files(paths));
        companions_.clear();
        follow_kept_chunks(paths, destination);
    }
    progress_form.set_visible(false);
    tell_entries_left();
    if (owner) owner->get_impl().bring_to_front();
    return result;
}

bool ExplorerManager::refuse_held(const std::u16string& path, bool within) {
    const std::u16string held = held_file(path, within);
    if (held.empty()) return false;
    show_error(u"on_held_by_recording", name_from_item(path, held), std::nullopt);
    return true;
}

bool ExplorerManager::refuse_playing(const std::u16string& path) {
    // What a recording holds was refused as held; what else is in use plays.
    const std::u16string playing = find_in_use(path);
    if (playing.empty() || recovery::recorded_into(playing)) return false;
    show_error(u"on_held_by_player", name_from_item(path, playing), std::nullopt);
    return true;
}

bool ExplorerManager::refuse_too_long(const std::u16string& source, const std::u16string& target) {
    // The file system's own word: a name over its limit, or a path over the
    // system's, whatever the text looked like.
    if (os::FileInfo(target).get_last_error() != ENAMETOOLONG) return false;
    show_error(u"on_name_too_long", os::get_file_name(source), std::nullopt);
    return true;
}

bool ExplorerManager::refuse_held(const Paths& paths) {
    return std::any_of(paths.begin(), paths.end(), [this](const std::u16string& path) {
        return refuse_held(path, true) || refuse_playing(path);
    });
}

bool ExplorerManager::delete_items(const Paths& paths) {
    if (refuse_held(paths)) return false;
    return with_companions(paths, u"", u"on_progress_delete_caption", u"on_progress_delete",
                           [this](const Paths& all) { return FileManager::delete_items(all); });
}

bool ExplorerManager::copy_items(const Paths& paths, const std::u16string& destination) {
    return with_companions(paths, destination, u"on_progress_copy_caption", u"on_progress_copy",
                           [&](const Paths& all) { return FileManager::copy_items(all, destination); });
}

bool ExplorerManager::move_items(const Paths& paths, const std::u16string& destination) {
    if (refuse_held(paths)) return false;
    return with_companions(paths, destination, u"on_progress_move_caption", u"on_progress_move",
                           [&](const Paths& all) { return FileManager::move_items(all, destination); });
}

bool ExplorerManager::rename_item(const std::u16string& path, const std::u16string& new_name) {
    const bool result = FileManager::rename_item(path, new_name);
    if (!last_item_done) return result;
    const std::u16string target = os::combine_path(os::get_folder_part(path), new_name);
    const auto from = companion_paths(path), to = companion_paths(target);
    for (size_t i = 0; i < from.size(); ++i) {
        os::FileInfo companion(from[i]);
        if (!is_companion_file(from[i]) || stays_with_recording(from[i], to[i])) continue;
        (void)companion.set_read_only(false);
        (void)companion.rename(to[i]);
    }
    recovery::follow_kept_chunks(path);
    recovery::follow_kept_chunks(target);
    return result;
}

bool ExplorerManager::is_in_use(const std::u16string& path) const {
    return FileManager::is_in_use(path) || recovery::recorded_into(path);
}

// ---- Companions follow their audio file ----

bool ExplorerManager::is_companion(const std::u16string& path) const {
    return std::find(companions_.begin(), companions_.end(), path) != companions_.end();
}

bool ExplorerManager::is_left_behind(const std::u16string& path) const {
    if (!is_companion(path)) return false;
    const auto own = companion_paths(last_file_);
    return !last_file_done_ || std::find(own.begin(), own.end(), path) == own.end();
}

bool ExplorerManager::stays_with_recording(const std::u16string& path, const std::u16string& target) const {
    for (const std::u16string& kept : {path, target}) {
        const std::u16string file = audio::kept_chunks_owner(kept);
        if (!file.empty() && (is_in_use(file) || recovery::held_by_recording(file))) return true;
    }
    return false;
}

bool ExplorerManager::leave(const std::u16string& path) {
    done_bytes += os::FileInfo(path).get_size();
    last_item_done = false;
    return true;
}

bool ExplorerManager::note_item(const std::u16string& path, bool go_on) {
    // The kept chunks follow the audio file, not its bookmark file before them.
    if (!is_companion(path)) {
        last_file_ = path;
        last_file_done_ = last_item_done;
    }
    return go_on;
}

bool ExplorerManager::delete_file(const std::u16string& path) {
    if (is_left_behind(path) || stays_with_recording(path, u"")) return leave(path);
    return note_item(path, FileManager::delete_file(path));
}

bool ExplorerManager::copy_file(const std::u16string& source, const std::u16string& target) {
    if (is_left_behind(source)) return leave(source);
    return note_item(source, FileManager::copy_file(source, target));
}

bool ExplorerManager::move_file(const std::u16string& source, const std::u16string& target) {
    if (is_left_behind(source) || stays_with_recording(source, target)) return leave(source);
    return note_item(source, FileManager::move_file(source, target));
}

// ---- Questions, errors and progress in forms ----

std::u16string ExplorerManager::translate(std::u16string_view key) const {
    const skinner::Properties* texts = owner ? owner->get_properties() : properties;
    return texts->translate(key);
}

int ExplorerManager::ask(std::u16string_view key, std::u16string_view placeholder, std::u16string_view value) {
    ConfirmForm form(owner, properties, confirm_form_name);
    // A file name is only ever inserted into the text, never read as a format.
    form.set_texts(translate(caption_key(key)), make_message(translate(key), {{placeholder, value}}));
    return form.ask();
}

void ExplorerManager::show_error(std::u16string_view key, std::u16string_view source,
                                 std::optional<std::u16string_view> target) {
    const std::u16string text = translate(key);
    const std::u16string message = target ? make_message(text, {{u"%src%", source}, {u"%dst%", *target}})
                                          : make_message(text, {{u"%src%", source}});
    ErrorForm form(owner, properties);
    form.set_texts(translate(caption_key(key)), message);
    form.run();
}

int ExplorerManager::on_delete_read_only(const std::u16string& source) {
    return ask(u"on_delete_read_only", u"%src%", source);
}

int ExplorerManager::on_overwrite(const std::u16string&, const std::u16string& target) {
    return ask(u"on_overwrite", u"%dst%", os::get_file_name(target));
}

int ExplorerManager::on_overwrite_read_only(const std::u16string&, const std::u16string& target) {
    return ask(u"on_overwrite_read_only", u"%dst%", os::get_file_name(target));
}

int ExplorerManager::on_move_read_only(const std::u16string& source, const std::u16string&) {
    return ask(u"on_move_read_only", u"%src%", os::get_file_name(source));
}

void ExplorerManager::on_recursive_operation_error(const std::u16string& source, const std::u16string& target) {
    show_error(u"on_recursive_operation_error", source, target);
}

void ExplorerManager::on_self_operation_error(const std::u16string& source, const std::u16string& target) {
    show_error(u"on_self_operation_error", source, target);
}

// A refusal because a recording holds the file (or, for a rename, a file in the
// folder) says so, as does one because the file plays; any other failure
// gives the error of its operation.
bool ExplorerManager::on_delete_error(const std::u16string& path) {
    if (!refuse_held(path, false) && !refuse_playing(path))
        show_error(u"on_delete_error", os::get_file_name(path), std::nullopt);
    return false;
}

bool ExplorerManager::on_copy_error(const std::u16string& source, const std::u16string& target) {
    const bool told = (!os::FileInfo(source).is_folder() && (refuse_held(target, false) || refuse_playing(target))) ||
                      refuse_too_long(source, target);
    if (!told) show_error(u"on_copy_error", os::get_file_name(source), std::nullopt);
    return false;
}

bool ExplorerManager::on_move_error(const std::u16string& source, const std::u16string& target) {
    const bool told = refuse_held(source, true) ||
                      (!os::FileInfo(source).is_folder() && refuse_held(target, false)) ||
                      refuse_playing(source) || refuse_playing(target) || refuse_too_long(source, target);
    if (!told) show_error(u"on_move_error", os::get_file_name(source), std::nullopt);
    return false;
}

bool ExplorerManager::on_unreachable_entry(const std::u16string& folder, const std::u16string& name) {
    entries_left_.push_back({folder, name});
    return true;
}

void ExplorerManager::tell_entries_left() {
    if (entries_left_.empty()) return;
    // In name order, whatever order the folders gave them in, so the same
    // entries always read the same.
    std::sort(entries_left_.begin(), entries_left_.end(), [](const EntryLeft& a, const EntryLeft& b) {
        return a.folder != b.folder ? a.folder < b.folder : a.name < b.name;
    });
    std::u16string common = entries_left_.front().folder;
    for (const EntryLeft& entry : entries_left_)
        while (!holds(common, entry.folder)) common = os::remove_trailing_separator(os::get_parent_folder(common));
    std::vector<std::u16string> names;
    for (const EntryLeft& entry : entries_left_) {
        std::u16string_view below = std::u16string_view(entry.folder).substr(common.size());
        while (!below.empty() && os::is_separator(below.front())) below.remove_prefix(1);
        names.push_back(os::combine_path(below, entry.name));
    }
    entries_left_.clear();
    show_error(u"on_unreachable_entry", list_names(names, translate(u"on_unreachable_entry_more")), common.empty() ? u"/" : std::u16string_view(common));
}

bool ExplorerManager::on_progress(const std::u16string& source, const std::u16string&, double file_fraction,
                                  double total_fraction) {
    progress_form.pbProgressFile.set_value(file_fraction);
    progress_form.pbProgressTotal.set_value(total_fraction);
    progress_form.frmFileName.set_text(os::get_file_name(source));
    skinner::process_pending_messages();
    return !progress_form.is_cancelled();
}

// The explorer's commands by name and its two tap-and-hold menus.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "app/app_helpers.h"
#include "app/settings_skin.h"
#include "audio/bookmark_list.h"
#include "audio/chain_factory.h"
#include "audio/codecs/id3v1_tag.h"
#include "audio/play_chain.h"
#include "base/file_info.h"
#include "base/log.h"
#include "base/path.h"
#include "base/utf.h"
#include "platform/mail.h"
#include "skinner/pocketpc/menu_entry.h"
#include "skinner/properties.h"
#include "ui/beam_form.h"
#include "ui/bookmarks_form.h"
#include "ui/convert_form.h"
#include "ui/dialogs/confirm_form.h"
#include "ui/dialogs/error_form.h"
#include "ui/explorer_manager.h"
#include "ui/explorer_menus.h"
#include "ui/id3_tag_form.h"
#include "ui/panel_file_explorer.h"
#include "ui/properties_form.h"
#include "ui/record_error.h"
#include "ui/select_forms.h"

namespace {

// The one selected row of a list, or -1 unless exactly one existing row is selected.
int32_t single_row(const std::set<int32_t>& selected, const std::vector<FileEntry>& entries) {
    if (selected.size() != 1) return -1;
    const int32_t row = *selected.begin();
    return row < int32_t(entries.size()) ? row : -1;
}

int32_t single_row(const ControlListFiles& list) {
    return single_row(list.get_selected_rows(), list.get_entries());
}

// The rows of `entries` that hold the chosen rows' files: a chosen row that holds
// its file still, else the first row not yet taken that holds it (the list was
// reloaded or reordered since the rows were chosen). A file no row holds gives none.
std::set<int32_t> rows_holding(const std::vector<FileEntry>& entries,
                               const std::vector<FileEntry>& chosen_entries,
                               const std::set<int32_t>& chosen_rows) {
    std::set<int32_t> rows;
    for (const int32_t chosen : chosen_rows) {
        if (chosen < 0 || size_t(chosen) >= chosen_entries.size()) continue;
        const std::u16string& path = chosen_entries[size_t(chosen)].track.path;
        const auto holds = [&](size_t row) {
            return entries[row].track.path == path && !rows.count(int32_t(row));
        };
        if (size_t(chosen) < entries.size() && holds(size_t(chosen))) {
            rows.insert(chosen);
            continue;
        }
        for (size_t row = 0; row < entries.size(); ++row) {
            if (!holds(row)) continue;
            rows.insert(int32_t(row));
            break;
        }
    }
    return rows;
}

// How often the end of a started mail program is looked at.
constexpr double kMailPollSeconds = 0.5;

// Puts the text into the editor, all of it selected.
void select_whole_text(skinner::ControlEdit& editor, const std::u16string& text) {
    editor.set_text(text);
    editor.set_selection(0, int32_t(text.size()));
}

}  // namespace

std::vector<std::u16string> PanelFileExplorer::Choice::paths() const {
    std::vector<std::u16string> out;
    for (const int32_t row : rows)
        if (row >= 0 && size_t(row) < entries.size() && !entries[size_t(row)].track.path.empty())
            out.push_back(entries[size_t(row)].track.path);
    return out;
}

int32_t PanelFileExplorer::Choice::single_row() const {
    return ::single_row(rows, entries);
}

std::u16string PanelFileExplorer::Choice::single_path() const {
    const int32_t row = single_row();
    return row < 0 ? std::u16string() : entries[size_t(row)].track.path;
}

std::u16string PanelFileExplorer::Choice::first_path() const {
    for (const int32_t row : rows)
        if (row >= 0 && size_t(row) < entries.size()) return entries[size_t(row)].track.path;
    return {};
}

PanelFileExplorer::Choice PanelFileExplorer::take_choice(const ControlListFiles& list) const {
    return Choice{showing_playlist, get_folder(), list.get_entries(), list.get_selected_rows()};
}

PanelFileExplorer::Choice PanelFileExplorer::file_list_choice(const Choice& choice) const {
    return choice.playlist ? take_choice(lstFilelist) : choice;
}

bool PanelFileExplorer::shows(const Choice& choice) const {
    return choice.playlist == showing_playlist && os::is_same_path(choice.folder, get_folder());
}

bool PanelFileExplorer::show_chosen(const Choice& choice) {
    if (!shows(choice)) show_folder(choice.folder, choice.playlist);
    return shows(choice);
}

bool PanelFileExplorer::execute_command(const std::u16string& command) {
    return run_command(command, take_choice(shown_list()));
}

bool PanelFileExplorer::run_command(const std::u16string& command, const Choice& choice) {
    using Command = void (PanelFileExplorer::*)(const Choice&);
    static const std::pair<std::u16string_view, Command> commands[] = {
        {u"Cut", &PanelFileExplorer::command_cut},
        {u"Copy", &PanelFileExplorer::command_copy},
        {u"Paste", &PanelFileExplorer::command_paste},
        {u"Delete", &PanelFileExplorer::command_delete},
        {u"Rename", &PanelFileExplorer::command_rename},
        {u"NewFolder", &PanelFileExplorer::command_new_folder},
        {u"Infrared", &PanelFileExplorer::command_infrared},
        {u"Mail", &PanelFileExplorer::command_mail},
        {u"NewPlaylist", &PanelFileExplorer::command_new_playlist},
        {u"Bookmarks", &PanelFileExplorer::command_bookmarks},
        {u"WavToMp3", &PanelFileExplorer::command_wav_to_mp3},
        {u"Refresh", &PanelFileExplorer::command_refresh},
        {u"Route", &PanelFileExplorer::command_route},
        {u"AddFile", &PanelFileExplorer::command_add_file},
        {u"AddFolder", &PanelFileExplorer::command_add_folder},
        {u"SelectAll", &PanelFileExplorer::command_select_all},
        {u"Id3Tags", &PanelFileExplorer::command_id3_tags},
        {u"Overwrite", &PanelFileExplorer::command_overwrite},
        {u"Append", &PanelFileExplorer::command_append},
        {u"Insert", &PanelFileExplorer::command_insert},
        {u"ShowFolder", &PanelFileExplorer::command_show_folder},
        {u"RecordOperation", &PanelFileExplorer::command_record_operation},
        {u"MoveUp", &PanelFileExplorer::command_move_up},
        {u"MoveDown", &PanelFileExplorer::command_move_down},
        {u"Properties", &PanelFileExplorer::command_properties},
    };
    for (const auto& [name, run] : commands) {
        if (name != command) continue;
        (this->*run)(choice);
        // The main window refreshes everything, the soft-key items included.
        Document::instance()->notify_views(ViewUpdate(true, false, false));
        return true;
    }
    return false;
}

void PanelFileExplorer::build_context_menu(skinner::Control* sender, const skinner::GridCellEvent& event) {
    if (sender != &lstFilelist && sender != &lstPlaylist) return;
    const ControlListFiles& list = *static_cast<ControlListFiles*>(sender);
    const FileEntry entry = list.get_selected_entry();
    // The menu runs a message loop in which the timer goes on: its choice acts on
    // the rows held, whatever a recording started meanwhile selects.
    const Choice choice = take_choice(list);
    ExplorerMenuState state;
    state.selected_count = int32_t(list.get_selected_rows().size());
    state.selected_is_folder = entry.is_folder;
    state.selected_name = entry.name;
    state.clipboard_empty = clipboard_paths.empty();
    state.clipboard_from_here = os::is_same_path(clipboard_folder, get_folder());
    state.show_folders = Document::instance()->get_settings().show_folders;
    const skinner::MenuEntry menu = sender == &lstFilelist ? make_file_list_menu(state, get_properties())
                                                           : make_playlist_menu(state, get_properties());
    // A dismissed menu gives the empty name, which is no command.
    (void)run_command(skinner::track_popup_menu(get_form(), menu, event.point), choice);
}

// ---- clipboard -----------------------------------------------------------------------

void PanelFileExplorer::fill_clipboard(const Choice& choice, int cut) {
    clipboard_folder = choice.folder;
    clipboard_paths = file_list_choice(choice).paths();
    clipboard_cut = cut;
}

void PanelFileExplorer::command_cut(const Choice& choice) {
    fill_clipboard(choice, 1);
}

void PanelFileExplorer::command_copy(const Choice& choice) {
    fill_clipboard(choice, 0);
}

void PanelFileExplorer::append_to_playlist(const std::vector<std::u16string>& paths) {
    std::vector<FileEntry>& entries = lstPlaylist.get_entries();
    for (const std::u16string& path : paths) {
        // Every file the list shows, playlists too (a playlist's row says it cannot
        // play); a folder whose name ends in a known extension is no file.
        const std::u16string key = get_lower_extension(path);
        if (!lstPlaylist.has_extension(key) || os::FileInfo(path).is_folder()) continue;
        TrackInfo track;
        track.path = path;
        entries.emplace_back(path, key, track);
    }
    lstPlaylist.entries_changed();
    lstPlaylist.mark_changed();
}

void PanelFileExplorer::command_paste(const Choice& choice) {
    clipboard_folder.clear();
    if (choice.playlist) {
        if (!show_chosen(choice)) return;
        // The clipboard stays: the same files can be added again.
        append_to_playlist(clipboard_paths);
        (void)save_playlist(true);
        return;
    }
    {
        ExplorerManager manager(get_form(), settings_skin(), u"Confirm5Way");
        prepare_manager(manager);
        if (clipboard_cut == 1)
            (void)manager.move_items(clipboard_paths, choice.folder);
        else
            (void)manager.copy_items(clipboard_paths, choice.folder);
    }
    list_folder();
    clipboard_paths.clear();
}

void PanelFileExplorer::command_delete(const Choice& choice) {
    clipboard_folder.clear();
    if (!choice.playlist) {
        ExplorerManager manager(get_form(), settings_skin(), u"Confirm5Way");
        prepare_manager(manager);
        // What plays or records is refused before the question, not after a yes,
        // and the selection stays on it.
        if (!manager.refuse_held(choice.paths())) {
            skinner::Properties* texts = get_properties();
            ConfirmForm question(get_form(), settings_skin(), u"ConfirmYesNo");
            question.set_texts(texts->translate(u"on_delete_caption"),
                               make_message(texts->translate(u"on_delete")));
            if (question.ask() == ConfirmForm::YES) {
                // A timed recording may have started while the question was open.
                prepare_manager(manager);
                (void)manager.delete_items(choice.paths());
                list_folder();
                clipboard_paths.clear();
            }
        }
    } else if (show_chosen(choice)) {
        // Only the rows go; the audio files stay.
        std::vector<FileEntry>& entries = lstPlaylist.get_entries();
        const std::set<int32_t> selected = rows_holding(entries, choice.entries, choice.rows);
        for (auto row = selected.rbegin(); row != selected.rend(); ++row)
            entries.erase(entries.begin() + *row);
        lstPlaylist.clear_selection();
        lstPlaylist.entries_changed();
        lstPlaylist.mark_changed();
        (void)save_playlist(true);
    }
    on_document_changed(ViewUpdate(false, false, true));
}

// ---- in-place edits ------------------------------------------------------------------
// Only in folder view: the edit's end works in the shown folder, which a playlist
// file is not.

void PanelFileExplorer::command_rename(const Choice& choice) {
    const std::u16string path = choice.single_path();
    if (choice.playlist || path.empty() || !show_chosen(choice)) return;
    // The row that holds the file now: the list may have been listed again.
    const std::vector<FileEntry>& entries = lstFilelist.get_entries();
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&](const FileEntry& e) { return e.track.path == path; });
    if (entry == entries.end()) {
        // Gone meanwhile: said as a rename that failed would say it.
        ExplorerManager manager(get_form(), settings_skin(), u"ConfirmYesNo");
        (void)manager.on_move_error(path, path);
        return;
    }
    lstFilelist.start_inplace_edit(&lstFilelist.get_inplace_editor(), 2, int32_t(entry - entries.begin()));
    // The old name is selected, so that typing replaces it as in a new entry's edit.
    select_whole_text(lstFilelist.get_inplace_editor(), os::remove_extension(entry->name));
    edit_purpose = 0;
    edit_path = path;
    on_document_changed(ViewUpdate(false, false, true));
}

void PanelFileExplorer::start_new_entry(const Choice& choice, std::u16string_view kind,
                                        std::u16string_view prefix, std::u16string_view extension,
                                        int purpose) {
    if (choice.playlist || !show_chosen(choice)) return;
    FileEntry placeholder;
    placeholder.icon_key = kind;
    std::vector<FileEntry>& entries = lstFilelist.get_entries();
    entries.push_back(placeholder);
    lstFilelist.entries_changed();
    const int32_t last = int32_t(entries.size()) - 1;
    lstFilelist.select_only_row(last);
    lstFilelist.start_inplace_edit(&lstFilelist.get_inplace_editor(), 2, last);
    // The proposed name is selected, so that typing replaces it.
    select_whole_text(lstFilelist.get_inplace_editor(),
                      make_unique_file_name(choice.folder, prefix, extension));
    edit_purpose = purpose;
    edit_path = choice.folder;
}

void PanelFileExplorer::command_new_folder(const Choice& choice) {
    if (!Document::instance()->get_settings().show_folders) return;
    start_new_entry(choice, u"Folder", u"NewFolder", u"", 1);
}

void PanelFileExplorer::command_new_playlist(const Choice& choice) {
    start_new_entry(choice, u"m3u", u"NewPlaylist", u"m3u", 2);
}

// ---- sending -------------------------------------------------------------------------

void PanelFileExplorer::command_infrared(const Choice& choice) {
    const std::u16string path = file_list_choice(choice).first_path();
    if (path.empty()) return;
    ui::BeamForm form(get_form(), settings_skin(), path);
    form.exec();
}

void PanelFileExplorer::command_mail(const Choice& choice) {
    const std::u16string path = file_list_choice(choice).first_path();
    if (path.empty()) return;
    auto watch = std::make_unique<platform::WatchedProcess>();
    std::string why;
    if (!platform::start_mail_with_attachment(path, *watch, &why)) {
        show_mail_error(os::get_file_name(path), why);
        return;
    }
    // xdg-email may take seconds to find that there is no mail program: its end is
    // looked at from the timer, so the user is not kept waiting meanwhile.
    mail_starts.emplace_back(std::move(watch), os::get_file_name(path));
    start_timer(kMailPollSeconds);
}

void PanelFileExplorer::on_timer(int32_t) {
    for (size_t i = 0; i < mail_starts.size();) {
        const int code = mail_starts[i].first->poll();
        if (code < 0) {
            ++i;
            continue;
        }
        const std::u16string name = std::move(mail_starts[i].second);
        mail_starts.erase(mail_starts.begin() + std::ptrdiff_t(i));
        // The form is modal: the timer stops while it shows and starts again after.
        if (code != 0) {
            stop_timer();
            show_mail_error(name, "xdg-email ended with code " + std::to_string(code));
            i = 0;
        }
    }
    if (mail_starts.empty())
        stop_timer();
    else
        start_timer(kMailPollSeconds);
}

void PanelFileExplorer::show_mail_error(const std::u16string& name, const std::string& why) {
    os::get_log() << u"Mail: " << name << u": " << liba::from_utf8(why) << u"\n";
    show_error(u"on_mail_error_caption", u"on_mail_error", name);
}

// ---- forms ---------------------------------------------------------------------------

std::u16string PanelFileExplorer::single_file_path(const Choice& choice) {
    const std::u16string path = choice.single_path();
    const os::FileInfo info(path);
    return !path.empty() && info.exists() && !info.is_folder() ? path : std::u16string();
}

void PanelFileExplorer::command_bookmarks(const Choice& choice) {
    const std::u16string path = single_file_path(choice);
    if (path.empty()) return;
    const std::unique_ptr<audio::PlayChain> chain = audio::open_play_chain(path);
    if (!chain || !chain->get_reader()) return;
    const std::u16string marks = make_bookmark_path(path);
    BookmarkList bookmarks(marks);
    int go = -1;
    {
        BookmarksForm form(get_form(), get_properties(), u"Bookmarks", chain->get_reader(), path);
        go = form.exec(bookmarks);
    }
    // The form has no cancel: what was edited is kept however it closed.
    if (!bookmarks.save(marks)) os::get_log() << u"Bookmarks: cannot write " << marks << u"\n";
    if (go != -1) (void)play(choice, false, go);
    Document* doc = Document::instance();
    const std::u16string current = doc->get_current_path();
    if (!current.empty() && os::is_same_path(make_bookmark_path(current), marks)) (void)doc->reload_bookmarks();
}

void PanelFileExplorer::command_wav_to_mp3(const Choice& choice) {
    const std::u16string source = choice.single_path();
    if (choice.playlist || source.empty()) return;
    const std::u16string target = os::change_extension(source, u"mp3");
    // An MP3 source would be its own target, deleted before it is read.
    if (os::is_same_path(source, target)) return;
    {
        ExplorerManager manager(get_form(), settings_skin(), u"ConfirmYesNo");
        prepare_manager(manager);
        bool cancelled = false;
        if (!manager.confirm_overwrite(cancelled, u"", target)) return;
        os::FileInfo existing(target);
        if (existing.exists()) {
            // Overwriting was agreed to, read-only or not. A target that plays or
            // records is refused through the delete error, keeps its protection
            // and is not written over.
            const bool read_only = existing.is_read_only();
            if (read_only) (void)existing.set_read_only(false);
            if (!manager.delete_file(target) || os::FileInfo(target).exists()) {
                if (read_only) (void)existing.set_read_only(true);
                return;
            }
        }
        skinner::Properties* settings = settings_skin();
        ConvertForm form(get_form(), settings, source, target);
        if (form.has_enough_space()) {
            form.exec();
        } else {
            form.set_visible(false);
            ErrorForm error(get_form(), settings);
            error.set_texts(settings->translate(u"form.Convert.frmCaption.Text"),
                            make_message(settings->translate(u"on_not_enough_storage_memory")));
            error.run();
        }
    }
    list_folder();
    select_path(target);
}

void PanelFileExplorer::command_id3_tags(const Choice& choice) {
    const std::u16string path = single_file_path(choice);
    if (path.empty() || get_lower_extension(path) != u"mp3") return;
    audio::ID3Tag tag = audio::read_id3v1_tag(path);
    Id3TagForm form(get_form(), choice.playlist ? get_properties() : settings_skin());
    if (form.edit(tag) && !audio::write_id3v1_tag(tag, path))
        os::get_log() << u"Id3Tags: cannot write the tag of " << path << u"\n";
}

void PanelFileExplorer::command_properties(const Choice& choice) {
    // A missing file (a playlist row whose file is gone) still shows its name;
    // only a folder has no properties.
    const std::u16string path = choice.single_path();
    if (path.empty() || os::FileInfo(path).is_folder()) return;
    PropertiesForm form(get_form(), settings_skin(), u"Properties", path);
    form.run();
}

// ---- playlist editing ----------------------------------------------------------------

void PanelFileExplorer::command_add_file(const Choice& choice) {
    SelectFileForm form(get_form(), settings_skin());
    if (!form.exec()) return;
    if (choice.playlist && !show_chosen(choice)) return;
    append_to_playlist(form.get_selected_paths());
}

void PanelFileExplorer::command_add_folder(const Choice& choice) {
    if (!choice.playlist) return;
    SelectFolderForm form(get_form(), settings_skin());
    if (!form.exec()) return;
    // Confirmed with no folder selected: nothing was chosen.
    const std::u16string folder = form.get_selected_folder();
    if (folder.empty() || !show_chosen(choice)) return;
    // The folder's sound files in name order, as Add File adds them: its playlists
    // (this one among them) play nothing.
    std::vector<FileEntry>& entries = lstPlaylist.get_entries();
    const size_t first = entries.size();
    lstPlaylist.find_files(folder);
    const auto added = std::remove_if(entries.begin() + std::ptrdiff_t(first), entries.end(), [](const FileEntry& e) {
        return e.is_folder || !is_sound_extension(e.icon_key);
    });
    entries.erase(added, entries.end());
    std::stable_sort(entries.begin() + std::ptrdiff_t(first), entries.end(), name_before);
    lstPlaylist.entries_changed();
    lstPlaylist.mark_changed();
}

void PanelFileExplorer::command_select_all(const Choice&) {
    lstPlaylist.select_rows(0, int32_t(lstPlaylist.get_entries().size()) - 1);
}

void PanelFileExplorer::move_playlist_row(int32_t by) {
    const int32_t row = single_row(lstPlaylist);
    std::vector<FileEntry>& entries = lstPlaylist.get_entries();
    const int32_t to = row + by;
    if (row < 0 || to < 0 || to >= int32_t(entries.size())) return;
    std::swap(entries[size_t(row)], entries[size_t(to)]);
    lstPlaylist.select_only_row(to);
    lstPlaylist.request_column_visible(0);
    lstPlaylist.request_row_visible(to);
    lstPlaylist.entries_changed();
    lstPlaylist.mark_changed();
    (void)save_playlist(true);
}

void PanelFileExplorer::command_move_up(const Choice&) {
    move_playlist_row(-1);
}

void PanelFileExplorer::command_move_down(const Choice&) {
    move_playlist_row(1);
}

// ---- recording and view --------------------------------------------------------------

void PanelFileExplorer::command_refresh(const Choice&) {
    list_folder();
}

void PanelFileExplorer::command_route(const Choice& choice) {
    if (choice.playlist || choice.single_row() < 0) return;
    (void)play(choice, true, 0);
}

void PanelFileExplorer::command_overwrite(const Choice& choice) {
    const std::u16string path = file_list_choice(choice).single_path();
    if (!path.empty() && !Document::instance()->overwrite_recording(path))
        (void)show_record_start_error(get_form(), *get_properties());
}

void PanelFileExplorer::command_append(const Choice& choice) {
    const std::u16string path = file_list_choice(choice).single_path();
    if (!path.empty() && !Document::instance()->append_recording(path))
        (void)show_record_start_error(get_form(), *get_properties());
}

void PanelFileExplorer::command_insert(const Choice&) {
    if (!Document::instance()->insert_recording_at_play_position())
        (void)show_record_start_error(get_form(), *get_properties());
}

void PanelFileExplorer::command_show_folder(const Choice&) {
    Document* doc = Document::instance();
    AppSettings settings = doc->get_settings();
    settings.show_folders = !settings.show_folders;
    (void)doc->save_settings(settings);
    list_folder();
}

void PanelFileExplorer::command_record_operation(const Choice&) {
    record_operations = !record_operations;
}

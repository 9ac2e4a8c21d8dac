#include "ui/panel_file_explorer.h"

#include <algorithm>
#include <utility>

#include "app/app_helpers.h"
#include "app/list_m3u.h"
#include "app/settings_skin.h"
#include "base/file_info.h"
#include "base/log.h"
#include "base/path.h"
#include "skinner/properties.h"
#include "ui/dialogs/error_form.h"
#include "ui/explorer_manager.h"

namespace {

// The soft-key items' places on the bar and their pictures in the program's
// toolbar image strip.
constexpr int32_t kImageRecordOperation = 4;
constexpr int32_t kImageOverwrite = 5;
constexpr int32_t kImageInsert = 6;
constexpr int32_t kImageAppend = 7;
constexpr int32_t kImageFoldersShown = 8;
constexpr int32_t kImageFoldersHidden = 9;
constexpr int32_t kImageCut = 10;
constexpr int32_t kImageCopy = 11;
constexpr int32_t kImagePaste = 12;
constexpr int32_t kImageMoveUp = 13;
constexpr int32_t kImageMoveDown = 14;
constexpr int32_t kImageDelete = 15;

bool is_playable(const FileEntry& entry) {
    return !entry.is_folder && !entry.is_playlist;
}

// True when the list's first selected row is a file that plays.
bool first_selected_is_playable(const ControlListFiles& list) {
    const std::set<int32_t>& selected = list.get_selected_rows();
    const std::vector<FileEntry>& entries = list.get_entries();
    return !selected.empty() && *selected.begin() < int32_t(entries.size()) &&
           is_playable(entries[size_t(*selected.begin())]);
}

// True when the file of the path is the list's one selected row.
bool is_only_selected(const ControlListFiles& list, const std::u16string& path) {
    const std::set<int32_t>& selected = list.get_selected_rows();
    const std::vector<FileEntry>& entries = list.get_entries();
    return selected.size() == 1 && *selected.begin() < int32_t(entries.size()) &&
           os::is_same_path(entries[size_t(*selected.begin())].track.path, path);
}

// A sort button's state for a mode: 1 when the mode sorts ascending by its
// column, 2 descending, else 0.
int32_t sort_state(int mode, SortMode ascending, SortMode descending) {
    if (mode == int(ascending)) return 1;
    if (mode == int(descending)) return 2;
    return 0;
}

}  // namespace

PlayQueue make_play_queue(const std::vector<FileEntry>& entries, const std::set<int32_t>& selected_rows) {
    const int32_t counted = selected_rows.size() == 1 ? *selected_rows.begin() : 0;
    PlayQueue queue;
    for (size_t row = 0; row < entries.size(); ++row) {
        if (!is_playable(entries[row])) continue;
        if (int32_t(row) == counted) queue.start = int(queue.tracks.size());
        queue.tracks.push_back(entries[row].track);
    }
    return queue;
}

int row_of_queue_index(const std::vector<FileEntry>& entries, int index) {
    if (index < 0) return -1;
    int queued = 0;
    for (size_t row = 0; row < entries.size(); ++row) {
        if (!is_playable(entries[row])) continue;
        if (queued++ == index) return int(row);
    }
    return -1;
}

PanelFileExplorer::FreeSpaceQuery PanelFileExplorer::free_space_query = &os::get_free_space;

PanelFileExplorer::PanelFileExplorer(skinner::Container* parent, std::u16string_view name, int32_t mode)
    : ControlPanel(parent, name, mode),
      cmbFolder(&panel_container, u"cmbFolder"),
      lstFilelist(&panel_container, u"lstFilelist"),
      lstPlaylist(&panel_container, u"lstPlaylist"),
      btnSortName(3, &panel_container, u"btnSortName"),
      btnSortDate(3, &panel_container, u"btnSortDate"),
      btnSortSize(3, &panel_container, u"btnSortSize"),
      ShowFolder(&panel_container, u"ShowFolder", u"", 3, u""),
      RecordOperation(&panel_container, u"RecordOperation", u"", 4, u""),
      Overwrite(&panel_container, u"Overwrite", u"", 5, u""),
      Append(&panel_container, u"Append", u"", 6, u""),
      Insert(&panel_container, u"Insert", u"", 7, u""),
      Cut(&panel_container, u"Cut", u"", 8, u""),
      Copy(&panel_container, u"Copy", u"", 9, u""),
      Paste(&panel_container, u"Paste", u"", 10, u""),
      Delete(&panel_container, u"Delete", u"", 11, u""),
      MoveUp(&panel_container, u"MoveUp", u"", 12, u""),
      MoveDown(&panel_container, u"MoveDown", u"", 13, u"") {
    for (ControlListFiles* list : {&lstFilelist, static_cast<ControlListFiles*>(&lstPlaylist)}) {
        add_sound_extensions(*list);
        add_playlist_extension(*list);
    }
    lstPlaylist.set_visible(false);
    cmbFolder.set_path(u"/");
    Document* doc = Document::instance();
    set_sort(int(doc->get_settings().sort));
    const std::u16string stored = doc->get_settings().explorer_folder;
    // A long playlist is read once: the list just loaded is the one shown.
    if (!stored.empty() && lstPlaylist.load_playlist(stored))
        show_view(stored, true);
    else if (!stored.empty() && free_space_query(stored) != 0)
        show_folder(stored, false);
    else
        show_folder(os::expand_path_macros(u"%my_documents%"), false);
}

PanelFileExplorer::~PanelFileExplorer() {
    // No form while the window goes: the failure is logged.
    if (showing_playlist && !lstPlaylist.save_order())
        os::get_log() << u"Explorer: the playlist " << lstPlaylist.get_playlist_path() << u" could not be saved\n";
}

// ---- views ---------------------------------------------------------------------------

void PanelFileExplorer::show_folder(const std::u16string& path, bool as_playlist) {
    if (showing_playlist) (void)save_playlist(false);
    const bool loaded = as_playlist && lstPlaylist.load_playlist(path);
    show_view(as_playlist && !loaded ? os::get_parent_folder(path) : path, loaded);
}

void PanelFileExplorer::show_view(const std::u16string& path, bool playlist_loaded) {
    showing_playlist = playlist_loaded;
    std::u16string shown = path;
    // A folder shows in one form whichever way it was reached (a parent folder ends
    // in "/", a chosen one does not): no trailing separator, but the root's own.
    if (!showing_playlist && shown.size() > 1) shown = os::remove_trailing_separator(shown);
    cmbFolder.get_path_frame().set_text(shown);
    Document* doc = Document::instance();
    AppSettings settings = doc->get_settings();
    settings.explorer_folder = shown;
    (void)doc->save_settings(settings);
    lstFilelist.set_visible(!showing_playlist);
    lstPlaylist.set_visible(showing_playlist);
    for (skinner::ControlButtonMultistate* b : {&btnSortName, &btnSortDate, &btnSortSize})
        b->set_enabled(!showing_playlist);
    doc->set_play_allowed(true);
    doc->set_record_allowed(!showing_playlist);
    if (!showing_playlist) list_folder();
    shown_list().set_vertical_position(0);
    on_document_changed(ViewUpdate(false, false, true));
}

void PanelFileExplorer::list_folder() {
    if (Document::instance()->get_settings().show_folders)
        lstFilelist.add_extension(u"Folder");
    else
        lstFilelist.remove_extension(u"Folder");
    lstFilelist.set_folder(get_folder());
}

void PanelFileExplorer::open_folder(const std::u16string& folder) {
    show_folder(folder, false);
    Document::instance()->notify_views(ViewUpdate());
}

bool PanelFileExplorer::select_path(const std::u16string& path) {
    const std::u16string folder = os::get_parent_folder(path);
    // A recording into the selected file that starts or stops never moves the
    // list the user is looking at: a finger on its way to a row would land on
    // another one. A selection that moves to another entry brings it into view
    // from where the list was, with the least scroll, so that what the soft keys
    // act on is what the user sees.
    const bool shown_already = !showing_playlist && os::is_same_path(folder, get_folder());
    const bool same_file = shown_already && is_only_selected(lstFilelist, path);
    const int32_t first = lstFilelist.get_first_row();
    show_folder(folder, false);
    if (shown_already) lstFilelist.set_vertical_position(first);
    const bool found = select_listed(path, same_file ? Scroll::keep : Scroll::to_row);
    Document::instance()->notify_views(ViewUpdate());
    return found;
}

bool PanelFileExplorer::select_listed(const std::u16string& path, Scroll scroll) {
    const std::vector<FileEntry>& entries = lstFilelist.get_entries();
    for (size_t row = 0; row < entries.size(); ++row) {
        if (!os::is_same_path(entries[row].track.path, path)) continue;
        lstFilelist.clear_selection();
        lstFilelist.set_row_selected(int32_t(row), true);
        if (scroll == Scroll::to_row) lstFilelist.request_row_visible(int32_t(row));
        return true;
    }
    return false;
}

bool PanelFileExplorer::open_and_play(const std::u16string& path) {
    const std::u16string extension = get_lower_extension(path);
    if (extension == u"m3u" || extension == u"m3u8") {
        show_folder(path, true);
        Document::instance()->notify_views(ViewUpdate());
        return showing_playlist && play(false, 0);
    }
    return select_path(path) && play(false, 0);
}

ControlListFiles& PanelFileExplorer::shown_list() {
    if (showing_playlist) return lstPlaylist;
    return lstFilelist;
}

// ---- sorting and playing -------------------------------------------------------------

void PanelFileExplorer::set_sort(int mode) {
    Document* doc = Document::instance();
    AppSettings settings = doc->get_settings();
    settings.sort = SortMode(mode);
    (void)doc->save_settings(settings);
    lstFilelist.set_sort_mode(mode);
    btnSortName.set_state(sort_state(mode, SortMode::NAME, SortMode::NAME_DESC));
    btnSortDate.set_state(sort_state(mode, SortMode::DATE, SortMode::DATE_DESC));
    btnSortSize.set_state(sort_state(mode, SortMode::SIZE, SortMode::SIZE_DESC));
}

bool PanelFileExplorer::play(bool route, int start) {
    return play(take_choice(shown_list()), route, start);
}

bool PanelFileExplorer::play(const Choice& choice, bool route, int start) {
    // A playlist's row that is a playlist or a folder plays nothing: say so rather
    // than play another row or nothing at all.
    const int32_t row = choice.single_row();
    if (choice.playlist && row >= 0 && !is_playable(choice.entries[size_t(row)])) {
        show_error(u"on_play_row_error_caption", u"on_play_row_error", choice.entries[size_t(row)].name);
        return false;
    }
    const PlayQueue queue = make_play_queue(choice.entries, choice.rows);
    Document* doc = Document::instance();
    const bool result = doc->play_queue(choice.folder, queue.tracks, queue.start, route, start);
    // The marker goes on the row of the queue's start, which the rows of
    // playlist files before it would otherwise shift.
    if (choice.playlist && shows(choice))
        lstPlaylist.set_current_index(row_of_queue_index(choice.entries, queue.start));
    doc->notify_views(ViewUpdate());
    return result;
}

// ---- soft keys -----------------------------------------------------------------------

skinner::ControlButtonMultistate* PanelFileExplorer::get_sort_button(std::u16string_view name) {
    for (skinner::ControlButtonMultistate* b : {&btnSortName, &btnSortDate, &btnSortSize})
        if (b->get_name() == name) return b;
    return nullptr;
}

skinner::MenuMainButton* PanelFileExplorer::get_soft_key(std::u16string_view name) {
    for (skinner::MenuMainButton* item : {&ShowFolder, &RecordOperation, &Overwrite, &Append, &Insert, &Cut, &Copy,
                                          &Paste, &Delete, &MoveUp, &MoveDown})
        if (item->get_name() == name) return item;
    return nullptr;
}

void PanelFileExplorer::layout_buttons() {
    if (!is_visible()) return;
    Document* doc = Document::instance();
    const bool folders_shown = doc->get_settings().show_folders;
    const std::pair<skinner::MenuMainButton*, int32_t> images[] = {
        {&ShowFolder, folders_shown ? kImageFoldersShown : kImageFoldersHidden},
        {&RecordOperation, kImageRecordOperation},
        {&Overwrite, kImageOverwrite},
        {&Append, kImageAppend},
        {&Insert, kImageInsert},
        {&Cut, kImageCut},
        {&Copy, kImageCopy},
        {&Paste, kImagePaste},
        {&Delete, kImageDelete},
        {&MoveUp, kImageMoveUp},
        {&MoveDown, kImageMoveDown},
    };
    for (const auto& [item, image] : images) {
        item->set_visible(false);
        item->set_image(image);
    }
    if (showing_playlist) {
        const std::set<int32_t>& selected = lstPlaylist.get_selected_rows();
        const bool single = selected.size() == 1;
        const int32_t row = single ? *selected.begin() : -1;
        MoveUp.set_enabled(single && row > 0);
        MoveDown.set_enabled(single && row < int32_t(lstPlaylist.get_entries().size()) - 1);
        Delete.set_enabled(!selected.empty());
        for (skinner::MenuMainButton* item : {&MoveUp, &MoveDown, &Delete})
            item->set_visible(true);
        return;
    }
    ShowFolder.set_separator_after(true);
    ShowFolder.set_visible(true);
    RecordOperation.set_visible(true);
    const std::set<int32_t>& selected = lstFilelist.get_selected_rows();
    if (record_operations) {
        const bool one_file = selected.size() == 1 && first_selected_is_playable(lstFilelist);
        const bool over = !doc->is_playing() && !doc->is_recording() && one_file;
        Overwrite.set_enabled(over);
        Append.set_enabled(over);
        Insert.set_enabled(doc->is_playing());
        for (skinner::MenuMainButton* item : {&Overwrite, &Insert, &Append})
            item->set_visible(true);
    } else {
        Cut.set_enabled(!selected.empty());
        Copy.set_enabled(!selected.empty());
        Delete.set_enabled(!selected.empty());
        Paste.set_enabled(!clipboard_paths.empty() && !os::is_same_path(clipboard_folder, get_folder()));
        for (skinner::MenuMainButton* item : {&Cut, &Copy, &Paste, &Delete})
            item->set_visible(true);
    }
}

// ---- events --------------------------------------------------------------------------

void PanelFileExplorer::on_click(skinner::Control* sender, const skinner::ClickEvent&) {
    const std::u16string& name = sender->get_name();
    if (name == u"btnFolderUp") {
        const std::u16string parent = os::get_parent_folder(get_folder());
        if (!parent.empty()) open_folder(parent);
        return;
    }
    const int current = lstFilelist.get_sort_mode();
    int mode;
    if (name == u"btnSortName")
        mode = current == int(SortMode::NAME) ? int(SortMode::NAME_DESC) : int(SortMode::NAME);
    else if (name == u"btnSortDate")
        mode = current == int(SortMode::DATE) ? int(SortMode::DATE_DESC) : int(SortMode::DATE);
    else if (name == u"btnSortSize")
        mode = current == int(SortMode::SIZE) ? int(SortMode::SIZE_DESC) : int(SortMode::SIZE);
    else
        return;
    set_sort(mode);
    lstFilelist.invalidate();
    on_document_changed(ViewUpdate(false, false, true));
}

void PanelFileExplorer::on_dropdown_closed(skinner::Control* sender) {
    if (sender != &cmbFolder) return;
    // Closed without a choice over a playlist: the combo still shows the
    // playlist file, which is no folder to list or record into.
    if (showing_playlist && os::is_same_path(get_folder(), lstPlaylist.get_playlist_path())) return;
    open_folder(get_folder());
}

void PanelFileExplorer::on_item_activated(skinner::Control* sender, const skinner::GridCellEvent& event) {
    if (sender != &lstFilelist && sender != &lstPlaylist) return;
    ControlListFiles& list = *static_cast<ControlListFiles*>(sender);
    const bool existing_row = event.row >= 0 && event.row < int32_t(list.get_entries().size());
    if (event.double_tap) {
        if (existing_row) (void)play(false, 0);
        return;
    }
    if (sender != &lstFilelist || lstFilelist.get_selected_rows().size() != 1) return;
    const FileEntry entry = lstFilelist.get_selected_entry();
    if (entry.is_folder) {
        open_folder(entry.track.path);
    } else if (entry.is_playlist) {
        show_folder(os::combine_path(get_folder(), os::get_file_name(entry.track.path)), true);
        Document::instance()->notify_views(ViewUpdate());
    }
}

void PanelFileExplorer::on_selection_changed(skinner::Control* sender) {
    if (sender != &lstFilelist && sender != &lstPlaylist) return;
    Document* doc = Document::instance();
    doc->set_play_allowed(first_selected_is_playable(*static_cast<ControlListFiles*>(sender)));
    doc->notify_views(ViewUpdate(true, false, true));
}

void PanelFileExplorer::on_document_changed(const ViewUpdate& update) {
    if (!update.file.empty()) select_path(update.file);
    if (!update.state) return;
    Document* doc = Document::instance();
    // The markers follow the player, the scrolling does not: the next track of a
    // queue starting must not move the rows under the user's finger.
    if (!showing_playlist) {
        if (doc->is_playing())
            lstFilelist.set_current_path(doc->get_current_path());
        else
            lstFilelist.set_current_index(-1);
    } else if (lstPlaylist.get_current_index() >= 0) {
        lstPlaylist.set_current_index(row_of_queue_index(lstPlaylist.get_entries(), doc->get_current_index()));
    }
    lstFilelist.invalidate();
}

// ---- in-place edits ------------------------------------------------------------------

void PanelFileExplorer::on_edit_end(skinner::Control*, const skinner::GridEditEvent& event) {
    std::u16string made;
    // The edit works on what it was started on, wherever the list has put its row
    // since (a timed recording lists its own folder and selects its file).
    const std::u16string path = std::exchange(edit_path, {});
    if (event.accepted && !path.empty()) {
        const std::u16string text = lstFilelist.get_inplace_editor().get_text();
        switch (edit_purpose) {
            case 1:
                made = create_folder(path, text);
                break;
            case 2:
                made = create_playlist(path, text);
                break;
            case 0:
                made = rename_entry(path, text);
                break;
            default:
                break;
        }
    }
    list_folder();
    // The renamed file stays the selected one, and a new folder or playlist is
    // selected, wherever the sort now puts it, and shown there.
    if (!made.empty()) (void)select_listed(made, Scroll::to_row);
}

FileManager::Paths PanelFileExplorer::get_paths_in_use() const {
    const Document* doc = Document::instance();
    FileManager::Paths paths;
    if (doc->is_playing()) paths.push_back(doc->get_current_path());
    if (doc->is_recording()) paths.push_back(doc->get_record_path());
    return paths;
}

void PanelFileExplorer::prepare_manager(ExplorerManager& manager) const {
    manager.set_paths_in_use(get_paths_in_use());
}

void PanelFileExplorer::show_error(std::u16string_view caption_key, std::u16string_view message_key,
                                   const std::u16string& name) {
    skinner::Properties* texts = get_properties();
    ErrorForm form(get_form(), settings_skin());
    form.set_texts(texts->translate(caption_key),
                   make_message(texts->translate(message_key), {{u"%src%", name}}));
    form.run();
}

void PanelFileExplorer::show_save_playlist_error(const std::u16string& path) {
    show_error(u"on_save_playlist_error_caption", u"on_save_playlist_error", os::get_file_name(path));
}

bool PanelFileExplorer::save_playlist(bool show_file_order) {
    if (lstPlaylist.save_order()) return true;
    const std::u16string path = lstPlaylist.get_playlist_path();
    show_save_playlist_error(path);
    if (!show_file_order) return false;
    const int current = lstPlaylist.get_current_index();
    if (lstPlaylist.load_playlist(path)) {
        lstPlaylist.set_current_index(current < int(lstPlaylist.get_entries().size()) ? current : -1);
        on_selection_changed(&lstPlaylist);
    }
    return false;
}

void PanelFileExplorer::show_create_folder_error(const std::u16string& name) {
    show_error(u"on_create_folder_error_caption", u"on_create_folder_error", name);
}

std::u16string PanelFileExplorer::create_folder(const std::u16string& folder, const std::u16string& text) {
    // A typed name is one name: "../x" or "a/b" would make a folder elsewhere.
    const std::u16string name = make_typed_name(text);
    if (!name.empty() && os::FileInfo(folder).create_folder(name)) return os::combine_path(folder, name);
    show_create_folder_error(text);
    return {};
}

std::u16string PanelFileExplorer::create_playlist(const std::u16string& folder, const std::u16string& text) {
    const std::u16string name = make_typed_name(text);
    if (name.empty()) {
        show_create_folder_error(text);
        return {};
    }
    const std::u16string path = os::combine_path(folder, name) + u".m3u";
    if (os::FileInfo(path).exists()) {
        ExplorerManager manager(get_form(), settings_skin(), u"ConfirmYesNo");
        prepare_manager(manager);
        bool cancelled = false;
        if (!manager.confirm_overwrite(cancelled, u"new playlist", path)) return {};
        if (!manager.delete_items({path})) return {};
    }
    playlist::ListM3U list;
    if (list.save(path)) return path;
    show_save_playlist_error(path);
    return {};
}

std::u16string PanelFileExplorer::rename_entry(const std::u16string& old_path, const std::u16string& text) {
    ExplorerManager manager(get_form(), settings_skin(), u"ConfirmYesNo");
    prepare_manager(manager);
    // The user edits the name without its extension: a typed one gives way to
    // the old one, and an entry without extension gets none (no lone dot).
    std::u16string name = make_typed_name(text);
    const std::u16string extension = os::get_extension(old_path);
    if (!name.empty() && !extension.empty()) name = os::get_file_name(os::change_extension(name, extension));
    else if (!name.empty()) name = make_typed_name(os::remove_extension(name));
    const std::u16string folder = os::get_parent_folder(old_path);
    if (name.empty()) {
        // A separator would make the name a path: the user is told why it is refused.
        if (std::any_of(text.begin(), text.end(), os::is_separator))
            show_error(u"on_rename_separator_error_caption", u"on_rename_separator_error", text);
        else
            (void)manager.on_move_error(old_path, os::combine_path(folder, text));
        return old_path;
    }
    const std::u16string new_path = os::combine_path(folder, name);
    if (os::is_same_path(new_path, old_path)) return old_path;
    // Declining to replace another file also "succeeds": the file system says
    // where the entry is now.
    (void)manager.rename_item(old_path, name);
    return os::FileInfo(old_path).exists() ? old_path : new_path;
}

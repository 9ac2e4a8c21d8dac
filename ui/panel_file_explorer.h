// The file explorer panel of the main window: the sound files and sub-folders of
// one folder, or the tracks of one playlist file, with the folder combo above them,
// three sort buttons, the eleven items it puts on the soft-key bar, and a clipboard
// of its own for cut, copy and paste.
//
// Model: two views. Folder view shows the file list (sort buttons enabled,
// recording into the folder allowed); playlist view shows the playlist list (sort
// buttons disabled, recording not allowed) and is left through "btnFolderUp", the
// folder combo or select_path, each of which first saves a changed playlist. The
// shown folder (or playlist file) is stored in the settings at every change, so the
// next start shows it again. The panel is a view of the Document: it keeps its
// lists' current-item marker on what plays and tells the Document whether a
// playable row is selected. It needs the Document to exist for its whole life.
//
// The explorer's commands and context menus (execute_command, build_context_menu)
// act on the members and fields below, and on the rows chosen when the command was
// given (a Choice): the questions and forms they open run message loops in which
// the timer goes on, and a timed recording that starts there selects its new file.
// Interface thread only; no locks.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/document.h"
#include "app/track_info.h"
#include "platform/process.h"
#include "skinner/controls/check_box.h"
#include "skinner/controls/folder_tree.h"
#include "skinner/controls/panel.h"
#include "skinner/pocketpc/menu_main.h"
#include "ui/control_list_files.h"
#include "ui/control_list_playlist.h"
#include "ui/file_manager.h"

class ExplorerManager;

// The queue that playing the shown list starts: every row that is neither a folder
// nor a playlist file, in row order, and the queue index of the row to begin with
// (the one selected row when it is queued, else 0).
struct PlayQueue {
    std::vector<TrackInfo> tracks;
    int start = 0;
};
PlayQueue make_play_queue(const std::vector<FileEntry>& entries, const std::set<int32_t>& selected_rows);
// The row of the entry that stands at a queue index of make_play_queue; -1 when no
// row does.
int row_of_queue_index(const std::vector<FileEntry>& entries, int index);

class PanelFileExplorer : public skinner::ControlPanel, public Document::View {
  public:
    // The free space of a path's volume; a seam for tests (a removed storage card).
    using FreeSpaceQuery = double (*)(std::u16string_view path);
    static FreeSpaceQuery free_space_query;

    // Builds the members in the order of the fields below, then shows the stored
    // playlist, the stored folder (when its volume reports free space) or the
    // documents folder.
    PanelFileExplorer(skinner::Container* parent, std::u16string_view name, int32_t mode = skinner::MODE_SKIN_KIND);
    // Saves the shown playlist first.
    ~PanelFileExplorer() override;

    // The path the folder combo shows: the folder, or in playlist view the playlist file.
    std::u16string get_folder() const { return cmbFolder.get_path(); }
    // Shows a folder, or a playlist file with `as_playlist` (its folder when it cannot
    // be loaded), stores it in the settings and sets the markers again.
    void show_folder(const std::u16string& path, bool as_playlist);
    // Lists the shown folder again (folders only while the settings show them).
    void list_folder();
    // Shows the folder of the file and selects the file's row; whether the folder
    // lists the file (else the selection is the folder's, cleared). A folder shown
    // already keeps its list where it was scrolled when the file was its one
    // selected row, else scrolls the least that brings the row into view; a folder
    // newly shown brings the row into view from its top.
    bool select_path(const std::u16string& path);
    // Plays a file named from outside (the command line, a later launch): a
    // playlist opens in the playlist view and plays from its first track, as a tap
    // on its row and a play do; any other file is selected in its folder and
    // played. False when there is nothing to play (a file the explorer does not
    // list is not played: the folder's first file would play in its place).
    bool open_and_play(const std::u16string& path);
    // Applies and stores a SortMode (0..6) and shows it on the sort buttons.
    void set_sort(int mode);
    // Plays the shown list from the selected row (see make_play_queue); the
    // Document's result. `route` plays only the played bookmark ranges.
    bool play(bool route, int start);
    // Shows, enables and pictures the soft-key items for the view, the selection,
    // the clipboard and the Document's state; nothing while the panel is hidden.
    void layout_buttons();

    // The explorer's commands by name: true when the name was one of them. Names of
    // no command do nothing and give false.
    virtual bool execute_command(const std::u16string& command);
    // The tap-and-hold menu of the file list or the playlist list.
    virtual void build_context_menu(skinner::Control* sender, const skinner::GridCellEvent& event);

    void on_click(skinner::Control* sender, const skinner::ClickEvent& event) override;
    void on_cell_click(skinner::Control* sender, const skinner::GridCellEvent& event) override {
        on_item_activated(sender, event);
    }
    void on_cell_context(skinner::Control* sender, const skinner::GridCellEvent& event) override {
        build_context_menu(sender, event);
    }
    void on_inplace_edit_end(skinner::Control* sender, const skinner::GridEditEvent& event) override {
        on_edit_end(sender, event);
    }
    void on_selection_changed(skinner::Control* sender) override;
    void on_dropdown_closed(skinner::Control* sender) override;
    void on_document_changed(const ViewUpdate& update) override;
    // Looks at the mail programs started: one that ended finding no mail program is
    // reported (the error form of "on_mail_error").
    void on_timer(int32_t id) override;

    bool is_showing_playlist() const { return showing_playlist; }
    skinner::ControlComboBoxFolderTree& get_folder_combo() { return cmbFolder; }
    ControlListFiles& get_file_list() { return lstFilelist; }
    ControlListPlaylist& get_playlist_list() { return lstPlaylist; }
    // The sort button or soft-key item of the name; null for another name.
    skinner::ControlButtonMultistate* get_sort_button(std::u16string_view name);
    skinner::MenuMainButton* get_soft_key(std::u16string_view name);

  protected:
    // What a command acts on, taken when it is given (for the tap-and-hold menu, at
    // the hold): the view, the folder or playlist file shown, the rows of the list
    // shown and which of them were selected.
    struct Choice {
        bool playlist = false;
        std::u16string folder;  // get_folder(): the folder, or the playlist file
        std::vector<FileEntry> entries;
        std::set<int32_t> rows;
        // The track paths of the selected rows in row order (rows without a file,
        // such as a new entry's placeholder, give none).
        std::vector<std::u16string> paths() const;
        // The one selected row; -1 unless exactly one existing row is selected.
        int32_t single_row() const;
        // The track path of the one selected row; empty without one.
        std::u16string single_path() const;
        // The track path of the first selected row; empty without one.
        std::u16string first_path() const;
    };
    // The view and the rows of `list` (the shown list unless a command of the file
    // list reads it in playlist view) as they are now.
    Choice take_choice(const ControlListFiles& list) const;
    // The commands of the file list read it even in playlist view, where it is hidden.
    Choice file_list_choice(const Choice& choice) const;
    // Whether the view of the choice is shown still (the same folder or playlist).
    bool shows(const Choice& choice) const;
    // Plays the choice's list from its selected row (see make_play_queue).
    bool play(const Choice& choice, bool route, int start);

    // A double tap plays the list; a tap on one selected folder or playlist row opens it.
    void on_item_activated(skinner::Control* sender, const skinner::GridCellEvent& event);
    // Ends a rename, a new folder or a new playlist (edit_purpose 0, 1, 2), then lists again.
    void on_edit_end(skinner::Control* sender, const skinner::GridEditEvent& event);

    // The list shown now.
    ControlListFiles& shown_list();
    // The paths no file operation may delete, move or rename now: what plays and
    // what records.
    FileManager::Paths get_paths_in_use() const;
    // A manager for one operation, owned by the form that holds the panel, with the
    // paths in use set.
    void prepare_manager(ExplorerManager& manager) const;
    // An error form whose texts are looked up by key, with "%src%" in the message
    // standing for the name.
    void show_error(std::u16string_view caption_key, std::u16string_view message_key, const std::u16string& name);
    // The error form of a folder or playlist name that could not be made.
    void show_create_folder_error(const std::u16string& name);
    // The rest of show_folder once the playlist list holds the playlist at `path`
    // (`playlist_loaded`) or `path` is the folder to show.
    void show_view(const std::u16string& path, bool playlist_loaded);
    // The error form of a playlist file that could not be written.
    void show_save_playlist_error(const std::u16string& path);
    // Writes the playlist list's rows back into its file. When that fails the user
    // is told, the file keeps what it held and, with `show_file_order`, the rows
    // show the file's order again (the current row stays), so the list never shows
    // an order the file does not hold. False on failure.
    bool save_playlist(bool show_file_order);
    // Makes the folder, or the empty playlist, of the typed name in `folder`; its
    // path, or empty (the user told why) when none was made.
    std::u16string create_folder(const std::u16string& folder, const std::u16string& text);
    std::u16string create_playlist(const std::u16string& folder, const std::u16string& text);
    // Renames the file to the typed name with the old extension; the path the file
    // has afterwards (the old one when nothing was renamed).
    std::u16string rename_entry(const std::u16string& old_path, const std::u16string& text);
    // Selects only the file list's row of the path and, with Scroll::to_row, brings
    // it into view; false when no row has it.
    enum class Scroll { to_row, keep };
    bool select_listed(const std::u16string& path, Scroll scroll);
    // Leaves playlist view for the folder view of `folder`.
    void open_folder(const std::u16string& folder);

    // Runs the command of the name on the choice: execute_command with the choice
    // taken now, the tap-and-hold menu with the one taken at the hold.
    bool run_command(const std::u16string& command, const Choice& choice);
    // The commands of execute_command (panel_file_explorer_commands.cpp), each on the
    // choice taken when it was given.
    void command_cut(const Choice& choice);
    void command_copy(const Choice& choice);
    void command_paste(const Choice& choice);
    void command_delete(const Choice& choice);
    void command_rename(const Choice& choice);
    void command_new_folder(const Choice& choice);
    void command_infrared(const Choice& choice);
    void command_mail(const Choice& choice);
    void command_new_playlist(const Choice& choice);
    void command_bookmarks(const Choice& choice);
    void command_wav_to_mp3(const Choice& choice);
    void command_refresh(const Choice& choice);
    void command_route(const Choice& choice);
    void command_add_file(const Choice& choice);
    void command_add_folder(const Choice& choice);
    void command_select_all(const Choice& choice);
    void command_id3_tags(const Choice& choice);
    void command_overwrite(const Choice& choice);
    void command_append(const Choice& choice);
    void command_insert(const Choice& choice);
    void command_show_folder(const Choice& choice);
    void command_record_operation(const Choice& choice);
    void command_move_up(const Choice& choice);
    void command_move_down(const Choice& choice);
    void command_properties(const Choice& choice);
    // "Cut" (1) and "Copy" (0): the file list's selected paths and the shown folder.
    void fill_clipboard(const Choice& choice, int cut);
    // Appends the paths a folder listing would list (a registered extension, no
    // folder) to the playlist list, which counts as changed.
    void append_to_playlist(const std::vector<std::u16string>& paths);
    // A placeholder row of the kind at the file list's end, selected, with the
    // in-place edit started on it holding the first free name of prefix + number.
    void start_new_entry(const Choice& choice, std::u16string_view kind, std::u16string_view prefix,
                         std::u16string_view extension, int purpose);
    // The path of the one selected row of the choice when it names a regular file;
    // empty otherwise (nothing or several selected, a folder, a stream address, a
    // file that is gone).
    static std::u16string single_file_path(const Choice& choice);
    // Shows the view of the choice again when it was left meanwhile (a timed
    // recording shows its folder); whether it is shown (a playlist file that is
    // gone is not).
    bool show_chosen(const Choice& choice);
    // The error form of a file no mail program took (`why` goes to the log).
    void show_mail_error(const std::u16string& name, const std::string& why);
    // Swaps the one selected playlist row with its neighbour `by` rows away.
    void move_playlist_row(int32_t by);

    skinner::ControlComboBoxFolderTree cmbFolder;
    ControlListFiles lstFilelist;
    ControlListPlaylist lstPlaylist;
    std::vector<std::u16string> clipboard_paths;
    int clipboard_cut = 0;   // 1 after "Cut", 0 after "Copy"
    int edit_purpose = 0;    // the running in-place edit: 0 rename, 1 new folder, 2 new playlist
    // What the running in-place edit works on, whatever the list shows meanwhile: the
    // file to rename, or the folder the new entry goes into.
    std::u16string edit_path;
    bool record_operations = false;
    std::u16string clipboard_folder;  // the folder shown when the clipboard was filled
    skinner::ControlButtonMultistate btnSortName;
    skinner::ControlButtonMultistate btnSortDate;
    skinner::ControlButtonMultistate btnSortSize;
    bool showing_playlist = false;
    // The soft-key items; each item's name is its command.
    skinner::MenuMainButton ShowFolder;
    skinner::MenuMainButton RecordOperation;
    skinner::MenuMainButton Overwrite;
    skinner::MenuMainButton Append;
    skinner::MenuMainButton Insert;
    skinner::MenuMainButton Cut;
    skinner::MenuMainButton Copy;
    skinner::MenuMainButton Paste;
    skinner::MenuMainButton Delete;
    skinner::MenuMainButton MoveUp;
    skinner::MenuMainButton MoveDown;
    // The mail programs started by "Mail" whose end is still awaited, each with its
    // file's name, looked at by on_timer.
    std::vector<std::pair<std::unique_ptr<platform::WatchedProcess>, std::u16string>> mail_starts;
};

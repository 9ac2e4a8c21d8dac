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
#include "base/file_info.h"
#include "base/log.h"
#include "base/path.h"
#include "platform/mail.h"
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

namespace {

// The one selected row of a list, or -1 unless exactly one is selected.
int32_t single_row(const ControlListFiles& list) {
    const std::set<int32_t>& selected = list.get_selected_rows();
    if (selected.size() != 1) return -1;
    const int32_t row = *selected.begin();
    // A selection that still points past the end of the entries, such as row 5 in a list of five,
    // counts as no selection.
    return row < int32_t(list.get_entries().size()) ? row : -1;
}

}  // namespace

bool PanelFileExplorer::execute_command(const std::u16string& command) {
    using Command = void (PanelFileExplorer::*)();
    // Built once, on the first call, and scanned in order; each name maps to a member that takes
    // no arguments, so "Refresh" runs list_folder directly.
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
        {u"Refresh", &PanelFileExplorer::list_folder},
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
    // Names must match exactly, case included. An unknown name runs nothing, notifies no view and
    // returns false, so the caller can tell it was not handled.
    for (const auto& [name, run] : commands) {
        if (name != command) continue;
        (this->*run)();
        // Every known command ends with the same view update, whatever it changed.
        Document::instance()->notify_views(ViewUpdate(true, false, false));
        return true;
    }
    return false;
}

// ---- clipboard -----------------------------------------------------------------------

void PanelFileExplorer::fill_clipboard(int cut) {
    // Command_paste reads these three fields; the cut flag is 1 for a move and 0 for a copy.
    clipboard_folder = get_folder();
    clipboard_paths = lstFilelist.get_selected_paths();
    clipboard_cut = cut;
}

void PanelFileExplorer::command_cut() {
    fill_clipboard(1);
}

void PanelFileExplorer::command_copy() {
    fill_clipboard(0);
}

void PanelFileExplorer::append_to_playlist(const std::vector<std::u16string>& paths) {
    std::vector<FileEntry>& entries = lstPlaylist.get_entries();
    for (const std::u16string& path : paths) {
        const std::u16string key = get_lower_extension(path);
        // Only files whose lowercase extension the playlist list accepts are added, and a key
        // equal to "Folder" is skipped even if accepted. The new track carries nothing but its
        // path.
        if (!lstPlaylist.has_extension(key) || key == u"Folder") continue;
        TrackInfo track;
        track.path = path;
        entries.emplace_back(path, key, track);
    }
    // The vector was edited in place, so the list is told afterwards. Command_delete uses the same
    // three calls in the same order for the playlist.
    lstPlaylist.entries_changed();
    lstPlaylist.mark_changed();
    lstPlaylist.invalidate();
}

void PanelFileExplorer::command_paste() {
    // Any paste forgets the source folder, in the playlist branch as well as the file branch.
    clipboard_folder.clear();
    if (showing_playlist) {
        // The clipboard stays: the same files can be added again.
        append_to_playlist(clipboard_paths);
        (void)lstPlaylist.save_order();
        return;
    }
    {
        ExplorerManager manager(get_form(), settings_skin(), u"Confirm5Way");
        prepare_manager(manager);
        if (clipboard_cut == 1)
            (void)manager.move_items(clipboard_paths, get_folder());
        else
            (void)manager.copy_items(clipboard_paths, get_folder());
    }
    list_folder();
    // After a file paste the paths are dropped, so a second Paste does nothing. The playlist
    // branch returned earlier and keeps them.
    clipboard_paths.clear();
}

void PanelFileExplorer::command_delete() {
    clipboard_folder.clear();
    if (!showing_playlist) {
        skinner::Properties* texts = get_properties();
        ConfirmForm question(get_form(), settings_skin(), u"ConfirmYesNo");
        question.set_texts(texts->translate(u"on_delete_caption"), texts->translate(u"on_delete"));
        // Only YES deletes. After a confirmed delete the clipboard paths are dropped as well,
        // whatever they held.
        if (question.ask() == ConfirmForm::YES) {
            {
                ExplorerManager manager(get_form(), settings_skin(), u"Confirm5Way");
                prepare_manager(manager);
                (void)manager.delete_items(lstFilelist.get_selected_paths());
            }
            list_folder();
            clipboard_paths.clear();
        }
    } else {
        std::vector<FileEntry>& entries = lstPlaylist.get_entries();
        const std::set<int32_t> selected = lstPlaylist.get_selected_rows();
        // Rows are erased from the highest down so that each erase leaves the lower rows still to
        // go in place. With {1, 3} selected, row 3 goes first and row 1 is unchanged. Rows past
        // the end are skipped.
        for (auto row = selected.rbegin(); row != selected.rend(); ++row)
            if (*row < int32_t(entries.size())) entries.erase(entries.begin() + *row);
        // The erased rows made the old selection indices stale.
        lstPlaylist.clear_selection();
        lstPlaylist.entries_changed();
        lstPlaylist.mark_changed();
        lstPlaylist.invalidate();
        (void)lstPlaylist.save_order();
    }
    // This runs in both branches, including when the user declines the delete.
    on_document_changed(ViewUpdate(false, false, true));
}

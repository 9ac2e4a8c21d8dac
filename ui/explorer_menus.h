// The tap-and-hold menus of the file explorer's two lists, as menu trees: which
// commands they offer, in which order, and which are enabled for the selection,
// the clipboard and the folder setting. Each entry's name is its command, which the
// explorer runs by that name; its text is the command's key in the language table.
// Pure: no window is touched, so the rules are checked on their own. Interface
// thread only (the texts come from a skin).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "skinner/pocketpc/menu_entry.h"

namespace skinner {
class Properties;
}

// What the menus depend on.
struct ExplorerMenuState {
    int32_t selected_count = 0;        // selected rows of the list the menu is for
    bool selected_is_folder = false;   // the entry of the lowest selected row
    std::u16string selected_name;      // its name column (file name with extension)
    bool clipboard_empty = true;       // no paths on the explorer's clipboard
    bool clipboard_from_here = false;  // the clipboard was filled in the folder shown now
    bool show_folders = false;         // the settings list folders
};

// The file list's menu: Cut, Copy, Paste, Delete, Rename | NewFolder, NewPlaylist |
// Beam (Infrared, Mail), Bookmarks, Id3Tags, WavToMp3 | Route | Properties |
// Refresh. Texts by key from `texts` (a key stands for itself without a skin).
skinner::MenuEntry make_file_list_menu(const ExplorerMenuState& state, const skinner::Properties* texts);
// The playlist list's menu: Paste, AddFile, AddFolder, Delete | SelectAll |
// Bookmarks, Id3Tags, Properties.
skinner::MenuEntry make_playlist_menu(const ExplorerMenuState& state, const skinner::Properties* texts);

// The first direct child of `root` whose command name is `id`. A missing id is a
// programming error: the fatal-error routine ends the program.
skinner::MenuEntry& menu_child(skinner::MenuEntry& root, std::u16string_view id);

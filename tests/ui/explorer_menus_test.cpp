// The explorer's tap-and-hold menus: their entries in order with separators, and
// which are enabled over every selection × clipboard × folder-setting case.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ui/explorer_menus.h"

namespace {

using Names = std::set<std::u16string>;

// Checks the menus built by make_file_list_menu and make_playlist_menu from an ExplorerMenuState,
// always with a null skin. layout_of turns a menu's direct children into their names, adding "|"
// where a separator follows. enabled_of collects the names of the enabled direct children. Neither
// helper descends into sub-menus, so Beam's children are checked on their own through menu_child.
// The enablement test builds each expected set from a selection row, the always-on entries and the
// clipboard and folder rules, then compares whole sets.
std::vector<std::u16string> layout_of(const skinner::MenuEntry& root) {
    std::vector<std::u16string> out;
    for (int32_t i = 0; i < root.children.count(); ++i)
        out.push_back(root.children[i].name + (root.children[i].separator_after ? u"|" : u""));
    return out;
}

Names enabled_of(const skinner::MenuEntry& root) {
    Names out;
    for (int32_t i = 0; i < root.children.count(); ++i)
        if (root.children[i].enabled) out.insert(root.children[i].name);
    return out;
}

TEST(ExplorerMenus, EntriesComeInTheirOrderWithSeparatorsAndBeamHoldsInfraredAndMail) {
    ExplorerMenuState none;
    skinner::MenuEntry files = make_file_list_menu(none, nullptr);
    EXPECT_EQ(layout_of(files),
              (std::vector<std::u16string>{u"Cut", u"Copy", u"Paste", u"Delete", u"Rename|", u"NewFolder",
                                           u"NewPlaylist|", u"Beam", u"Bookmarks", u"Id3Tags", u"WavToMp3|",
                                           u"Route|", u"Properties|", u"Refresh|"}));
    const skinner::MenuEntry& beam = menu_child(files, u"Beam");
    // With nothing selected Beam itself is off, yet Infrared and Mail under it stay enabled, so a
    // sub-menu's entries do not inherit its state.
    EXPECT_FALSE(beam.enabled);
    EXPECT_EQ(layout_of(beam), (std::vector<std::u16string>{u"Infrared", u"Mail"}));
    EXPECT_EQ(enabled_of(beam), (Names{u"Infrared", u"Mail"}));
    EXPECT_EQ(beam.text, u"Beam");  // no skin: a key stands for itself

    EXPECT_EQ(layout_of(make_playlist_menu(none, nullptr)),
              (std::vector<std::u16string>{u"Paste", u"AddFile", u"AddFolder", u"Delete|", u"SelectAll|",
                                           u"Bookmarks", u"Id3Tags", u"Properties|"}));
}

TEST(ExplorerMenus, EnabledEntriesFollowSelectionClipboardAndFolderSetting) {
    struct Selection {
        const char* what;
        int32_t count;
        bool folder;
        std::u16string name;
        Names files;     // enabled in the file list's menu by the selection
        Names playlist;  // and in the playlist's
    };
    // These entries are expected in every case, whatever the selection, clipboard or folder
    // setting.
    const Names always_files{u"NewPlaylist", u"Refresh"};
    const Names always_playlist{u"AddFile", u"AddFolder", u"SelectAll"};
    const Selection selections[] = {
        {"none", 0, false, u"", {}, {}},
        {"one wav file",
         1,
         false,
         u"A.WAV",
         {u"Cut", u"Copy", u"Delete", u"Rename", u"Beam", u"Bookmarks", u"WavToMp3", u"Route", u"Properties"},
         {u"Delete", u"Bookmarks", u"Properties"}},
        {"one mp3 file",
         1,
         false,
         u"x.MP3",
         {u"Cut", u"Copy", u"Delete", u"Rename", u"Beam", u"Bookmarks", u"Id3Tags", u"Route", u"Properties"},
         {u"Delete", u"Bookmarks", u"Id3Tags", u"Properties"}},
        {"one folder", 1, true, u"Music", {u"Cut", u"Copy", u"Delete", u"Rename"}, {u"Delete", u"Bookmarks"}},
        {"a folder named like a wav", 1, true, u"take.wav", {u"Cut", u"Copy", u"Delete", u"Rename", u"WavToMp3"},
         {u"Delete", u"Bookmarks"}},
        {"two rows", 2, false, u"b.mp3", {u"Cut", u"Copy", u"Delete"}, {u"Delete"}},
    };
    // The three cases map onto two flags: kEmpty sets clipboard_empty, kSameFolder sets
    // clipboard_from_here, and kOtherFolder leaves both false.
    enum Clipboard { kEmpty, kSameFolder, kOtherFolder };
    for (const Selection& s : selections) {
        for (const Clipboard clipboard : {kEmpty, kSameFolder, kOtherFolder}) {
            for (const bool show_folders : {false, true}) {
                // The trace prints the clipboard case as its enum number, 0 to 2, so a failure
                // names one of the 36 combinations.
                SCOPED_TRACE(std::string(s.what) + ", clipboard " + std::to_string(clipboard) +
                             (show_folders ? ", folders shown" : ", folders hidden"));
                ExplorerMenuState state;
                state.selected_count = s.count;
                state.selected_is_folder = s.folder;
                state.selected_name = s.name;
                state.clipboard_empty = clipboard == kEmpty;
                state.clipboard_from_here = clipboard == kSameFolder;
                state.show_folders = show_folders;

                // Copying keeps the per-case additions below from changing the table row used by
                // later iterations.
                Names files = s.files;
                files.insert(always_files.begin(), always_files.end());
                // Paste in the file list is expected only for a clipboard taken from another
                // folder, not for one from the same folder.
                if (clipboard == kOtherFolder) files.insert(u"Paste");
                // NewFolder depends on show_folders alone, even with no selection.
                if (show_folders) files.insert(u"NewFolder");
                EXPECT_EQ(enabled_of(make_file_list_menu(state, nullptr)), files);

                Names playlist = s.playlist;
                playlist.insert(always_playlist.begin(), always_playlist.end());
                // The playlist menu expects Paste for any non-empty clipboard, whichever folder it
                // came from.
                if (clipboard != kEmpty) playlist.insert(u"Paste");
                EXPECT_EQ(enabled_of(make_playlist_menu(state, nullptr)), playlist);
            }
        }
    }
}

TEST(ExplorerMenusDeathTest, AnIdNoEntryCarriesIsAFatalError) {
    // Rename exists only in the file list's menu, so looking it up in the playlist menu must abort
    // with a message containing "id is not found".
    skinner::MenuEntry menu = make_playlist_menu({}, nullptr);
    EXPECT_DEATH(menu_child(menu, u"Rename"), "id is not found");
}

}  // namespace

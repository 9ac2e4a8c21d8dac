// The file explorer panel in a host form of the main skin, over a real Document:
// the sort buttons, the view it starts in, the play queue, renames and new folders
// and playlists with typed names, playlist view (leaving it keeps an unchanged file
// as it was, the marker sits on the playing track's row), a finished recording, the
// soft-key items, and its picture in both orientations.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/document_fixture.h"
#include "base/file_info.h"
#include "base/path.h"
#include "skinner/pocketpc/menu_entry.h"
#include "explorer_fixture.h"
#include "form_answers.h"
#include "scripted_manager.h"

namespace {

using namespace ui_test;
using skinner::Point;

// Fixture for the panel tests: the open() in SetUp prepares the host form before any test runs,
// and each test then creates its files under music and calls build to make the Document and panel
// over them.
class PanelFileExplorerTest : public ExplorerFixture {
  protected:
    void SetUp() override {
        ExplorerFixture::SetUp();
        open();
    }

    // A short valid WAV (8-bit mono 8000 Hz) of `bytes` samples.
    static void wav(const fs::path& path, size_t bytes = 800) {
        // Every sample is 0x80, the zero level of unsigned 8-bit PCM, so the file is silent;
        // `bytes` equals the sample count because each mono 8-bit sample takes one byte.
        test::write_pcm_wav(path, 1, 8, 8000, std::vector<uint8_t>(bytes, 0x80));
    }
    // An M3U playlist of the entries, each with an unknown length.
    static std::string m3u(const std::vector<std::string>& entries, const char* eol = "\n") {
        // The header and every line take the same `eol`, so a test can write CRLF files and check
        // later that they come back byte for byte; m3u({"a"}) gives "#EXTM3U\n#EXTINF:-1,\na\n",
        // and m3u({}) gives only the header.
        std::string text = std::string("#EXTM3U") + eol;
        for (const std::string& e : entries) text += std::string("#EXTINF:-1,") + eol + e + eol;
        return text;
    }
    void click(const char16_t* button) {
        // The pump after the click lets the panel handle what the click queued before the test
        // reads the sort mode, the settings or the button states.
        panel->get_sort_button(button)->click_centre();
        pump();
    }
    // "n/d/s" states of the three sort buttons.
    std::string sort_states() {
        // Each button's state is appended as one digit, so "200" reads as name descending with
        // date and size off.
        std::string out;
        for (const char16_t* b : {u"btnSortName", u"btnSortDate", u"btnSortSize"})
            out += std::to_string(panel->get_sort_button(b)->get_state());
        return out;
    }
};

// The cases show that clicking the active column's button flips its direction, and clicking
// another column's button starts that column ascending. Modes 1, 2 and 3 are name, date and size
// ascending; 4, 5 and 6 are the same columns descending.
TEST_F(PanelFileExplorerTest, SortButtonsSwitchBetweenAscendingAndDescending) {
    wav(music / "a.wav", 100);
    wav(music / "b.wav", 900);
    wav(music / "c.wav", 500);
    build([&](AppSettings& s) { s.explorer_folder = u(music); });
    struct Step {
        const char16_t* button;
        int mode;
        const char* states;  // name, date, size
    };
    struct Case {
        int from;
        std::vector<Step> steps;
    } cases[] = {
        {1, {{u"btnSortName", 4, "200"}, {u"btnSortName", 1, "100"}, {u"btnSortName", 4, "200"}}},
        {2, {{u"btnSortName", 1, "100"}}},
        {2, {{u"btnSortDate", 5, "020"}, {u"btnSortDate", 2, "010"}}},
        {4, {{u"btnSortSize", 3, "001"}, {u"btnSortSize", 6, "002"}, {u"btnSortDate", 2, "010"}}},
        {0, {{u"btnSortSize", 3, "001"}}},
    };
    for (const Case& c : cases) {
        // Each case starts from a mode set directly, so its first click is judged only against
        // that mode and not against the previous case.
        panel->set_sort(c.from);
        for (const Step& step : c.steps) {
            // The trace names the starting mode and the button, so a failure inside the nested
            // loop points to its case and step.
            SCOPED_TRACE("from " + std::to_string(c.from) + " " + fw::narrow(step.button));
            click(step.button);
            EXPECT_EQ(panel->get_file_list().get_sort_mode(), step.mode);
            // The mode is checked in the document's settings too, since that is where it is kept
            // for the next start.
            EXPECT_EQ(int(doc->get_settings().sort), step.mode) << "stored";
            EXPECT_EQ(sort_states(), step.states);
        }
    }
    // Mode 6 sorts by size descending: b.wav (900 samples), c.wav (500), a.wav (100).
    panel->set_sort(6);
    EXPECT_EQ(names(panel->get_file_list()), (std::vector<std::string>{"b.wav", "c.wav", "a.wav"}));
}

// A stored playlist or folder is reopened only when it is still usable. A volume that reports no
// free space, or a folder that no longer exists, falls back to the documents folder, and that
// fallback is what gets stored.
TEST_F(PanelFileExplorerTest, StartsInTheStoredPlaylistOrFolderElseInTheDocuments) {
    wav(music / "a.wav");
    test::write_file(music / "list.m3u", m3u({(music / "a.wav").string()}));
    struct Case {
        const char* what;
        std::u16string stored;
        double free_space;  // < 0: the volume's own
        bool playlist;
        std::u16string shown;
    } cases[] = {
        {"a stored playlist", u(music / "list.m3u"), -1, true, u(music / "list.m3u")},
        {"a stored folder", u(music), -1, false, u(music)},
        {"nothing stored", u"", -1, false, u(documents)},
        {"a volume with no free space (a removed card)", u(music), 0, false, u(documents)},
        {"a folder that is gone", u(dir / "gone"), -1, false, u(documents)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double free_space = c.free_space;
        // The hook's lambda captures nothing and reads the injected value from this static, so it
        // stays a plain function in the same form as os::get_free_space.
        static double injected;
        injected = free_space;
        // The real query is replaced only for the case that injects a value; the other cases see
        // the free space of the temporary volume.
        if (free_space >= 0) PanelFileExplorer::free_space_query = [](std::u16string_view) { return injected; };
        build([&](AppSettings& s) { s.explorer_folder = c.stored; });
        // The real query is put back straight after build, so later cases and other tests do not
        // inherit the injected value.
        PanelFileExplorer::free_space_query = &os::get_free_space;
        EXPECT_EQ(panel->is_showing_playlist(), c.playlist);
        EXPECT_EQ(panel->get_folder(), c.shown);
        EXPECT_EQ(doc->get_settings().explorer_folder, c.shown) << "stored for the next start";
        // The playlist view and the folder view use two separate lists, and exactly one of them is
        // visible. The sort buttons are disabled while a playlist is shown.
        EXPECT_EQ(panel->get_file_list().is_visible(), !c.playlist);
        EXPECT_EQ(panel->get_playlist_list().is_visible(), c.playlist);
        EXPECT_EQ(panel->get_sort_button(u"btnSortName")->is_enabled(), !c.playlist);
        // A playlist lists its single entry. The folder lists the WAV and the playlist file
        // itself.
        const std::vector<std::string> rows =
            c.playlist ? std::vector<std::string>{"a.wav"} : std::vector<std::string>{"a.wav", "list.m3u"};
        // Rows are compared only for the music folder or the playlist, because the test does not
        // create the documents folder's contents.
        if (c.shown != u(documents)) {
            EXPECT_EQ(names(c.playlist ? panel->get_playlist_list() : panel->get_file_list()), rows);
        }
    }
}

// Folders and playlist files are left out of the queue. The start is the queue index of the
// selected row only when exactly one playable row is selected; otherwise it is 0.
TEST(PlayQueue, TakesEveryPlayableRowAndStartsAtTheOneSelected) {
    auto entry = [](const char* name, bool folder, bool playlist) {
        FileEntry e;
        e.name = liba::from_utf8(name);
        e.track.path = u"/m/" + e.name;
        e.is_folder = folder;
        e.is_playlist = playlist;
        return e;
    };
    // Queueable rows are 1 (a.wav) and 3 (b.mp3), so the queue holds two tracks whatever is
    // selected.
    const std::vector<FileEntry> rows = {entry("sub", true, false), entry("a.wav", false, false),
                                         entry("x.m3u", false, true), entry("b.mp3", false, false)};
    struct Case {
        const char* what;
        std::set<int32_t> selected;
        int start;
    } cases[] = {
        {"nothing selected", {}, 0},
        {"the folder", {0}, 0},
        {"the playlist file", {2}, 0},
        {"b.mp3", {3}, 1},
        {"a.wav", {1}, 0},
        {"two rows", {1, 3}, 0},
    };
    for (const Case& c : cases) {
        const PlayQueue q = make_play_queue(rows, c.selected);
        std::vector<std::u16string> paths;
        for (const TrackInfo& t : q.tracks) paths.push_back(t.path);
        // Selecting b.mp3 (row 3) gives start 1, because it is the second queued row. Selecting
        // two rows, a folder or a playlist gives start 0.
        EXPECT_EQ(paths, (std::vector<std::u16string>{u"/m/a.wav", u"/m/b.mp3"})) << c.what;
        EXPECT_EQ(q.start, c.start) << c.what;
    }
    // A set of rows that holds only a folder and a playlist gives an empty queue, and its start
    // stays 0.
    const PlayQueue none = make_play_queue({rows[0], rows[2]}, {1});
    EXPECT_TRUE(none.tracks.empty());
    EXPECT_EQ(none.start, 0);
    // Queue indexes skip the rows that are not queued.
    EXPECT_EQ(row_of_queue_index(rows, 0), 1);
    EXPECT_EQ(row_of_queue_index(rows, 1), 3);
    EXPECT_EQ(row_of_queue_index(rows, 2), -1);
    EXPECT_EQ(row_of_queue_index(rows, -1), -1);
}

// A double tap queues every playable row of the shown folder and starts at the tapped row. A
// single tap on a folder opens that folder.
TEST_F(PanelFileExplorerTest, ADoubleTapPlaysTheShownFolderFromTheRowAndMarksIt) {
    fs::create_directories(music / "sub");
    wav(music / "a.wav");
    test::write_file(music / "x.m3u", "#EXTM3U\n");
    wav(music / "b.wav");
    hold_playback();
    build([&](AppSettings& s) {
        s.explorer_folder = u(music);
        s.show_folders = true;
    });
    ControlListFiles& list = panel->get_file_list();
    // The folder comes first because show_folders is set. The empty x.m3u is a row, but it is not
    // queued.
    ASSERT_EQ(names(list), (std::vector<std::string>{"sub", "a.wav", "b.wav", "x.m3u"}));
    list.select_only_row(2);
    // The last field of the event marks the tap as a double tap; the single tap below passes
    // false.
    panel->on_cell_click(&list, skinner::GridCellEvent{2, 2, {}, {}, true});
    ASSERT_TRUE(doc->is_playing());
    EXPECT_EQ(doc->get_current_path(), u(music / "b.wav"));
    // The queue is a.wav and b.wav, so row 2 (b.wav) becomes queue index 1.
    EXPECT_EQ(doc->get_current_index(), 1);
    // The queue source is the folder, and it is what ties the playing queue to this list.
    EXPECT_EQ(doc->get_queue_source(), u(music));
    EXPECT_EQ(list.get_current_index(), 2) << "the marker follows what plays";
    // Changing the item in the document and notifying the views moves the marker: queue index 0
    // maps back to row 1, a.wav.
    doc->play_item(0, 0);
    doc->notify_views(ViewUpdate(false, false, true));
    EXPECT_EQ(list.get_current_index(), 1);
    (void)doc->stop(nullptr);
    // After a stop the list has no current row, shown as -1.
    doc->notify_views(ViewUpdate(false, false, true));
    EXPECT_EQ(list.get_current_index(), -1);

    // A single tap opens the one selected folder.
    list.select_only_row(0);
    // The event is not marked as a double tap; the tapped row is the selected folder, so the panel
    // opens it and stores it as the folder to start in.
    panel->on_cell_click(&list, skinner::GridCellEvent{2, 0, {}, {}, false});
    EXPECT_EQ(panel->get_folder(), u(music / "sub"));
    EXPECT_EQ(doc->get_settings().explorer_folder, u(music / "sub"));
}

// The first argument of edit is 0 for a rename. The panel keeps the file's own extension whatever
// extension is typed, and it moves the file's ".bm" companion with it.
TEST_F(PanelFileExplorerTest, RenameKeepsTheExtensionAndTakesTheBookmarkFileAlong) {
    wav(music / "Song.wav");
    test::write_file(music / "Song.wav.bm", "marks");
    build([&](AppSettings& s) { s.explorer_folder = u(music); });
    ControlListFiles& list = panel->get_file_list();
    list.select_only_row(row_of(list, "Song.wav"));
    edit(0, row_of(list, "Song.wav"), u"Tune.mp3");
    // listing gives the names separated by spaces, with a trailing space. "Tune.mp3" became
    // Tune.wav, and Song.wav.bm became Tune.wav.bm.
    EXPECT_EQ(listing(music), "Tune.wav Tune.wav.bm ");
    EXPECT_EQ(names(list), std::vector<std::string>{"Tune.wav"});

    // The same name again does nothing and asks nothing.
    list.select_only_row(0);
    // "Tune" plus the kept extension gives Tune.wav, the current name, so nothing is renamed and
    // no form appears.
    edit(0, 0, u"Tune");
    EXPECT_EQ(listing(music), "Tune.wav Tune.wav.bm ");

    // A name that is no single name renames nothing and shows an error; a name
    // holding a separator says that this is why.
    const std::string before = listing(dir);
    struct Refused {
        std::u16string text;
        bool separator;
    } refused[] = {{u"../x", true}, {u"a/b", true}, {u"a\\b", true}, {u"", false},
                   {u".", false},   {u"..", false}, {u"a\x01" u"b", false}};
    for (const Refused& r : refused) {
        const std::string typed = liba::to_utf8(r.text);
        SCOPED_TRACE(typed);
        list.select_only_row(0);
        // FormAnswers records every form shown and answers it with btnClose, so each edit must
        // show exactly one form.
        FormAnswers answers({u"btnClose"});
        edit(0, 0, r.text);
        ASSERT_EQ(answers.shown.size(), 1u);
        EXPECT_EQ(answers.shown[0].form, "Error");
        if (r.separator) {
            EXPECT_EQ(answers.shown[0].caption, "Cannot rename");
            EXPECT_EQ(answers.shown[0].message,
                      "\"" + typed + "\" is no name: a name cannot hold \"\\\" or \"/\", which separate folders.");
        } else {
            EXPECT_EQ(answers.shown[0].caption, "Cannot move or rename");
        }
        // The whole temporary tree is compared, so a rename that moved the file elsewhere, such as
        // into the parent through "../x", would be caught too.
        EXPECT_EQ(listing(dir), before) << "nothing moved";
    }

    // A name longer than the file system takes (255 bytes) is refused by it, and
    // the user is told that the name is too long.
    list.select_only_row(0);
    {
        FormAnswers answers({u"btnClose"});
        // 270 characters, plus the kept ".wav", go past the 255-byte limit of a name. The file
        // system refuses the rename, and that refusal is turned into the "Name too long" message.
        edit(0, 0, std::u16string(270, u'n'));
        ASSERT_EQ(answers.shown.size(), 1u);
        EXPECT_EQ(answers.shown[0].caption + ": " + answers.shown[0].message,
                  "Name too long: Tune.wav keeps its name and place: the new name, or the path it makes, is longer "
                  "than the file system takes.");
    }
    EXPECT_EQ(listing(music), "Tune.wav Tune.wav.bm ");

    // The file that plays stays where it is, and the user is told that the player has it open.
    hold_playback();
    // Playing Tune.wav holds it open, so the rename must be refused with the message about the
    // player, and the file stays in place.
    ASSERT_TRUE(doc->play_queue(u(music), {track(music / "Tune.wav")}, 0, false, 0));
    list.select_only_row(0);
    {
        FormAnswers answers({u"btnClose"});
        edit(0, 0, u"Other");
        ASSERT_EQ(answers.shown.size(), 1u);
        EXPECT_EQ(answers.shown[0].caption + ": " + answers.shown[0].message,
                  "In the player: Tune.wav is open in the player: it, and every folder that holds it, cannot be "
                  "deleted, moved or renamed until the player is stopped.");
    }
    EXPECT_EQ(listing(music), "Tune.wav Tune.wav.bm ");
    (void)doc->stop(nullptr);
}

// The first argument of edit is 1 for a new folder and 2 for a new playlist. Each refused name
// shows "Cannot create" quoting the typed text and creates nothing.
TEST_F(PanelFileExplorerTest, NewFoldersAndPlaylistsTakeOnlyASingleTypedName) {
    fs::create_directories(music / "Old");
    wav(music / "a.wav");
    build([&](AppSettings& s) {
        s.explorer_folder = u(music);
        s.show_folders = true;
    });
    ControlListFiles& list = panel->get_file_list();
    const std::string before = listing(dir);
    const std::u16string refused[] = {
        u"../x", u"a/b", u"a\\b", u"", u".", u"..", u"a\x01" u"b", liba::from_utf8(std::string(256, 'n')), u"Old",
    };
    for (int purpose : {1, 2}) {
        for (const std::u16string& text : refused) {
            // A playlist named "Old" would be Old.m3u, which does not exist, so the name would be
            // accepted; it is skipped here.
            if (purpose == 2 && text == u"Old") continue;  // Old.m3u is free
            SCOPED_TRACE(std::to_string(purpose) + " " + liba::to_utf8(text));
            // The placeholder row the command adds while the name is typed.
            FileEntry placeholder;
            placeholder.icon_key = purpose == 1 ? u"Folder" : u"m3u";
            // The pushed row stands in for what the New command adds, so the edit applies to the
            // last row, and a refusal must remove that row again.
            list.get_entries().push_back(placeholder);
            FormAnswers answers({u"btnClose"});
            edit(purpose, int32_t(list.get_entries().size()) - 1, text);
            ASSERT_EQ(answers.shown.size(), 1u);
            EXPECT_EQ(answers.shown[0].caption, "Cannot create");
            // The message must quote the typed text, so the user sees which name was refused.
            EXPECT_NE(answers.shown[0].message.find(liba::to_utf8(text)), std::string::npos)
                << answers.shown[0].message;
            EXPECT_EQ(listing(dir), before) << "nothing made anywhere";
            EXPECT_EQ(names(list), (std::vector<std::string>{"Old", "a.wav"})) << "listed without the placeholder";
        }
    }
    {
        // The error shows the typed name as it is: a backslash and "n" in it is no line break.
        FileEntry placeholder;
        placeholder.icon_key = u"Folder";
        list.get_entries().push_back(placeholder);
        FormAnswers answers({u"btnClose"});
        edit(1, int32_t(list.get_entries().size()) - 1, u"odd\\name");
        ASSERT_EQ(answers.shown.size(), 1u);
        ASSERT_FALSE(answers.shown[0].lines.empty());
        // rfind(…, 0) == 0 checks that the first line starts with the quoted name, with its
        // backslash and "n" kept as two characters.
        EXPECT_EQ(answers.shown[0].lines[0].rfind("\"odd\\name\"", 0), 0u) << answers.shown[0].lines[0];
    }
    // Trailing dots and blanks go, as on the handheld.
    edit(1, 0, u"Fresh. ");
    edit(2, 0, u"Mix");
    EXPECT_TRUE(fs::is_directory(music / "Fresh"));
    // A new playlist is written with the M3U header only, so it starts empty.
    EXPECT_EQ(read(music / "Mix.m3u").rfind("#EXTM3U", 0), 0u) << "an empty playlist";
    EXPECT_EQ(names(list), (std::vector<std::string>{"Fresh", "Old", "a.wav", "Mix.m3u"}));
    // An edit that was not accepted makes nothing.
    edit(1, 0, u"Never", false);
    EXPECT_FALSE(fs::exists(music / "Never"));

    // An existing playlist is replaced only after a yes.
    test::write_file(music / "Mix.m3u", m3u({"a.wav"}));
    {
        // btnNo declines the ConfirmYesNo form, so Mix.m3u keeps its one entry.
        FormAnswers answers({u"btnNo"});
        edit(2, 0, u"Mix");
        ASSERT_EQ(answers.shown.size(), 1u);
        EXPECT_EQ(answers.shown[0].form, "ConfirmYesNo");
    }
    EXPECT_EQ(read(music / "Mix.m3u"), m3u({"a.wav"}));
}

// Opening a playlist lists only the entries that exist locally: the URL and b.txt are left out.
// Leaving the playlist must not rewrite the file, so its CRLF line ends and those skipped entries
// survive.
TEST_F(PanelFileExplorerTest, LeavingAPlaylistKeepsAnUnchangedFileAsItWas) {
    wav(music / "a.wav");
    wav(music / "c.wav");
    const std::string text = m3u({"http://radio.example/live", "b.txt", (music / "a.wav").string(),
                                  (music / "c.wav").string()},
                                 "\r\n");
    test::write_file(music / "list.m3u", text);
    build([&](AppSettings& s) { s.explorer_folder = u(music); });
    ControlListFiles& list = panel->get_file_list();
    list.select_only_row(row_of(list, "list.m3u"));
    // A single tap on the playlist row opens the playlist view, and the folder value then names
    // the playlist file.
    panel->on_cell_click(&list, skinner::GridCellEvent{2, row_of(list, "list.m3u"), {}, {}, false});
    ASSERT_TRUE(panel->is_showing_playlist());
    EXPECT_EQ(panel->get_folder(), u(music / "list.m3u"));
    EXPECT_EQ(names(panel->get_playlist_list()), (std::vector<std::string>{"a.wav", "c.wav"}));
    // Recording is refused while a playlist is shown and becomes possible again after the view
    // returns to a folder.
    EXPECT_FALSE(doc->can_record()) << "no recording into a playlist";

    // Closing the folder combo without a choice leaves the playlist shown.
    panel->on_dropdown_closed(&panel->get_folder_combo());
    EXPECT_TRUE(panel->is_showing_playlist());

    skinner::ControlButton* up = nullptr;
    // The up button belongs to the skin form and is not exposed by the panel, so it is found by
    // name among the container's controls.
    for (skinner::Control* c : panel->get_panel_container()->get_controls())
        if (c->get_name() == u"btnFolderUp") up = dynamic_cast<skinner::ControlButton*>(c);
    ASSERT_NE(up, nullptr) << "the skin form holds the folder-up button";
    // From a playlist, up goes to the playlist's folder; a second click goes to that folder's
    // parent.
    up->click_centre();
    EXPECT_FALSE(panel->is_showing_playlist());
    // The folder shows as a chosen folder does: without a trailing "/".
    EXPECT_EQ(panel->get_folder(), u(music));
    up->click_centre();
    EXPECT_EQ(panel->get_folder(), u(dir));
    // A path typed with a trailing "/" is shown without it, the same way a chosen folder is shown.
    panel->show_folder(u(music) + u"/", false);
    EXPECT_EQ(panel->get_folder(), u(music));
    // The bytes are compared after leaving the playlist, which proves the unchanged file was not
    // saved again.
    EXPECT_EQ(read(music / "list.m3u"), text);
    EXPECT_TRUE(doc->can_record());

    // At the device's root there is nothing further up.
    panel->show_folder(u"/", false);
    // At "/" there is no parent, so the click leaves the folder as it is.
    up->click_centre();
    EXPECT_EQ(panel->get_folder(), u"/");
}

TEST_F(PanelFileExplorerTest, ThePlaylistMarkerSitsOnThePlayingTracksRow) {
    wav(music / "a.wav");
    wav(music / "b.wav");
    // other.m3u is a row of list.m3u, but as a playlist it is not queued. Rows and queue indexes
    // therefore differ by one.
    test::write_file(music / "other.m3u", m3u({}));
    test::write_file(music / "list.m3u",
                     m3u({(music / "other.m3u").string(), (music / "a.wav").string(), (music / "b.wav").string()}));
    hold_playback();
    build([&](AppSettings& s) { s.explorer_folder = u(music / "list.m3u"); });
    ASSERT_TRUE(panel->is_showing_playlist());
    ControlListPlaylist& list = panel->get_playlist_list();
    ASSERT_EQ(names(list), (std::vector<std::string>{"other.m3u", "a.wav", "b.wav"}));
    list.select_only_row(2);
    // play plays the selected row 2, b.wav, which is queue index 1, and the marker sits on row 2.
    ASSERT_TRUE(panel->play(false, 0));
    EXPECT_EQ(doc->get_current_path(), u(music / "b.wav"));
    EXPECT_EQ(list.get_current_index(), 2);
    // A further notify with the same track must leave the marker where it is.
    doc->notify_views(ViewUpdate(false, false, true));
    EXPECT_EQ(list.get_current_index(), 2);
    // Queue index 0, a.wav, maps back to row 1, not row 0, because the playlist row is skipped.
    doc->play_item(0, 0);
    doc->notify_views(ViewUpdate(false, false, true));
    EXPECT_EQ(list.get_current_index(), 1);
    (void)doc->stop(nullptr);
}

// A recording that ends in another folder moves the panel there and selects the new file as the
// only selected row.
TEST_F(PanelFileExplorerTest, AFinishedRecordingIsShownAndSelected) {
    fs::create_directories(music / "takes");
    wav(music / "takes" / "Rec1.wav");
    wav(music / "takes" / "Rec2.wav");
    build();
    // With nothing stored, build starts in the documents folder, so the next check shows that the
    // panel moves.
    EXPECT_EQ(panel->get_folder(), u(documents));
    ViewUpdate update;
    update.file = u(music / "takes" / "Rec2.wav");
    panel->on_document_changed(update);
    EXPECT_EQ(panel->get_folder(), u(music / "takes"));
    const ControlListFiles& list = panel->get_file_list();
    EXPECT_EQ(list.get_selected_rows(), (std::set<int32_t>{row_of(list, "Rec2.wav")}));
}

// At 240 x 320 the list shows nine rows of fifteen whole and a tenth in part. A row
// the program selects that is not the one selected before (a new recording, a
// file named from outside, a new folder or playlist, a renamed file) comes into
// view with the least scroll; a recording into the file selected leaves the list
// where it is; rows that go leave no empty strip below the last row while rows
// above it are hidden.
TEST_F(PanelFileExplorerTest, TheRowTheProgramSelectsIsShownAndRowsThatGoLeaveNoEmptyStrip) {
    for (char name = 'a'; name <= 'o'; ++name) wav(music / (std::string(1, name) + ".wav"));
    build([&](AppSettings& s) {
        s.explorer_folder = u(music);
        s.show_folders = true;
        s.sort = SortMode::NAME;
    });
    ControlListFiles& list = panel->get_file_list();
    // The painter's height divided by the row height, rounded down, gives the rows that show
    // whole; rounded up, it gives the rows touched. A view 9.5 rows tall would give 9 and 10.
    const int32_t height = list.get_item_height(), view = list.get_painter().get_size().y;
    ASSERT_GT(height, 0);
    const int32_t whole = view / height, touched = (view + height - 1) / height;
    ASSERT_EQ(whole, 9);
    ASSERT_EQ(touched, 10) << "a row shown in part";
    // The helper runs the New command, types the name into the in-place editor and accepts it, as
    // a user would.
    auto edit_new = [&](const char16_t* command, const char16_t* name) {
        ASSERT_TRUE(panel->execute_command(command));
        pump();
        list.get_inplace_editor().set_text(name);
        list.end_inplace_edit(true);
        pump();
    };
    struct Case {
        const char* what;
        int32_t first;            // where the list was scrolled
        std::string selected;     // the row selected before
        std::function<void()> act;
        std::string then_selected;
        // A value of -1 means the row is shown with the least scroll; every case here gives an
        // explicit first row.
        int32_t then_first;       // -1: wherever the row is shown with the least scroll
    };
    const std::u16string rec = u(music / "Rec1.mp3");
    const Case cases[] = {
        {"a new recording below the rows shown", 0, "b.wav",
         [&] {
             wav(music / "Rec1.mp3");
             ViewUpdate update;
             update.file = rec;
             panel->on_document_changed(update);
         },
         "Rec1.mp3", 6},
        {"Record After on the file selected, hidden above", 5, "Rec1.mp3",
         [&] {
             ViewUpdate update;
             update.file = rec;
             panel->on_document_changed(update);
         },
         "Rec1.mp3", 5},
        {"a file named from outside, below", 0, "a.wav", [&] { (void)panel->select_path(u(music / "n.wav")); },
         "n.wav", 5},
        {"a file named from outside, above", 6, "a.wav", [&] { (void)panel->select_path(u(music / "b.wav")); },
         "b.wav", 1},
        {"a new folder sorted to the top", 6, "o.wav", [&] { edit_new(u"NewFolder", u"Fresh"); }, "Fresh", 0},
        {"a new playlist", 6, "o.wav", [&] { edit_new(u"NewPlaylist", u"Alpha"); }, "Alpha.m3u", 2},
        {"a file renamed to the top", 7, "o.wav",
         [&] {
             ASSERT_TRUE(panel->execute_command(u"Rename"));
             pump();
             list.get_inplace_editor().set_text(u"0");
             list.end_inplace_edit(true);
             pump();
         },
         "0.wav", 1},
    };
    // Each case first relists the folder and sets both the scroll and the selection, so one case's
    // result does not carry into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        panel->list_folder();
        list.set_vertical_position(c.first);
        // The scroll is asserted straight away: if set_vertical_position clamped the value, the
        // case would not start where it claims.
        ASSERT_EQ(list.get_first_row(), c.first);
        list.select_only_row(row_of(list, c.selected));
        pump();
        c.act();
        pump();
        const int32_t row = row_of(list, c.then_selected);
        EXPECT_EQ(list.get_selected_rows(), (std::set<int32_t>{row}));
        EXPECT_EQ(list.get_first_row(), c.then_first) << "row " << row;
    }

    // Rows that go, at the end (a refresh) or above (a delete): the rows move
    // down into the strip they would leave.
    for (const char* name : {"Fresh", "Alpha.m3u", "0.wav", "Rec1.mp3"}) fs::remove(music / name);
    ASSERT_TRUE(panel->execute_command(u"Refresh"));
    pump();
    ASSERT_EQ(list.get_entries().size(), 14u);
    struct Gone {
        std::vector<std::string> names;
        int32_t then_first;
    };
    for (const Gone& g : {Gone{{"n.wav", "m.wav", "l.wav"}, 1}, Gone{{"a.wav"}, 0}, Gone{{"b.wav", "c.wav"}, 0}}) {
        SCOPED_TRACE(g.names.front());
        // A position past the end is clamped to size minus whole rows: 14 − 9 = 5 on the first
        // pass.
        list.set_vertical_position(int32_t(list.get_entries().size()));
        ASSERT_EQ(list.get_first_row(), int32_t(list.get_entries().size()) - whole) << "the user's own scroll";
        for (const std::string& name : g.names) fs::remove(music / name);
        ASSERT_TRUE(panel->execute_command(u"Refresh"));
        pump();
        // After n, m and l go, 11 rows remain and 10 are touched, so the first row must move from
        // 5 to 1. Then 10 rows, first 1, lose a.wav and fit from 0. Then 9 rows, first 0, lose two
        // and stay at 0.
        EXPECT_EQ(list.get_first_row(), g.then_first);
        // The first row plus the touched rows must reach the end of the list, or an empty strip
        // would show below the last row.
        EXPECT_GE(list.get_first_row() + touched, int32_t(list.get_entries().size())) << "no empty strip";
    }
}

// Playlist view shows Delete, MoveUp and MoveDown; folder view shows either the clipboard items or
// the recording items, depending on record_operations. Each case shows which of these are enabled.
TEST_F(PanelFileExplorerTest, SoftKeysFollowTheViewTheSelectionTheClipboardAndTheDocument) {
    fs::create_directories(music / "sub");
    wav(music / "a.wav");
    wav(music / "b.wav");
    test::write_file(music / "list.m3u", m3u({(music / "a.wav").string(), (music / "b.wav").string()}));
    build([&](AppSettings& s) {
        s.explorer_folder = u(music);
        s.show_folders = true;
    });
    enum Doc { Idle, Playing, Recording };
    struct Case {
        const char* what;
        bool playlist;
        std::set<int32_t> selected;
        bool record_operations;
        const char* clipboard_from;  // "": empty clipboard
        Doc state;
        const char* shown;
        const char* enabled;
    } cases[] = {
        {"playlist, nothing selected", true, {}, false, "", Idle, "Delete MoveUp MoveDown", ""},
        {"playlist, first row", true, {0}, false, "", Idle, "Delete MoveUp MoveDown", "Delete MoveDown"},
        {"playlist, last row", true, {1}, false, "", Idle, "Delete MoveUp MoveDown", "Delete MoveUp"},
        {"playlist, two rows", true, {0, 1}, false, "", Idle, "Delete MoveUp MoveDown", "Delete"},
        {"files, nothing selected", false, {}, false, "", Idle, "ShowFolder RecordOperation Cut Copy Paste Delete",
         "ShowFolder RecordOperation"},
        {"files, clipboard from elsewhere", false, {1}, false, "elsewhere", Idle,
         "ShowFolder RecordOperation Cut Copy Paste Delete", "ShowFolder RecordOperation Cut Copy Paste Delete"},
        {"files, clipboard from here", false, {1, 2}, false, "here", Idle,
         "ShowFolder RecordOperation Cut Copy Paste Delete", "ShowFolder RecordOperation Cut Copy Delete"},
        {"records, a file", false, {1}, true, "", Idle, "ShowFolder RecordOperation Overwrite Append Insert",
         "ShowFolder RecordOperation Overwrite Append"},
        {"records, a folder", false, {0}, true, "", Idle, "ShowFolder RecordOperation Overwrite Append Insert",
         "ShowFolder RecordOperation"},
        {"records, two files", false, {1, 2}, true, "", Idle, "ShowFolder RecordOperation Overwrite Append Insert",
         "ShowFolder RecordOperation"},
        {"records, playing", false, {1}, true, "", Playing, "ShowFolder RecordOperation Overwrite Append Insert",
         "ShowFolder RecordOperation Insert"},
        {"records, recording", false, {1}, true, "", Recording, "ShowFolder RecordOperation Overwrite Append Insert",
         "ShowFolder RecordOperation"},
    };
    const char16_t* const items[] = {u"ShowFolder", u"RecordOperation", u"Overwrite", u"Append", u"Insert", u"Cut",
                                     u"Copy", u"Paste", u"Delete", u"MoveUp", u"MoveDown"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        (void)doc->stop(nullptr);
        // The view is switched only when it differs from the case's view, so consecutive cases
        // with the same view keep the same list.
        if (c.playlist != panel->is_showing_playlist()) {
            if (c.playlist)
                panel->show_folder(u(music / "list.m3u"), true);
            else
                panel->show_folder(u(music), false);
        }
        ControlListFiles& list = c.playlist ? panel->get_playlist_list() : panel->get_file_list();
        list.clear_selection();
        for (int32_t row : c.selected) list.set_row_selected(row, true);
        panel->record_operations = c.record_operations;
        panel->clipboard_paths.clear();
        // A non-empty clipboard always holds a.wav. Whether it counts as "from here" depends only
        // on clipboard_folder.
        if (*c.clipboard_from) panel->clipboard_paths = {u(music / "a.wav")};
        // When the clipboard's folder is the shown folder, Paste is disabled, as the "here" case
        // expects; a clipboard from dir leaves it enabled.
        panel->clipboard_folder = std::string(c.clipboard_from) == "here" ? u(music) : u(dir);
        if (c.state == Playing) {
            hold_playback();
            ASSERT_TRUE(doc->play_queue(u(music), {track(music / "b.wav")}, 0, false, 0));
        } else if (c.state == Recording) {
            fake->set_format_filter(nullptr);
            ASSERT_TRUE(doc->start_new_recording(u(dir)));
        }
        // The soft keys are computed only in layout_buttons, so it runs after every piece of state
        // is set.
        panel->layout_buttons();
        std::string shown, enabled;
        const auto add = [](std::string& list, const char16_t* name) {
            if (!list.empty()) list += ' ';
            list += fw::narrow(name);
        };
        for (const char16_t* name : items) {
            skinner::MenuMainButton* item = panel->get_soft_key(name);
            // Items hidden by the panel are left out of both strings, so `enabled` lists only
            // shown items.
            if (!item->get_own_visible()) continue;
            add(shown, name);
            if (item->is_enabled()) add(enabled, name);
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(enabled, c.enabled);
    }
    (void)doc->stop(nullptr);

    // The pictures of the program's image strip; the folder switch shows its state.
    std::map<std::string, int32_t> images;
    for (const char16_t* name : items) {
        skinner::MenuEntry entry;
        panel->get_soft_key(name)->get_menu_entry(entry);
        images[fw::narrow(name)] = entry.image;
    }
    // The expected image numbers come from the program's image strip and are compared as they
    // stand.
    EXPECT_EQ(images, (std::map<std::string, int32_t>{{"ShowFolder", 8}, {"RecordOperation", 4}, {"Overwrite", 5},
                                                      {"Append", 7}, {"Insert", 6}, {"Cut", 10}, {"Copy", 11},
                                                      {"Paste", 12}, {"Delete", 15}, {"MoveUp", 13},
                                                      {"MoveDown", 14}}));
    AppSettings s = doc->get_settings();
    // Saving settings with show_folders off changes the folder switch's picture to its other
    // image.
    s.show_folders = false;
    ASSERT_TRUE(doc->save_settings(s));
    panel->layout_buttons();
    skinner::MenuEntry entry;
    panel->get_soft_key(u"ShowFolder")->get_menu_entry(entry);
    EXPECT_EQ(entry.image, 9);
    EXPECT_TRUE(entry.separator_after);

    // Hidden, the panel leaves its items as they are.
    panel->set_visible(false);
    panel->record_operations = false;
    panel->layout_buttons();
    EXPECT_FALSE(panel->get_soft_key(u"Cut")->get_own_visible());
}

// Names that differ only at their ends stay apart at 240 x 320 with the scroll bar
// showing: each is cut in its middle, the playing one (bold) too.
TEST_F(PanelFileExplorerTest, NamesThatDifferAtTheirEndsStayApartInANarrowList) {
    // The pairs differ only near their ends. With nine whole rows, the 15 files overflow the list
    // and bring up the scroll bar, which narrows the space for the names.
    for (const char* name : {"Interview 2026-12-01.wav", "Interview 2026-12-02.wav", "Song One.wav", "Song One.mp3",
                             "Voice memo from the meeting.wav", "Voice memo from the meeting.mp3", "z1.wav",
                             "z2.wav", "z3.wav", "z4.wav", "z5.wav", "z6.wav", "z7.wav", "z8.wav", "z9.wav"})
        wav(music / name, 8000);
    // The form is reopened at 240 x 320 and the test font is set before build, so the layout and
    // the glyphs match the reference picture.
    open(Point{240, 320});
    platform::set_test_font(0);
    hold_playback();
    build([&](AppSettings& s) { s.explorer_folder = u(music); }, true);
    ControlListFiles& list = panel->get_file_list();
    // Every row shows one fixed date, so the screenshot does not depend on when the files were
    // made.
    for (FileEntry& e : list.get_entries()) e.date_text = u"12/05/06";
    // Playing Song One.mp3 makes its row bold, and the bold name must also be cut in its middle.
    ASSERT_TRUE(doc->play_queue(u(music), {track(music / "Song One.mp3")}, 0, false, 0));
    doc->notify_views(ViewUpdate(true, false, true));
    pump();
    // The assertion guards the premise of the picture: without the scroll bar, the names would
    // have more room.
    ASSERT_TRUE(list.get_vertical_bar().get_own_visible());
    expect_screen_matches("panel_file_explorer_names_240x320.png");
    (void)doc->stop(nullptr);
    close();
}

// The panel as users see it: a folder with a sub-folder, two recordings and a
// playlist, sorted by name, one row selected and the second one playing, with the
// soft-key bar under it.
TEST_F(PanelFileExplorerTest, LooksAsReviewedInBothOrientations) {
    fs::create_directories(music / "Interviews");
    wav(music / "Memo1.wav", 8000);
    wav(music / "Memo2.wav", 24000);
    // A relative entry: the size in the playlist's row is the same wherever the
    // temporary folder lies.
    test::write_file(music / "Evening.m3u", m3u({"Memo1.wav"}));
    // Each orientation reopens the form, rebuilds the document and closes again, so the second
    // picture starts from nothing left by the first.
    for (Point screen : {Point{240, 320}, Point{320, 240}}) {
        SCOPED_TRACE(fw::str(screen));
        open(screen);
        platform::set_test_font(0);
        hold_playback();
        build(
            [&](AppSettings& s) {
                s.explorer_folder = u(music);
                s.show_folders = true;
            },
            true);
        ControlListFiles& list = panel->get_file_list();
        // Birth times cannot be set: the rows show one fixed date.
        for (FileEntry& e : list.get_entries()) e.date_text = u"12/05/06";
        // Memo1 is selected while Memo2 plays, so the picture shows both the selection and the
        // playing row.
        list.select_only_row(row_of(list, "Memo1.wav"));
        ASSERT_TRUE(doc->play_queue(u(music), {track(music / "Memo2.wav")}, 0, false, 0));
        doc->notify_views(ViewUpdate(true, false, true));
        // The soft keys are laid out again after playback starts, so the bar under the list
        // matches the state shown.
        panel->layout_buttons();
        pump();
        expect_screen_matches("panel_file_explorer_" + std::to_string(screen.x) + "x" + std::to_string(screen.y) +
                              ".png");
        (void)doc->stop(nullptr);
        close();
    }
}

}  // namespace


// The shipped skins at every screen size, as a user reaches them: the main window
// laid out at the size TOLVANE_SCREEN chooses, a tap-and-hold on a row of the file
// list opens its context menu, "Rename" there renames the file on disk, "Delete"
// there deletes a folder without reaching outside it, and a new playlist is filled
// by Add Folder. At 240 x 320 in a real window, a new recording below the rows
// shown comes into view selected, and a delete leaves no empty strip in the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/settings.h"
#include "base/utf.h"
#include "program_fixture.h"
#include "support/png_image.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

using namespace program_test;

class ExplorerProgram : public ProgramTest {
  protected:
    std::set<std::string> documents() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(documents_))
            if (e.is_regular_file()) names.insert(e.path().filename().string());
        return names;
    }
};

// Every default skin (portrait and landscape, each at both scales) by the screen size.
TEST_F(ExplorerProgram, AHoldOnARowOpensItsMenuWhoseRenameRenamesTheFileAtEveryScreenSize) {
    const fs::path tone = sox_sound("tone.wav", 8000, 0.2);
    for (const char* size : {"240x320", "480x640", "320x240", "640x480"}) {
        SCOPED_TRACE(size);
        for (const std::string& name : documents()) fs::remove(documents_ / name);
        std::set<std::string> before;
        for (int i = 1; i <= 8; ++i) {
            const std::string name = "take" + std::to_string(i) + ".wav";
            fs::copy_file(tone, documents_ / name);
            before.insert(name);
        }
        // The edit holds the old name: End and Backspaces clear it, selected or not.
        std::string clear = "key End\n";
        for (int i = 0; i < 8; ++i) clear += "key Backspace\n";
        const fs::path shot = work_ / (std::string("shown_") + size + ".png");
        test::RunResult r = test::run(command(
            {std::string("TOLVANE_SCREEN=") + size,
             script("rename.script", "wait 1\ndump " + shot.string() + "\nhold lstFilelist\nwait 0.3\nmenu Rename\n" +
                                         "wait 0.3\n" + clear + "type fresh\nkey Enter\nwait 0.5\nclose\n")},
            {}));
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // The main window, laid out at that size.
        const test::Image shown = test::decode_png(test::read_file(shot));
        EXPECT_EQ(std::to_string(shown.width) + "x" + std::to_string(shown.height), size);
        const std::set<std::string> after = documents();
        ASSERT_EQ(after.size(), before.size());
        ASSERT_EQ(after.count("fresh.wav"), 1u);
        std::vector<std::string> gone;
        for (const std::string& name : before)
            if (!after.count(name)) gone.push_back(name);
        EXPECT_EQ(gone.size(), 1u);
    }
}

// A name holding "\" inside a folder would name a file outside it once "\" reads as
// "/": deleting the folder through its menu never reaches that file, and the one
// message that names the 12 entries left is closed. The script's last tap names a
// control of the main window: another message in front ends the run with an error.
TEST_F(ExplorerProgram, DeletingAFolderKeepsTheFileABackslashNameInItWouldPointAt) {
    const fs::path tone = sox_sound("tone.wav", 8000, 0.2);
    for (const std::string& name : documents()) fs::remove(documents_ / name);
    fs::create_directory(documents_ / "Old");
    fs::copy_file(tone, documents_ / "Old" / "..\\Precious.wav");
    for (int i = 1; i <= 11; ++i) fs::copy_file(tone, documents_ / "Old" / ("x\\" + std::to_string(i) + ".wav"));
    fs::copy_file(tone, documents_ / "Old" / "keep.wav");
    fs::copy_file(tone, documents_ / "Precious.wav");
    // Folders shown, a hold on the folder's row, Delete in its menu, Yes.
    test::RunResult r = test::run(command(
        {script("delete.script", "wait 1\nmenu Show Folders\nwait 0.3\nhold 60 128\nwait 0.3\nmenu Delete\n"
                                 "wait 0.3\ntap btnYes\nwait 1\ntap btnClose\nwait 0.5\ntap btnClockMode\n"
                                 "wait 0.3\nclose\n")},
        {}));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::exists(documents_ / "Precious.wav"));
    EXPECT_FALSE(fs::exists(documents_ / "Old" / "keep.wav"));
    fs::remove_all(documents_ / "Old");
}

// A new playlist filled by Add Folder from its own folder, a documents folder kept
// under a dot-folder: the picker opens on that folder, and the list starts with
// "#EXTM3U" and holds the folder's sound files only, in name order.
TEST_F(ExplorerProgram, ANewPlaylistFilledFromItsOwnFolderHoldsItsSoundFilesUnderTheMarker) {
    const fs::path tone = sox_sound("tone.wav", 8000, 0.2);
    const fs::path docs = work_ / ".local" / "docs";
    fs::create_directories(docs / "sub");
    for (const char* name : {"a.wav", "B.wav", "c.wav"})
        fs::copy_file(tone, docs / name);
    test::write_file(docs / "notes.txt", "text");
    test::write_file(docs / "other.m3u", "#EXTM3U\n#EXTINF:-1,\n" + (docs / "a.wav").string() + "\n");
    // New Playlist from a row's menu, its proposed name taken. In the next run the
    // fourth row (the new list) opened, Add Folder from the list's menu, confirmed
    // as it opens.
    const std::string documents = "TOLVANE_MY_DOCUMENTS_DIR=" + docs.string();
    test::RunResult r = test::run(command(
        {documents, script("new.script", "wait 1\nhold lstFilelist\nwait 0.3\nmenu New Playlist\nwait 0.3\n"
                                         "key Enter\nwait 0.5\nclose\n")},
        {}));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = test::run(command({documents, script("fill.script", "wait 1\ntap 80 206\nwait 0.5\nhold lstPlaylist\n"
                                                            "wait 0.3\nmenu Add Folder...\nwait 0.5\ntap btnOk\n"
                                                            "wait 0.5\nclose\n")},
                          {}));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string expected = "#EXTM3U\n";
    for (const char* name : {"a.wav", "B.wav", "c.wav"})
        expected += "#EXTINF:-1,\n" + (docs / name).string() + "\n";
    const std::vector<uint8_t> bytes = test::read_file(docs / "NewPlaylist1.m3u");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
}

// The pixel rows of the file list at 240 x 320, below its header: four rows
// whole and a fifth in part.
constexpr int kListTop = 122, kListBottom = 239;

// One character for each pixel row of the file list: '#' where its icon column
// (x 2 to 29) shows a light pixel, '.' where it shows none.
std::string icon_column(const test::Image& shot) {
    std::string column;
    for (int y = kListTop; y < kListBottom; ++y) {
        bool light = false;
        for (int x = 2; x < 30; ++x) {
            const size_t at = (size_t(y) * size_t(shot.width) + size_t(x)) * 3;
            light = light || std::max({shot.rgb[at], shot.rgb[at + 1], shot.rgb[at + 2]}) > 150;
        }
        column += light ? '#' : '.';
    }
    return column;
}

// A folder of 15 files in a real window at 240 x 320: a tap on b.wav, Record, two
// seconds, Stop. The new Rec1.mp3 sorts last, below the rows shown; it comes into
// view selected, so the Delete soft key then deletes the file the user sees. The
// rows left fill the list to its bottom as when it opened: no empty strip shows
// below the last row while rows above it are hidden.
TEST_F(ExplorerProgram, ANewRecordingBelowTheRowsShownComesIntoViewSelected) {
    ASSERT_TRUE(test::has_tool("xvfb-run"));
    const fs::path tone = sox_sound("tone.wav", 8000, 0.2);
    for (const std::string& name : documents()) fs::remove(documents_ / name);
    std::set<std::string> files;
    for (char c = 'a'; c <= 'o'; ++c) {
        files.insert(std::string(1, c) + ".wav");
        fs::copy_file(tone, documents_ / (std::string(1, c) + ".wav"));
    }
    AppSettings settings;
    settings.prefix = u"Rec";
    ASSERT_TRUE(settings.save(liba::from_utf8((app_ / "Tolvane.xml").string())));
    const fs::path opened = work_ / "opened.png", tapped = work_ / "tapped.png", stopped = work_ / "stopped.png",
                   deleted = work_ / "deleted.png";
    const platform::Point b_row{100, 156};  // right of b.wav's name, in the list's second row
    const std::string steps = "wait 1\ndump " + opened.string() + "\ntap " + std::to_string(b_row.x) + " " +
                              std::to_string(b_row.y) + "\nwait 0.3\ndump " + tapped.string() +
                              "\ntap btnRecord\nwait 2\ntap btnStop\nwait 1\ndump " + stopped.string() +
                              "\nmenu Delete\nwait 0.3\ntap btnYes\nwait 1\ndump " + deleted.string() + "\nclose\n";
    // The display libraries keep a few blocks to the end; the headless runs check our
    // own code for leaks.
    test::RunResult r = test::run(
        command({"-u", "TOLVANE_ZOOM", "TOLVANE_SCREEN=240x320",
                 "TOLVANE_AUDIO=file:" + sox_sound("microphone.wav", 22050, 8).string() + ",",
                 script("record.script", steps), "ASAN_OPTIONS=detect_leaks=0", "TOLVANE_DISPLAY=sdl", "xvfb-run", "-a",
                 "-s", "-screen 0 1024x768x24"},
                {}));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(documents(), files) << "Delete took the recording, and only it";

    const test::Image before = test::decode_png(test::read_file(opened));
    ASSERT_EQ(std::to_string(before.width) + "x" + std::to_string(before.height), "240x320");
    // The list opens at its top, four rows whole and a fifth in part, each with its icon.
    const std::string full = icon_column(before);
    ASSERT_EQ(full.back(), '#') << full;
    // The selected row's look, from b.wav's row once tapped.
    const platform::Colour selected = test::decode_png(test::read_file(tapped)).at(b_row);
    ASSERT_NE(selected, before.at(b_row));
    const test::Image after_stop = test::decode_png(test::read_file(stopped));
    int selected_rows = 0;
    for (int y = kListTop; y < kListBottom; ++y) selected_rows += after_stop.at({b_row.x, y}) == selected;
    EXPECT_GE(selected_rows, 12) << "the selected row is shown";
    EXPECT_EQ(icon_column(test::decode_png(test::read_file(deleted))), full) << "the rows fill the list";
}

TEST_F(ExplorerProgram, AnUnsupportedScreenSizeIsRefusedNamingTheSupportedOnes) {
    for (const char* size : {"300x300", "240", "240x320x2", "big"}) {
        test::RunResult r = test::run(command({std::string("TOLVANE_SCREEN=") + size}, {}));
        EXPECT_NE(r.exit_code, 0) << size;
        EXPECT_NE(r.err.find(std::string("TOLVANE_SCREEN=") + size), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("240x320, 480x640, 320x240 or 640x480"), std::string::npos) << r.err;
    }
}

}  // namespace


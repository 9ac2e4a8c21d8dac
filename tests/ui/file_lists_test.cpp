// The file list and the playlist list on the secondary-forms skin: which files a
// folder lists, the seven sort orders with the selection following its entries, the
// row texts of files made on disk, the current row, the drawn list, and playlists
// loaded, reordered and written back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/playlist.h"
#include "base/path.h"
#include "form_answers.h"
#include "platform/system_time.h"
#include "ui/control_list_files.h"
#include "ui/control_list_playlist.h"

namespace {

namespace fs = std::filesystem;
using skinner::Point;

std::u16string u16(const fs::path& p) {
    return liba::from_utf8(p.string());
}

void make_file(const fs::path& p, uintmax_t size = 0) {
    std::ofstream(p).close();
    fs::resize_file(p, size);
}

template <class List>
std::vector<std::string> names(const List& list) {
    std::vector<std::string> out;
    for (const FileEntry& e : list.get_entries())
        out.push_back(fw::narrow(e.name));
    return out;
}

class FileListsTest : public ui_test::FormsTest {
  protected:
    void SetUp() override {
        FormsTest::SetUp();
        make_lists();
        dir = test::make_temp_subdir("files");
    }
    void make_lists() {
        list = std::make_unique<fw::Kind<ControlListFiles>>(owner.get(), u"FileList", Point{0, 0}, Point{240, 200});
        playlist = std::make_unique<fw::Kind<ControlListPlaylist>>(owner.get(), u"FileList", Point{0, 200},
                                                                   Point{240, 94});
        show(*owner);
    }
    // Everything made again with the real face, as users see it (fonts keep the face
    // they were made with).
    void use_real_face() {
        playlist.reset();
        list.reset();
        owner.reset();
        settings.reset();
        platform::set_test_font(0);
        settings = std::make_unique<skinner::Properties>(fw::default_skin("Settings.skin"), Point{240, 320});
        ASSERT_TRUE(settings->load_language(liba::from_utf8((fs::path(TOLVANE_BIN_DIR) / "English.ln1").string())));
        owner = std::make_unique<fw::TestForm>(nullptr, settings.get(), u"", &journal);
        owner->set_skin_size({240, 294});
        make_lists();
        // Below the taskbar strip, where users see it.
        owner->move_window(Point{0, platform::taskbar_height(240)}, Point{240, 294});
        platform::set_window_text(owner->get_hwnd(), u"Files");
        pump();
    }
    void TearDown() override {
        playlist.reset();
        list.reset();
        FormsTest::TearDown();
    }

    std::unique_ptr<ControlListFiles> list;
    std::unique_ptr<ControlListPlaylist> playlist;
    fs::path dir;
};

TEST_F(FileListsTest, ListsRegisteredExtensionsAndFoldersOnlyWhenAsked) {
    make_file(dir / "a.WAV", 10);
    make_file(dir / "b.txt", 10);
    make_file(dir / "c.mp3", 10);
    fs::create_directory(dir / "sub");
    // Names this program could not hand back to reach the file: "\" reads as a
    // separator, and bytes that are not UTF-8 have no text.
    make_file(dir / "x\\y.wav", 10);
    make_file(dir / std::string("\xff\xfe.wav"), 10);

    list->add_extension(u"wav");
    list->set_folder(u16(dir));
    ASSERT_EQ(names(*list), (std::vector<std::string>{"a.WAV"}));
    const FileEntry& a = list->get_entries()[0];
    EXPECT_EQ(a.icon_key, u"wav");
    EXPECT_EQ(a.track.path, u16(dir / "a.WAV"));
    EXPECT_FALSE(a.is_folder);
    EXPECT_EQ(list->get_icons().at(u"wav").get_size(), (Point{16, 24})) << "the skin's Iconwav";

    list->add_extension(u"Folder");
    add_playlist_extension(*list);
    for (int mode = 0; mode <= 6; ++mode) {
        list->set_sort_mode(mode);
        list->set_folder(u16(dir));
        ASSERT_EQ(list->get_entries().size(), 2u) << "mode " << mode;
        EXPECT_EQ(list->get_entries()[0].name, u"sub") << "mode " << mode;
        EXPECT_TRUE(list->get_entries()[0].is_folder);
        EXPECT_EQ(list->get_entries()[0].icon_key, u"Folder");
    }

    list->remove_extension(u"Folder");
    list->set_folder(u16(dir));
    EXPECT_EQ(names(*list), (std::vector<std::string>{"a.WAV"}));

    // A folder that cannot be read lists nothing.
    list->set_folder(u16(dir / "missing"));
    EXPECT_TRUE(list->get_entries().empty());
}

TEST_F(FileListsTest, RootEntriesHaveOneSeparator) {
    list->add_extension(u"Folder");
    list->set_folder(u"/");
    ASSERT_FALSE(list->get_entries().empty());
    for (const FileEntry& e : list->get_entries())
        EXPECT_EQ(e.track.path, u"/" + e.name);
}

TEST_F(FileListsTest, SortModesOrderFoldersFirstThenKeyThenNameAndKeepTheSelection) {
    // Made one after the other, so their times rise in this order; d.wav is a second
    // name of a.wav, so the two tie on time and size and fall back to their names.
    make_file(dir / "C.wav", 30);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    make_file(dir / "a.wav", 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    make_file(dir / "b.wav", 10);
    fs::create_hard_link(dir / "a.wav", dir / "d.wav");
    fs::create_directory(dir / "zfolder");

    list->add_extension(u"wav");
    list->add_extension(u"Folder");
    list->set_folder(u16(dir));
    ASSERT_EQ(list->get_entries().size(), 5u);

    struct Case {
        int mode;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {1, {"zfolder", "a.wav", "b.wav", "C.wav", "d.wav"}},
        {2, {"zfolder", "C.wav", "a.wav", "d.wav", "b.wav"}},
        {3, {"zfolder", "b.wav", "a.wav", "d.wav", "C.wav"}},
        {4, {"zfolder", "d.wav", "C.wav", "b.wav", "a.wav"}},
        {5, {"zfolder", "b.wav", "a.wav", "d.wav", "C.wav"}},
        {6, {"zfolder", "C.wav", "a.wav", "d.wav", "b.wav"}},
    };
    for (const Case& c : cases) {
        list->set_sort_mode(c.mode);
        EXPECT_EQ(names(*list), c.order) << "mode " << c.mode;
    }
    list->set_sort_mode(0);
    EXPECT_EQ(names(*list)[0], "zfolder");

    // Three rows selected in name order follow their entries into size order.
    list->set_sort_mode(1);
    for (int32_t row : {1, 3, 4})
        list->set_row_selected(row, true);
    list->set_current_index(2);
    list->set_sort_mode(6);
    const std::u16string folder = u16(dir);
    EXPECT_EQ(list->get_selected_paths(),
              (std::vector<std::u16string>{os::combine_path(folder, u"C.wav"), os::combine_path(folder, u"a.wav"),
                                           os::combine_path(folder, u"d.wav")}));
    EXPECT_EQ(list->get_selected_entry().name, u"C.wav");
    EXPECT_EQ(list->get_current_index(), 2) << "the current index keeps its row";

    // A mode outside 0..6 leaves the order.
    list->set_sort_mode(7);
    EXPECT_EQ(names(*list), cases[5].order);

    // A new folder starts with no selection and no current row.
    list->set_folder(u16(dir));
    EXPECT_TRUE(list->get_selected_rows().empty());
    EXPECT_EQ(list->get_current_index(), -1);
    EXPECT_EQ(list->get_selected_entry().name, u"");
}

TEST_F(FileListsTest, SizesPastFourGibibytesShowAndSort) {
    // Sparse files: no disk space is taken.
    make_file(dir / "five.wav", uintmax_t{5} << 30);
    make_file(dir / "three.wav", uintmax_t{3} << 30);
    list->add_extension(u"wav");
    list->set_folder(u16(dir));
    list->set_sort_mode(3);
    ASSERT_EQ(names(*list), (std::vector<std::string>{"three.wav", "five.wav"}));
    EXPECT_EQ(list->get_entries()[1].size, int64_t{5} << 30);
    EXPECT_EQ(list->get_entries()[0].size_text, u"3072,0M");
    EXPECT_EQ(list->get_entries()[1].size_text, u"5120,0M");
}

TEST_F(FileListsTest, RowTextsOfFilesOnDisk) {
    const std::time_t before = std::time(nullptr);  // a midnight may pass before the row is read
    make_file(dir / "empty.wav", 0);
    make_file(dir / "song.m3u", 1536);
    const FileEntry empty(u16(dir / "empty.wav"), u"wav", TrackInfo());
    EXPECT_EQ(empty.size, 0);
    EXPECT_EQ(empty.size_text, u"");
    EXPECT_FALSE(empty.is_playlist);

    // The time is the file's birth where the file system keeps it: a file made now.
    auto short_date = [](std::time_t t) {
        std::tm local{};
        localtime_r(&t, &local);
        char text[16];
        std::strftime(text, sizeof text, "%x", &local);  // the "C" locale's short date
        return std::string(text);
    };
    const FileEntry list_file(u16(dir / "song.m3u"), u"m3u", TrackInfo());
    const std::string date = fw::narrow(list_file.date_text);
    EXPECT_TRUE(date == short_date(before) || date == short_date(std::time(nullptr))) << date;
    EXPECT_EQ(list_file.size_text, u"1K");
    EXPECT_TRUE(list_file.is_playlist);
    EXPECT_EQ(list_file.name, u"song.m3u");

    // A link is a folder row exactly when it leads to a folder.
    fs::create_directory(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "linked");
    fs::create_symlink(dir / "song.m3u", dir / "soft.m3u");
    EXPECT_TRUE(FileEntry(u16(dir / "linked"), u"Folder", TrackInfo()).is_folder);
    EXPECT_FALSE(FileEntry(u16(dir / "soft.m3u"), u"m3u", TrackInfo()).is_folder);

    // A path that vanished, and a stream address, which is never looked up.
    for (const char16_t* path : {u"/no/such/folder/gone.wav", u"http://radio.example/live.mp3"}) {
        const FileEntry gone(path, u"wav", TrackInfo());
        EXPECT_EQ(gone.size, 0);
        EXPECT_EQ(gone.size_text, u"");
        EXPECT_EQ(gone.date_text, u"") << fw::narrow(path);
        EXPECT_FALSE(gone.is_folder);
    }

    struct DateCase {
        int year, month, day;
        const char16_t* text;
    };
    // The locale's short date: the tests run in "C".
    for (const DateCase& c : {DateCase{2006, 12, 5, u"12/05/06"}, DateCase{1999, 1, 31, u"01/31/99"},
                              DateCase{2010, 10, 10, u"10/10/10"}}) {
        os::DateTime t;
        t.set_date(c.year, c.month, c.day);
        EXPECT_EQ(format_entry_date(t), c.text);
    }
    os::DateTime no_year;
    no_year.set_date(0, 1, 1);
    EXPECT_EQ(format_entry_date(no_year), u"");
}

TEST_F(FileListsTest, CurrentPathPrefersTheExactPathThenIgnoresCase) {
    make_file(dir / "Song.WAV");
    make_file(dir / "song.wav");
    make_file(dir / "tune.wav");
    list->add_extension(u"wav");
    list->set_folder(u16(dir));
    list->set_sort_mode(1);  // Song.WAV, song.wav, tune.wav
    ASSERT_EQ(names(*list), (std::vector<std::string>{"Song.WAV", "song.wav", "tune.wav"}));

    list->set_current_path(u16(dir / "song.wav"));
    EXPECT_EQ(list->get_current_index(), 1);
    list->set_current_path(u16(dir) + u"/TUNE.Wav");
    EXPECT_EQ(list->get_current_index(), 2);
    list->set_current_path(u16(dir / "other.wav"));
    EXPECT_EQ(list->get_current_index(), -1);
}

TEST_F(FileListsTest, ListedFolderLooksAsReviewed) {
    use_real_face();
    make_file(dir / "Interview 3.wav", 1572864);
    make_file(dir / "Lecture on the history of sound recording.mp3", 48 << 20);
    make_file(dir / "Morning.ogg", 700 * 1024);
    make_file(dir / "Voice memo.wma", 900);
    make_file(dir / "Favourites.m3u", 120);
    fs::create_directory(dir / "Archive");
    add_sound_extensions(*list);
    add_playlist_extension(*list);
    list->add_extension(u"Folder");
    list->set_sort_mode(1);
    list->set_folder(u16(dir));
    ASSERT_EQ(list->get_entries().size(), 6u);
    // The dates are the files' birth, today: fixed texts keep the picture the same.
    for (FileEntry& e : list->get_entries())
        e.date_text = u"12/05/06";
    list->set_row_selected(2, true);
    list->set_current_index(3);
    list->invalidate();
    pump();
    expect_screen_matches("file_list.png");
}

// ---- the playlist list ----------------------------------------------------------------

TEST_F(FileListsTest, PlaylistShowsRegisteredTracksAndWritesOnlyAChangedList) {
    make_file(dir / "a.mp3", 100);
    const fs::path m3u = dir / "list.m3u";
    const std::string text = "#EXTM3U\n#EXTINF:61,A\n" + (dir / "a.mp3").string() + "\n#EXTINF:5,B\n" +
                             (dir / "b.txt").string() + "\n#EXTINF:7,C\n" + (dir / "c.wav").string() +
                             "\n#EXTINF:-1,Radio\nhttp://radio.example/live.ogg\n";
    test::write_file(m3u, text);
    const fs::path original = dir / "original.m3u";
    fs::copy_file(m3u, original);

    list->add_extension(u"mp3");  // the other list's icons are its own
    playlist->add_extension(u"mp3");
    playlist->add_extension(u"wav");
    ASSERT_TRUE(playlist->load_playlist(u16(m3u)));
    EXPECT_EQ(names(*playlist), (std::vector<std::string>{"a.mp3", "c.wav"}));
    EXPECT_EQ(playlist->get_entries()[0].size, 100);
    // A track whose file is gone still has a row, with neither size nor date.
    EXPECT_EQ(playlist->get_entries()[1].size_text, u"");
    EXPECT_EQ(playlist->get_entries()[1].date_text, u"");
    EXPECT_EQ(playlist->get_entries()[0].track.duration, 61);
    EXPECT_EQ(playlist->get_folder(), u"");
    EXPECT_FALSE(playlist->is_changed());

    // Looking is not editing: the file stays as it was, unshown items included.
    ASSERT_TRUE(playlist->save_order());
    EXPECT_EQ(test::run({"cmp", original.string(), m3u.string()}).exit_code, 0);

    // Without a folder the selected paths are the bare names.
    playlist->set_row_selected(1, true);
    EXPECT_EQ(playlist->get_selected_paths(), (std::vector<std::u16string>{u"c.wav"}));

    // After a real edit the rows are the list: the last row moves to the top. The
    // entries without a row stay in the file after the row they followed, with
    // every title; those of a removed row follow the row before it.
    const auto file_entries = [&] {
        std::vector<std::string> out;
        std::unique_ptr<playlist::List> back = playlist::load_list(u16(m3u));
        EXPECT_TRUE(back);
        if (!back) return out;
        for (const TrackInfo& t : back->items())
            out.push_back(fs::path(fw::narrow(t.path)).filename().string() + " " +
                          std::to_string(int(t.duration)) + " " + fw::narrow(get_track_tag(t.tags, u"Title", u"")));
        return out;
    };
    std::vector<FileEntry>& rows = playlist->get_entries();
    std::rotate(rows.begin(), rows.end() - 1, rows.end());
    playlist->mark_changed();
    playlist->entries_changed();
    ASSERT_TRUE(playlist->save_order());
    EXPECT_FALSE(playlist->is_changed());
    EXPECT_EQ(file_entries(), (std::vector<std::string>{"c.wav 7 C", "live.ogg -1 Radio", "a.mp3 61 A", "b.txt 5 B"}));

    rows.erase(rows.begin() + 1);  // a.mp3
    playlist->mark_changed();
    playlist->entries_changed();
    ASSERT_TRUE(playlist->save_order());
    EXPECT_EQ(file_entries(), (std::vector<std::string>{"c.wav 7 C", "live.ogg -1 Radio", "b.txt 5 B"}));

    rows.erase(rows.begin());  // the last row: what it kept goes first
    playlist->mark_changed();
    ASSERT_TRUE(playlist->save_order());
    EXPECT_EQ(file_entries(), (std::vector<std::string>{"live.ogg -1 Radio", "b.txt 5 B"}));
}

// A plain list of relative entries beside its music keeps its text after a row
// move: only the moved line changes place (the hidden entry stays after its row).
TEST_F(FileListsTest, ARelativePlainListKeepsItsTextAfterARowMove) {
    make_file(dir / "a.wav", 10);
    make_file(dir / "b.wav", 10);
    const fs::path m3u = dir / "list.m3u";
    test::write_file(m3u, "a.wav\nmusic/c.flac\nb.wav\n");
    playlist->add_extension(u"wav");
    ASSERT_TRUE(playlist->load_playlist(u16(m3u)));
    ASSERT_EQ(names(*playlist), (std::vector<std::string>{"a.wav", "b.wav"}));
    std::vector<FileEntry>& rows = playlist->get_entries();
    std::swap(rows[0], rows[1]);
    playlist->mark_changed();
    ASSERT_TRUE(playlist->save_order());
    const std::vector<uint8_t> bytes = test::read_file(m3u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "b.wav\na.wav\nmusic/c.flac\n");
}

TEST_F(FileListsTest, PlaylistLoadFailuresKeepTheRowsAndReloadsStartAfresh) {
    EXPECT_FALSE(playlist->save_order()) << "nothing held";
    const fs::path m3u = dir / "list.m3u";
    test::write_file(m3u, "#EXTM3U\n#EXTINF:3,A\n/music/a.wav\n#EXTINF:4,B\n/music/b.wav\n");
    test::write_file(dir / "noise.m3u", std::string("\x00\x01\x02garbage", 10));
    playlist->add_extension(u"wav");
    ASSERT_TRUE(playlist->load_playlist(u16(m3u)));
    playlist->set_current_index(1);
    playlist->set_row_selected(0, true);

    for (const fs::path& bad : {dir / "noise.m3u", dir / "missing.m3u"}) {
        EXPECT_FALSE(playlist->load_playlist(u16(bad)));
        EXPECT_EQ(names(*playlist), (std::vector<std::string>{"a.wav", "b.wav"}));
        EXPECT_EQ(playlist->get_playlist_path(), u16(m3u));
        EXPECT_EQ(playlist->get_current_index(), 1);
    }

    playlist->mark_changed();
    ASSERT_TRUE(playlist->load_playlist(u16(m3u)));
    EXPECT_EQ(playlist->get_current_index(), -1);
    EXPECT_TRUE(playlist->get_selected_rows().empty());
    EXPECT_FALSE(playlist->is_changed());
    EXPECT_EQ(playlist->get_entries().size(), 2u);

    // A file that cannot be written: false, and the rows stay changed for a later try.
    fs::remove(m3u);
    fs::create_directory(m3u);
    playlist->mark_changed();
    EXPECT_FALSE(playlist->save_order());
    EXPECT_TRUE(playlist->is_changed());
    EXPECT_EQ(playlist->get_entries().size(), 2u);
}

}  // namespace

/*
 * Checks playlist::ListM3U: reading M3U and M3U8 files in extended and plain form, writing them,
 * and keeping entries that came from a file in their written form when the list is saved again.
 * Each test writes bytes into its own temporary folder, loads them, and compares the tracks
 * reduced to path, duration and the "Title" tag. A failed save, including one cut short by an
 * injected short write, must leave the old file unchanged and no other file in the folder. Files
 * over playlist::kMaxPlaylistBytes are refused, and the defaults of the base List header are
 * checked last.
 */
#include "app/list_m3u.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/playlist.h"
#include "base/file.h"
#include "base/utf.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Builds the UTF-16 path the list takes from the path's narrow string, read as UTF-8.
std::u16string u16(const fs::path& p) {
    return liba::from_utf8(p.string());
}

// Starts with the UTF-16LE mark FF FE, then writes each code unit with its low byte first, so
// U+266B becomes the bytes 6B 26.
std::string utf16le_with_mark(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

// The part of a track these tests compare. The title defaults to empty so cases can leave it out,
// and the defaulted == compares durations exactly.
struct Track {
    std::u16string path;
    double duration;
    std::u16string title = {};
    bool operator==(const Track&) const = default;
};

// Lets gtest print a mismatching Track as its path, duration and quoted title.
void PrintTo(const Track& t, std::ostream* out) {
    *out << liba::to_utf8(t.path) << " " << t.duration << " \"" << liba::to_utf8(t.title) << "\"";
}

// Only the path is set, and the rest keeps TrackInfo's defaults. The expected text "#EXTINF:-1,"
// for such a track shows that the default duration is -1.
TrackInfo playlist_track(std::u16string path) {
    TrackInfo track;
    track.path = std::move(path);
    return track;
}

// Reads the tag under "Title" with a capital T. A "title" tag is not picked up here, and the
// writer test shows it is not saved either.
std::vector<Track> tracks_of(playlist::List& list) {
    std::vector<Track> out;
    for (const TrackInfo& t : list.items())
        out.push_back({t.path, t.duration, get_track_tag(t.tags, u"Title", u"")});
    return out;
}

class ListM3UTest : public ::testing::Test {
  protected:
    // The default name makes successive cases overwrite the same list.m3u, and the full path is
    // returned for loading.
    fs::path write(const std::string& bytes, const std::string& name = "list.m3u") {
        const fs::path file = dir / name;
        test::write_file(file, bytes);
        return file;
    }

    const fs::path dir = test::make_temp_subdir("m3u");
};

// The extended form and the plain one other players write: comments, blank
// lines, a UTF-8 mark, entries without "#EXTINF" (titled by their file name),
// relative entries made full against the playlist's folder.
TEST_F(ListM3UTest, ReadsExtendedAndPlainLists) {
    // The title is everything after the first comma that follows the duration, so its own commas
    // stay.
    const std::string pair = "#EXTM3U\r\n#EXTINF:123,A title, with a comma\r\nC:\\Music\\a.mp3";
    // Relative entries are expected as this folder plus a slash, followed by the entry.
    const std::u16string here = u16(dir) + u"/";
    struct Case {
        const char* what;
        std::string bytes;
        bool loaded;
        std::vector<Track> tracks;
        // The reader goes by this name: a plain list is accepted as .m3u or .m3u8 but not as
        // list.txt.
        const char* name = "list.m3u";
    };
    // Notes on cases: an EXTINF line with no path after it gives no track. A plain entry is titled
    // by its last path component, which for a URL is "x". An ASX document under an .m3u name is
    // not loaded. A lower-case extinf is a comment, so its entry is plain. For durations, no comma
    // makes the rest the duration (7), an empty or blank field gives -1, "x" gives 0, and " 42s"
    // gives 42. Bytes that are not UTF-8 are read as Windows-1252, so E9 is é.
    const Case cases[] = {
        {"marker only", "#EXTM3U", true, {}},
        {"marker and line end", "#EXTM3U\n", true, {}},
        {"CR LF pair", pair, true, {{u"C:\\Music\\a.mp3", 123, u"A title, with a comma"}}},
        {"trailing empty lines", pair + "\r\n\r\n", true, {{u"C:\\Music\\a.mp3", 123, u"A title, with a comma"}}},
        {"LF CR line ends", "#EXTM3U\n\r#EXTINF:1,\n\r/a\n\r#EXTINF:2,\n\r/b", true, {{u"/a", 1}, {u"/b", 2}}},
        {"information line at the end", "#EXTM3U\n#EXTINF:4,\n", true, {}},
        {"plain M3U, relative and absolute",
         "a.mp3\n/m/b.mp3\nsub/c.mp3\nhttp://radio/x\n",
         true,
         {{here + u"a.mp3", -1, u"a.mp3"}, {u"/m/b.mp3", -1, u"b.mp3"}, {here + u"sub/c.mp3", -1, u"c.mp3"},
          {u"http://radio/x", -1, u"x"}}},
        {"plain M3U8 with a mark and a playlist line",
         "\xEF\xBB\xBF#PLAYLIST:Mine\r\n/m/a.mp3\r\n\r\n",
         true,
         {{u"/m/a.mp3", -1, u"a.mp3"}},
         "list.m3u8"},
        {"plain list under another name", "/m/a.mp3\n", false, {}, "list.txt"},
        {"markup under the name", "<asx version=\"3.0\">\n</asx>\n", false, {}},
        {"comment and blank line between pairs",
         "#EXTM3U\n#EXTINF:1,\n/a\n# note\n\n#EXTINF:2,T\n/b\n",
         true,
         {{u"/a", 1}, {u"/b", 2, u"T"}}},
        {"UTF-8 mark", "\xEF\xBB\xBF#EXTM3U\n#EXTINF:1,\n/a\n", true, {{u"/a", 1}}},
        {"information in lower case is a comment", "#EXTM3U\n#extinf:1,\n/a\n", true, {{u"/a", -1, u"a"}}},
        {"no comma", "#EXTM3U\n#EXTINF:7\n/a\n", true, {{u"/a", 7}}},
        {"duration -1", "#EXTM3U\n#EXTINF:-1,t\n/a\n", true, {{u"/a", -1, u"t"}}},
        {"no duration", "#EXTM3U\n#EXTINF:,t\n/a\n", true, {{u"/a", -1, u"t"}}},
        {"blank duration", "#EXTM3U\n#EXTINF:  ,t\n/a\n", true, {{u"/a", -1, u"t"}}},
        {"duration 12.7", "#EXTM3U\n#EXTINF:12.7,t\n/a\n", true, {{u"/a", 12.7, u"t"}}},
        {"duration not a number", "#EXTM3U\n#EXTINF:x,t\n/a\n", true, {{u"/a", 0, u"t"}}},
        {"duration with trailing text", "#EXTM3U\n#EXTINF: 42s,t\n/a\n", true, {{u"/a", 42, u"t"}}},
        {"UTF-16LE with mark",
         utf16le_with_mark(u"#EXTM3U\r\n#EXTINF:7,T\r\n/m/\u266B.mp3\r\n"),
         true,
         {{u"/m/\u266B.mp3", 7, u"T"}}},
        {"UTF-8 path", "#EXTM3U\n#EXTINF:1,\n/m/caf\xC3\xA9.mp3\n", true, {{u"/m/caf\u00E9.mp3", 1}}},
        {"Windows-1252 path", "#EXTM3U\n#EXTINF:1,\n/m/caf\xE9.mp3\n", true, {{u"/m/caf\u00E9.mp3", 1}}},
        {"empty file", "", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The format is "m3u" whether or not loading worked.
        playlist::ListM3U list(u16(write(c.bytes, c.name)));
        EXPECT_EQ(list.is_loaded(), c.loaded);
        EXPECT_EQ(list.format(), u"m3u");
        if (c.loaded) {
            EXPECT_EQ(tracks_of(list), c.tracks);
        }
    }

    // A file that does not exist leaves the list not loaded.
    playlist::ListM3U missing(u16(dir / "missing.m3u"));
    EXPECT_FALSE(missing.is_loaded());
}

TEST_F(ListM3UTest, WritesLfLinesWithWholeSeconds) {
    // A list built without a file is not loaded and has no format, yet saving it writes just the
    // marker line.
    playlist::ListM3U list;
    EXPECT_FALSE(list.is_loaded());
    EXPECT_EQ(list.format(), u"");
    const fs::path empty = dir / "empty.m3u";
    ASSERT_TRUE(list.save(u16(empty)));
    EXPECT_EQ(test::read_file(empty), test::read_file(write("#EXTM3U\n", "expected")));

    TrackInfo a;
    a.path = u"/music/a.mp3";
    // This is written as 5, which shows that durations are cut to whole seconds, not rounded.
    a.duration = 5.9;
    a.tags[u"title"] = u"not written";
    TrackInfo b;
    b.path = u"C:\\Music\\b.mp3";
    b.tags[u"Title"] = u"B\r\nside";  // one line, whatever the title holds
    list.items() = {a, b};
    const fs::path two = dir / "two.m3u";
    ASSERT_TRUE(list.save(u16(two)));
    const std::vector<uint8_t> bytes = test::read_file(two);
    // The lower-case "title" tag is not written, so the first information line ends at its comma.
    // CR and LF each become a space, which gives "B  side" with two spaces.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "#EXTM3U\n#EXTINF:5,\n/music/a.mp3\n#EXTINF:-1,B  side\nC:\\Music\\b.mp3\n");
}

TEST_F(ListM3UTest, WrittenListReadsBackWithTruncatedDurations) {
    // Expected on reading back: 12.7 becomes 12 and 86399.99 becomes 86399, and 1e300 is clamped
    // to 2147483647. The relative "rel/x.wav" comes back made full against the folder.
    const std::vector<Track> written = {
        {u"/m/caf\u00E9 \u266B.mp3", 12.7, u"Caf\u00E9"}, {u"rel/x.wav", -1},
        {u"/m/long.ogg", 86399.99},                     {u"/m/huge.ogg", 1e300},
    };
    playlist::ListM3U list;
    for (const Track& t : written) {
        TrackInfo track;
        track.path = t.path;
        track.duration = t.duration;
        if (!t.title.empty()) track.tags[u"Title"] = t.title;
        list.items().push_back(track);
    }
    const fs::path file = dir / "round.m3u";
    ASSERT_TRUE(list.save(u16(file)));
    playlist::ListM3U again(u16(file));
    ASSERT_TRUE(again.is_loaded());
    EXPECT_EQ(tracks_of(again), (std::vector<Track>{{u"/m/caf\u00E9 \u266B.mp3", 12, u"Caf\u00E9"},
                                                    {u16(dir / "rel/x.wav"), -1},
                                                    {u"/m/long.ogg", 86399},
                                                    {u"/m/huge.ogg", 2147483647}}));
}

TEST_F(ListM3UTest, SaveReportsFilesThatCannotBeWritten) {
    playlist::ListM3U list;
    TrackInfo track;
    track.path = u"/music/a.mp3";
    // One hundred copies of the same track, so the save has a list of some size to write.
    list.items().assign(100, track);
    EXPECT_FALSE(list.save(u16(dir / "no_such_folder" / "list.m3u")));

    // The new file replaces the old one in one step: a failure leaves the old one
    // whole and nothing beside it.
    const fs::path old = write("#EXTM3U\n#EXTINF:1,\n/old.mp3\n", "old.m3u");
    const std::vector<uint8_t> before = test::read_file(old);
    // A folder holding the target name makes this save fail.
    fs::create_directory(dir / "taken.m3u");
    EXPECT_FALSE(list.save(u16(dir / "taken.m3u")));
    EXPECT_EQ(test::read_file(old), before);
    // Saving over the old file then works, and all 100 entries read back.
    EXPECT_TRUE(list.save(u16(old)));
    EXPECT_EQ(playlist::ListM3U(u16(old)).items().size(), 100u);
    size_t files = 0;
    // Only old.m3u remains as a regular file: the taken.m3u folder is not counted, and no leftover
    // file lies beside it.
    for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
}

// A full disk while the new list is written: false, and the old file whole with
// nothing beside it.
TEST_F(ListM3UTest, AFullDiskLeavesTheOldListWhole) {
    const fs::path file = write("#EXTM3U\n#EXTINF:1,A\n/m/a.mp3\n#EXTINF:2,B\n/m/b.mp3\n");
    const std::vector<uint8_t> before = test::read_file(file);
    playlist::ListM3U list(u16(file));
    ASSERT_TRUE(list.is_loaded());
    // Swapping the two tracks makes the save write something different from what is on disk.
    std::swap(list.items()[0], list.items()[1]);
    // From here until clear_short_writes, writes to this file are cut short, so the save must
    // fail.
    os::inject_short_write(u16(file), 10);
    EXPECT_FALSE(list.save(u16(file)));
    os::clear_short_writes();
    EXPECT_EQ(test::read_file(file), before);
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
    // With the short writes cleared, the same save succeeds.
    EXPECT_TRUE(list.save(u16(file)));
}

// Entries read from the file go back as they were written there: relative stays
// relative, plain stays plain, comment lines travel with the entry after them, the
// file's line ends and mark stay. What was added or changed is written in the
// extended form. Each saved file reads back as the list that was saved.
TEST_F(ListM3UTest, EntriesFromTheFileKeepTheirWrittenForm) {
    // Makes an edit that keeps only the listed indexes, in the listed order. An index left out
    // removes that entry, and an empty order empties the list.
    const auto reorder = [](std::vector<size_t> order) {
        return [order](std::vector<TrackInfo>& items) {
            std::vector<TrackInfo> moved;
            for (size_t i : order)
                moved.push_back(items[i]);
            items = moved;
        };
    };
    const auto add_new = [](std::vector<TrackInfo>& items) { items.push_back(playlist_track(u"/x/new.wav")); };
    struct Case {
        const char* what;
        std::string before;
        std::function<void(std::vector<TrackInfo>&)> edit;
        std::string after;
    };
    // In the mark and CR LF case, "# side B" moves with b.wav, while the trailing "# end" stays at
    // the bottom. Adding a track to a plain list puts the marker on top and writes only the new
    // track in extended form. Removing b.wav drops "# about b" with it. When information lines
    // come without the marker, the marker is added and b.wav stays plain.
    const Case cases[] = {
        {"a plain relative list, last row moved first", "a.wav\nmusic/c.flac\nb.wav\n", reorder({2, 0, 1}),
         "b.wav\na.wav\nmusic/c.flac\n"},
        {"an extended list with a mark, CR LF and comments",
         "\xEF\xBB\xBF#EXTM3U\r\n#PLAYLIST:Mine\r\n#EXTINF:3,A\r\na.wav\r\n# side "
         "B\r\n#EXTINF:4,B\r\nsub/b.wav\r\n"
         "# end\r\n",
         reorder({1, 0}),
         "\xEF\xBB\xBF#EXTM3U\r\n#PLAYLIST:Mine\r\n# side "
         "B\r\n#EXTINF:4,B\r\nsub/b.wav\r\n#EXTINF:3,A\r\na.wav\r\n"
         "# end\r\n"},
        {"an added track makes a plain list extended", "a.wav\nb.wav\n",
         add_new, "#EXTM3U\na.wav\nb.wav\n#EXTINF:-1,\n/x/new.wav\n"},
        {"a changed track is written anew", "#EXTM3U\n#EXTINF:3,A\na.wav\n",
         [](std::vector<TrackInfo>& items) { items[0].duration = 9; }, ""},
        {"the last line without a line end", "a.wav\nb.wav", reorder({1, 0}), "b.wav\na.wav\n"},
        {"a removed entry takes its comment along", "#EXTM3U\n#EXTINF:1,A\na.wav\n# about b\nb.wav\n",
         reorder({0}), "#EXTM3U\n#EXTINF:1,A\na.wav\n"},
        // The marker heads every list with information lines, and the top stays.
        {"a new list filled", "#EXTM3U\n", add_new, "#EXTM3U\n#EXTINF:-1,\n/x/new.wav\n"},
        {"a new list without its line end filled", "#EXTM3U", add_new, "#EXTM3U\n#EXTINF:-1,\n/x/new.wav\n"},
        {"an emptied list", "#EXTM3U\n#EXTINF:1,A\na.wav\n", reorder({}), "#EXTM3U\n"},
        {"an emptied plain list", "a.wav\n", reorder({}), "#EXTM3U\n"},
        {"comments and no entries, saved as they are", "#EXTM3U\n#PLAYLIST:Mine\n", reorder({}),
         "#EXTM3U\n#PLAYLIST:Mine\n"},
        {"comments and no entries, filled", "#EXTM3U\r\n#PLAYLIST:Mine\r\n", add_new,
         "#EXTM3U\r\n#PLAYLIST:Mine\r\n#EXTINF:-1,\r\n/x/new.wav\r\n"},
        {"an empty plain file filled", "", add_new, "#EXTM3U\n#EXTINF:-1,\n/x/new.wav\n"},
        {"information lines without the marker", "#EXTINF:1,A\na.wav\nb.wav\n", reorder({1, 0}),
         "#EXTM3U\nb.wav\n#EXTINF:1,A\na.wav\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = write(c.before);
        playlist::ListM3U list(u16(file));
        ASSERT_TRUE(list.is_loaded());
        c.edit(list.items());
        ASSERT_TRUE(list.save(u16(file)));
        const std::vector<uint8_t> bytes = test::read_file(file);
        const std::string text(bytes.begin(), bytes.end());
        // An empty expected text marks the changed-track case. Its entry was made full on reading,
        // so it is written with the folder's path and the new duration 9.
        if (!c.after.empty())
            EXPECT_EQ(text, c.after);
        else
            EXPECT_EQ(text, "#EXTM3U\n#EXTINF:9,A\n" + (dir / "a.wav").string() + "\n");
        playlist::ListM3U again(u16(file));
        // Each saved file must read back as the same tracks as the edited list.
        EXPECT_EQ(tracks_of(again), tracks_of(list));
    }
}

TEST_F(ListM3UTest, FilesOverSixteenMebibytesAreRefused) {
    // One track whose path fills the file up to the limit exactly.
    const std::string head = "#EXTM3U\n#EXTINF:1,\n/";
    // The 'a' run is sized so that the head, the run and the final line end add up to exactly the
    // limit.
    std::string bytes = head + std::string(size_t(playlist::kMaxPlaylistBytes) - head.size() - 1, 'a') + "\n";
    ASSERT_EQ(int64_t(bytes.size()), playlist::kMaxPlaylistBytes);
    playlist::ListM3U at_limit(u16(write(bytes)));
    ASSERT_TRUE(at_limit.is_loaded());
    // The path is the head's last "/" plus the 'a' run, without the line end, so its length is the
    // file size minus the head size.
    EXPECT_EQ(at_limit.items().at(0).path.size(), bytes.size() - head.size());

    // One more entry with a path of 1 MiB takes the file over the limit.
    bytes += "#EXTINF:2,\n" + std::string(1 << 20, 'b') + "\n";  // 17 MiB
    playlist::ListM3U over(u16(write(bytes)));
    EXPECT_FALSE(over.is_loaded());
    EXPECT_TRUE(over.items().empty());
    // The same oversized file makes load_list return no list.
    EXPECT_EQ(playlist::load_list(u16(dir / "list.m3u")), nullptr);
}

// Unlike a ListM3U built without a file, a plain List counts as loaded and has an empty format.
TEST(PlaylistHeader, Defaults) {
    const os::DateTime before = os::DateTime::now();
    const playlist::List list;
    EXPECT_EQ(list.header.Name, u"new playlist");
    EXPECT_EQ(list.header.HeaderID, u"-1");
    // The start time is set when the list is built, so it is not earlier than a time taken just
    // before.
    EXPECT_FALSE(list.header.StartTime < before);
    EXPECT_TRUE(list.is_loaded());
    EXPECT_EQ(list.format(), u"");
}

}  // namespace

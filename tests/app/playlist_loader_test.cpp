/*
 * Tests that load_list picks the list class from a file's content, returning null for files no
 * format accepts, for missing paths, for folders and for XML over kMaxPlaylistBytes. It also tests
 * that a list saved through the base pointer is written in the format it was read in.
 */
#include "app/playlist.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/list_asx.h"
#include "app/list_m3u.h"
#include "app/list_multi_tracker.h"
#include "app/list_offline_radio.h"
#include "playlist_test_util.h"

namespace {

using namespace playlist_test;

// Content outranks the file name: an ASX root wins over .m3u, the #EXTM3U marker wins over .asx,
// and a Log root is "mtr" only with version="multitracker" and "log" otherwise, whatever the
// extension. The name decides only for text without the marker, which loads as M3U when it ends in
// .m3u and not at all otherwise.
TEST(PlaylistLoader, ChoosesTheFormatByContent) {
    const std::filesystem::path dir = test::make_temp_subdir("loader");
    struct Case {
        const char* name;
        std::string bytes;
        const char16_t* format;  // null: no format accepts the file
        size_t tracks;
    };
    const Case cases[] = {
        // Without the marker only a file named as a playlist is a plain M3U.
        {"empty.m3u", "", u"m3u", 0},
        {"words.m3u", "just some words\n", u"m3u", 1},
        {"words.txt", "just some words\n", nullptr, 0},
        {"only_marker.txt", "#EXTM3U\n", u"m3u", 0},
        {"m3u_inside.asx", "#EXTM3U\n#EXTINF:3,\n/m/a.mp3\n", u"m3u", 1},
        {"list.m3u", "<ASX/>", u"asx", 0},
        {"entries.xml", R"(<ASX version="3.0"><ENTRY><REF HREF="a"/></ENTRY></ASX>)", u"asx", 1},
        {"multi.log", R"(<Log version="multitracker"><LogEvent/></Log>)", u"mtr", 1},
        {"radio.mtr", "<Log/>", u"log", 0},
        {"other_version.xml", R"(<Log version="2"><LogEvent/><LogEvent/></Log>)", u"log", 2},
        {"other_root.xml", "<Playlist><Log/></Playlist>", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<playlist::List> list = playlist::load_list(write(dir, c.name, c.bytes));
        ASSERT_EQ(list != nullptr, c.format != nullptr);
        if (!list) continue;
        EXPECT_TRUE(list->is_loaded());
        EXPECT_EQ(list->format(), c.format);
        EXPECT_EQ(list->items().size(), c.tracks);
    }
    EXPECT_EQ(playlist::load_list(u16(dir / "missing.m3u")), nullptr);
    // A folder path returns null like a missing file.
    EXPECT_EQ(playlist::load_list(u16(dir)), nullptr);  // a folder
}

// The file is named .m3u but holds ASX; reading it back with ListASX and finding both tracks shows
// save kept the ASX format.
TEST(PlaylistLoader, AListIsWrittenBackInItsOwnFormat) {
    const std::filesystem::path dir = test::make_temp_subdir("own_format");
    const std::u16string path = write(dir, "list.m3u", R"(<ASX><ENTRY><REF HREF="/m/a.mp3"/></ENTRY></ASX>)");
    std::unique_ptr<playlist::List> list = playlist::load_list(path);
    ASSERT_NE(list, nullptr);
    list->items().push_back(track(u"/m/b.mp3", 5));
    ASSERT_TRUE(list->save(path));
    playlist::ListASX again(path);
    ASSERT_TRUE(again.is_loaded());
    EXPECT_EQ(again.items().size(), 2u);
}

TEST(PlaylistLoader, XmlFilesOverTheLimitAreRefused) {
    const std::filesystem::path dir = test::make_temp_subdir("xml_limit");
    const std::string head = "<Log><LogEvent><FileName>";
    const std::string tail = "</FileName></LogEvent></Log>";
    // The 'a' padding fills FileName so that the whole document is exactly kMaxPlaylistBytes long.
    std::string xml =
        head + std::string(size_t(playlist::kMaxPlaylistBytes) - head.size() - tail.size(), 'a') + tail;
    ASSERT_EQ(playlist::load_list(write(dir, "at_limit.log", xml))->items().size(), 1u);
    // One byte inside the FileName text keeps the XML well-formed but one byte over the limit, so
    // the refusal can only come from the size. Loading the class directly refuses it too.
    xml.insert(head.size(), 1, 'b');
    EXPECT_EQ(playlist::load_list(write(dir, "over.log", xml)), nullptr);
    EXPECT_FALSE(playlist::ListOfflineRadio(u16(dir / "over.log")).is_loaded());
}

}  // namespace

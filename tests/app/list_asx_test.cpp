/*
 * Checks the ASX playlist reader and writer by writing small XML files into a temporary folder and
 * loading them through playlist::ListASX. Reading is case-sensitive: only an upper-case ASX root,
 * ENTRY, REF and HREF count, and an entry takes the HREF of its first REF. TITLE and the first
 * PARAM, when it has both name and value, become tags, and durations stay -1. Saving writes
 * version 3.0 with only path, title and artist. A document type that declares an external entity
 * must not pull that file's text into paths or titles.
 */
#include "app/list_asx.h"

#include <gtest/gtest.h>

#include "playlist_test_util.h"

namespace {

using namespace playlist_test;

class ListASXTest : public ::testing::Test {
  protected:
    // The cases in a test reuse one file name in this folder, so each case writes its file again
    // before loading it.
    const std::filesystem::path dir = test::make_temp_subdir("asx");
};

TEST_F(ListASXTest, ReadsEntriesWithExactNames) {
    struct Case {
        const char* what;
        std::string xml;
        bool loaded;
        std::vector<std::u16string> paths;
    };
    // In the mixed-case case, only the fourth ENTRY spells ENTRY, REF and HREF in upper case. In
    // the last case, an empty ENTRY and a REF without HREF are skipped, the entry with two REFs
    // takes the first one's HREF, the comment is ignored, and an empty HREF still gives an entry
    // with an empty path.
    const Case cases[] = {
        {"no entries", R"(<ASX version="3.0"><TITLE>x</TITLE></ASX>)", true, {}},
        {"root in lower case", R"(<asx><ENTRY><REF HREF="a"/></ENTRY></asx>)", false, {}},
        {"not XML", "<ASX><ENTRY>", false, {}},
        {"entries in other cases are skipped",
         R"(<ASX><Entry><REF HREF="a"/></Entry><ENTRY><ref HREF="b"/></ENTRY><ENTRY><REF href="c"/></ENTRY>
            <ENTRY><REF HREF="d"/></ENTRY></ASX>)",
         true,
         {u"d"}},
        {"entries without REF or HREF are skipped",
         R"(<ASX><ENTRY/><ENTRY><REF/></ENTRY><ENTRY><TITLE>t</TITLE><REF HREF="C:\m\a.mp3"/><REF HREF="no"/></ENTRY>
            <!-- note --><ENTRY><REF HREF=""/></ENTRY></ASX>)",
         true,
         {u"C:\\m\\a.mp3", u""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        playlist::ListASX list(write(dir, "list.asx", c.xml));
        EXPECT_EQ(list.is_loaded(), c.loaded);
        // The format is "asx" even when the file fails to load.
        EXPECT_EQ(list.format(), u"asx");
        if (!c.loaded) continue;
        std::vector<std::u16string> paths;
        for (const TrackInfo& t : list.items())
            paths.push_back(t.path);
        EXPECT_EQ(paths, c.paths);
    }
}

TEST_F(ListASXTest, TitleAndTheFirstCompleteParamBecomeTags) {
    struct Case {
        const char* what;
        std::string entry;
        TrackTags tags;
    };
    // "&amp;" comes back decoded, an empty TITLE still gives an empty title tag, and a PARAM name
    // keeps its case. Only the first PARAM counts: when it lacks a name or a value, no tag is
    // made, even though a complete one follows.
    const Case cases[] = {
        {"title and artist",
         R"(<TITLE>Song &amp; more</TITLE><PARAM name="artist" value="Band"/>)",
         {{u"title", u"Song & more"}, {u"artist", u"Band"}}},
        {"empty title", "<TITLE/>", {{u"title", u""}}},
        {"any param name", R"(<PARAM name="Genre" value="Jazz"/>)", {{u"Genre", u"Jazz"}}},
        {"first param without value", R"(<PARAM name="artist"/><PARAM name="artist" value="Band"/>)", {}},
        {"first param without name", R"(<PARAM value="Band"/><PARAM name="artist" value="Band"/>)", {}},
        {"title in lower case", "<title>x</title>", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        playlist::ListASX list(
            write(dir, "tags.asx", R"(<ASX><ENTRY><REF HREF="/m/a.mp3"/>)" + c.entry + "</ENTRY></ASX>"));
        ASSERT_EQ(list.items().size(), 1u);
        EXPECT_EQ(list.items()[0].tags, c.tags);
        // A duration of -1 means the length is unknown, because ASX entries carry none here.
        EXPECT_EQ(list.items()[0].duration, -1.0);
    }
}

TEST_F(ListASXTest, WritesAndReadsBackPathTitleAndArtistOnly) {
    playlist::ListASX list(write(dir, "start.asx", "<ASX/>"));
    ASSERT_TRUE(list.is_loaded());
    // The first path and title hold characters that XML must escape. The MediaID tag and the
    // durations are set so that the read-back can show they are dropped.
    list.items() = {
        track(u"/m/caf\u00E9 & <\u266B>.mp3", 12.5,
              {{u"title", u"T \"q\""}, {u"artist", u"A"}, {u"MediaID", u"9"}}),
        track(u"C:\\m\\b.wav", 3, {}),
        track(u"/m/c.ogg", -1, {{u"artist", u""}}),
    };
    // The track number is set only so that the read-back can show it comes back as -1.
    list.items()[1].track_number = 4;
    const std::u16string path = u16(dir / "written.asx");
    ASSERT_TRUE(list.save(path));
    expect_well_formed(path);

    // A track without tags is an ENTRY holding only its REF.
    const XmlNode second = XmlNode::load_file(path).get_child(u"ASX").get_child_at(1);
    EXPECT_EQ(second.get_name(), u"ENTRY");
    EXPECT_EQ(second.get_child_count(), 1);
    std::u16string version;
    EXPECT_TRUE(XmlNode::load_file(path).get_child(u"ASX").get_attribute(u"version", version));
    EXPECT_EQ(version, u"3.0");

    playlist::ListASX again(path);
    ASSERT_TRUE(again.is_loaded());
    ASSERT_EQ(again.items().size(), 3u);
    // MediaID is gone after the round trip, while an empty artist survives as an empty tag.
    const TrackTags expected[] = {{{u"title", u"T \"q\""}, {u"artist", u"A"}}, {}, {{u"artist", u""}}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(again.items()[i].path, list.items()[i].path);
        EXPECT_EQ(again.items()[i].tags, expected[i]);
        EXPECT_EQ(again.items()[i].duration, -1.0);
        EXPECT_EQ(again.items()[i].track_number, -1);
    }
}

// Saving into a folder that does not exist returns false.
TEST_F(ListASXTest, SaveIntoAMissingFolderFails) {
    playlist::ListASX list(write(dir, "one.asx", R"(<ASX><ENTRY><REF HREF="a"/></ENTRY></ASX>)"));
    EXPECT_FALSE(list.save(u16(dir / "missing" / "list.asx")));
}

TEST_F(ListASXTest, ExternalEntitiesAreNeverRead) {
    // The entity below names this file by its full path. Loading must still succeed, but no path
    // or title may contain the file's text.
    const std::u16string secret = write(dir, "secret.txt", "SECRET");
    const std::string xml =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE ASX [<!ENTITY leak SYSTEM \"" + liba::to_utf8(secret) +
        "\">]>\n<ASX><ENTRY><REF HREF=\"&leak;\"/><TITLE>&leak;</TITLE>" + "</ENTRY></ASX>";
    playlist::ListASX list(write(dir, "entity.asx", xml));
    ASSERT_TRUE(list.is_loaded());
    for (const TrackInfo& t : list.items()) {
        EXPECT_EQ(t.path.find(u"SECRET"), std::u16string::npos);
        EXPECT_EQ(get_track_tag(t.tags, u"title", u"").find(u"SECRET"), std::u16string::npos);
    }
}

}  // namespace

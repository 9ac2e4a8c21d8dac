/*
 * Tests reading and writing the offline-radio log format. Each case writes a small Log document
 * into the fixture's folder, loads it with ListOfflineRadio and checks the tracks, timings and
 * tags it yields, or saves tracks and checks the written file with xmllint and the element reader.
 * Times in the file are milliseconds (an AudioLength of 180000 reads as 180 seconds), except
 * StartTime, which is written in hundred-nanosecond units. A CrossFade of one event becomes the
 * start offset of a later track, so those tests compare the offsets of whole lists.
 */
#include "app/list_offline_radio.h"

#include <gtest/gtest.h>

#include "playlist_test_util.h"

namespace {

using namespace playlist_test;

class ListOfflineRadioTest : public ::testing::Test {
  protected:
    // Wraps the events in a Log root and loads it; `attributes` is pasted inside the start tag as
    // is, so it must bring its own leading space. Every call rewrites the same radio.log.
    playlist::ListOfflineRadio read(const std::string& events, const std::string& attributes = "") {
        return playlist::ListOfflineRadio(
            write(dir, "radio.log", "<Log" + attributes + ">" + events + "</Log>"));
    }

    const std::filesystem::path dir = test::make_temp_subdir("radio");
};

// Only a root named exactly Log loads: the name is case-sensitive, a Log nested under another root
// does not count, and an empty file fails. Neither the version attribute nor unknown children
// matter, so even a multitracker version loads when this class is used directly.
TEST_F(ListOfflineRadioTest, AcceptsAnyLogDocument) {
    const std::pair<std::string, bool> cases[] = {
        {"<Log/>", true},
        {R"(<Log version="other"><Something/></Log>)", true},
        {R"(<Log version="multitracker"/>)", true},
        {"<log/>", false},
        {"<Other><Log/></Other>", false},
        {"", false},
    };
    for (const auto& [xml, loaded] : cases) {
        playlist::ListOfflineRadio list(write(dir, "any.log", xml));
        EXPECT_EQ(list.is_loaded(), loaded) << xml;
        // format() reports "log" whether or not the file loaded.
        EXPECT_EQ(list.format(), u"log");
        if (loaded) {
            // None of the loaded cases holds a LogEvent, so none yields a track.
            EXPECT_TRUE(list.items().empty());
        }
    }
}

// One LogEvent per case, expected values in seconds. A duration of -1 means no usable length.
// Worked example "fade down": AudioLength 180000 gives 180 s, EndFadeDownLength 3000 gives a 3 s
// fade_out, and EndFadeDown 2000 gives clip_end 180 - 2 - 3 = 175. With EndFadeDown 200000 that
// sum would fall below zero, so clip_end stays 0, as it does for -1 or a non-number. StartFadeUp
// 2500 and StartFadeUpLength 400 give clip_begin 2.5 and fade_in 0.4, while a negative fade-up
// leaves both 0.
TEST_F(ListOfflineRadioTest, LengthsAndFades) {
    struct Case {
        const char* what;
        std::string children;
        double duration, clip_begin, fade_in, fade_out, clip_end;
    };
    const Case cases[] = {
        {"nothing", "", -1, 0, 0, 0, 0},
        {"length", "<AudioLength>180000</AudioLength>", 180, 0, 0, 0, 0},
        {"empty length", "<AudioLength></AudioLength>", -1, 0, 0, 0, 0},
        {"fade up -1", "<StartFadeUp>-1</StartFadeUp><StartFadeUpLength>-1</StartFadeUpLength>", -1, 0, 0, 0,
         0},
        {"fade up",
         "<StartFadeUp>2500</StartFadeUp><StartFadeUpLength>400</"
         "StartFadeUpLength>",
         -1, 2.5, 0.4, 0, 0},
        {"negative fade up", "<StartFadeUp>-2500</StartFadeUp>", -1, 0, 0, 0, 0},
        {"fade down",
         "<AudioLength>180000</AudioLength><EndFadeDownLength>3000</"
         "EndFadeDownLength><EndFadeDown>2000</EndFadeDown>",
         180, 0, 0, 3, 175},
        {"fade down -1",
         "<AudioLength>180000</AudioLength><EndFadeDownLength>3000</"
         "EndFadeDownLength><EndFadeDown>-1</EndFadeDown>",
         180, 0, 0, 3, 0},
        {"fade down before the start",
         "<AudioLength>180000</AudioLength><EndFadeDownLength>3000</"
         "EndFadeDownLength><EndFadeDown>200000</EndFadeDown>",
         180, 0, 0, 3, 0},
        {"fade down without a number",
         "<AudioLength>180000</AudioLength><EndFadeDownLength>3000</"
         "EndFadeDownLength><EndFadeDown>x</EndFadeDown>",
         180, 0, 0, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        playlist::ListOfflineRadio list = read(event(c.children));
        // ASSERT rather than EXPECT, because the next line indexes the first track.
        ASSERT_EQ(list.items().size(), 1u);
        const TrackInfo& t = list.items()[0];
        EXPECT_DOUBLE_EQ(t.duration, c.duration);
        EXPECT_DOUBLE_EQ(t.clip_begin, c.clip_begin);
        EXPECT_DOUBLE_EQ(t.fade_in, c.fade_in);
        EXPECT_DOUBLE_EQ(t.fade_out, c.fade_out);
        EXPECT_DOUBLE_EQ(t.clip_end, c.clip_end);
    }
}

// The expected offsets show the rule: a track takes the carried cross-fade offset only when its
// own event has a CrossFade element, even an empty one. A numeric CrossFade then replaces the
// carried value for later tracks, and a non-number keeps it. In "carried", track 2 gets 170 from
// the first event and its own 0 resets the offset of track 3. In "no cross-fade element", track 2
// has no element and gets 0, and the 170 waits for track 3.
TEST_F(ListOfflineRadioTest, CrossFadeStartsTheNextTrack) {
    const std::string first = event(
        "<AudioLength>180000</AudioLength><EndFadeDownLength>3000</"
        "EndFadeDownLength>"
        "<EndFadeDown>2000</EndFadeDown><CrossFade>5000</CrossFade>");
    struct Case {
        const char* what;
        std::string events;
        std::vector<double> offsets;
    };
    const Case cases[] = {
        {"carried",
         first + event("<CrossFade>0</CrossFade>") + event("<CrossFade>0</CrossFade>"),
         {0, 170, 0}},
        {"no cross-fade element", first + event("") + event("<CrossFade/>"), {0, 0, 170}},
        {"cross-fade without a number",
         first + event("<CrossFade>?</CrossFade>") + event("<CrossFade/>"),
         {0, 170, 170}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        playlist::ListOfflineRadio list = read(c.events);
        std::vector<double> offsets;
        for (const TrackInfo& t : list.items())
            offsets.push_back(t.start_offset);
        // Offsets are compared in track order, one per track read.
        EXPECT_EQ(offsets, c.offsets);
    }
}

// The stray Comment before the events yields no track. Track and StartTime are not read back
// (track_number -1, start_offset 0), and neither are the root's Name and version, so the header
// keeps its "new playlist" name. Only the AudioInfo children Title, Artist, Number and Comment
// become tags, under other keys. Tag names are case-sensitive, so the lower-case title is dropped
// and a Title outside AudioInfo is ignored.
TEST_F(ListOfflineRadioTest, ReadsTagsAndIgnoresWhatIsOnlyWritten) {
    playlist::ListOfflineRadio list = read("<Comment/>" +
                                               event("<FileName>C:\\m\\a.mp3</FileName><EntryType>Song</"
                                                     "EntryType><Track>7</Track>"
                                                     "<StartTime>99</StartTime><AudioInfo><Title>T</"
                                                     "Title><Artist>A</Artist><Number>N</Number>"
                                                     "<Comment>C</Comment><title>lower</title></AudioInfo>") +
                                               event("<Title>outside</Title>"),
                                           R"( version="3" Name="x")");
    ASSERT_EQ(list.items().size(), 2u);
    const TrackInfo& a = list.items()[0];
    EXPECT_EQ(a.path, u"C:\\m\\a.mp3");
    EXPECT_EQ(a.track_number, -1);
    EXPECT_EQ(a.start_offset, 0);
    EXPECT_EQ(a.tags, (TrackTags{{u"EntryType", u"Song"},
                                 {u"title", u"T"},
                                 {u"artist", u"A"},
                                 {u"MediaID", u"N"},
                                 {u"MediaComment", u"C"}}));
    EXPECT_TRUE(list.items()[1].tags.empty());
    EXPECT_EQ(list.header.Name, u"new playlist");
}

// The second StartTime is the first track's full 120 s duration (120 × 10,000,000 = 1200000000),
// not its 115 s clip end. The first CrossFade is that clip end in milliseconds (115000). EntryType
// is written only for tracks whose tags hold it.
TEST_F(ListOfflineRadioTest, WritesStartTimesInHundredNanoseconds) {
    playlist::ListOfflineRadio list = read("");
    list.items() = {track(u"/m/a.mp3", 120), track(u"/m/b.mp3", 60)};
    list.items()[0].clip_end = 115;
    const std::u16string path = u16(dir / "written.log");
    ASSERT_TRUE(list.save(path));
    expect_well_formed(path);
    EXPECT_EQ(texts_of(path, u"Log", u"LogEvent", u"StartTime"),
              (std::vector<std::u16string>{u"0", u"1200000000"}));
    EXPECT_EQ(texts_of(path, u"Log", u"LogEvent", u"CrossFade"),
              (std::vector<std::u16string>{u"115000", u"0"}));
    EXPECT_EQ(texts_of(path, u"Log", u"LogEvent", u"EntryType"),
              (std::vector<std::u16string>{u"<missing>", u"<missing>"}));
}

// Round trip through a path needing XML escaping (&, non-ASCII) and a tag holding markup.
// Fractional milliseconds such as 180.007 and 3.001 must survive within 1e-9, and a negative start
// offset must read back as well.
TEST_F(ListOfflineRadioTest, WrittenLogReadsBack) {
    playlist::ListOfflineRadio list = read("");
    TrackInfo a = track(u"/m/caf\u00E9 & a.mp3", 180.007,
                        {{u"EntryType", u"Song"},
                         {u"title", u"T"},
                         {u"artist", u"A"},
                         {u"MediaID", u"7"},
                         {u"MediaComment", u"<c>"},
                         {u"Status", u"not kept"}});
    a.clip_begin = 1.5;
    a.fade_in = 0.25;
    a.fade_out = 3.001;
    a.clip_end = 170.5;
    TrackInfo b = track(u"C:\\m\\b.wav", 4.007);
    b.start_offset = 165.25;
    b.clip_end = 4;
    TrackInfo c = track(u"/m/c.ogg", 10);
    c.start_offset = -1.5;
    list.items() = {a, b, c};
    const std::u16string path = u16(dir / "round.log");
    ASSERT_TRUE(list.save(path));
    expect_well_formed(path);

    playlist::ListOfflineRadio again(path);
    ASSERT_TRUE(again.is_loaded());
    ASSERT_EQ(again.items().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TrackInfo& w = list.items()[i];
        const TrackInfo& r = again.items()[i];
        EXPECT_EQ(r.path, w.path);
        EXPECT_NEAR(r.duration, w.duration, 1e-9);
        EXPECT_NEAR(r.clip_begin, w.clip_begin, 1e-9);
        EXPECT_NEAR(r.fade_in, w.fade_in, 1e-9);
        EXPECT_NEAR(r.fade_out, w.fade_out, 1e-9);
        EXPECT_NEAR(r.clip_end, w.clip_end, 1e-9);
        // Only the following tracks' start offsets are compared.
        if (i > 0) {
            EXPECT_NEAR(r.start_offset, w.start_offset, 1e-9);
        }
    }
    // The Status tag is not written, so it is not expected back.
    TrackTags kept = a.tags;
    kept.erase(u"Status");
    EXPECT_EQ(again.items()[0].tags, kept);
    // A track saved without tags reads back with the four AudioInfo keys present but empty, and
    // without EntryType.
    EXPECT_EQ(again.items()[1].tags,
              (TrackTags{{u"title", u""}, {u"artist", u""}, {u"MediaID", u""}, {u"MediaComment", u""}}));
}

// save returns false rather than creating the missing parent folder.
TEST_F(ListOfflineRadioTest, SaveIntoAMissingFolderFails) {
    playlist::ListOfflineRadio list = read(event(""));
    EXPECT_FALSE(list.save(u16(dir / "missing" / "radio.log")));
}

}  // namespace

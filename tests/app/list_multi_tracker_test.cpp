/*
 * Checks playlist::ListMultiTracker, which reads and writes a Log XML document whose version
 * attribute must be exactly "multitracker". Header fields come from the root's attributes, and
 * each event becomes a track whose millisecond values are read as seconds. A track's start offset
 * is measured from the running end of the events before it, using its StartTime or StartNext.
 * Saving writes the header back, with a start time in whole seconds, and repeated rounds of saving
 * and loading keep the millisecond values.
 */
#include "app/list_multi_tracker.h"

#include <gtest/gtest.h>

#include "playlist_test_util.h"

namespace {

using namespace playlist_test;

class ListMultiTrackerTest : public ::testing::Test {
  protected:
    // Wraps the events in a Log root that has the required version. Extra attributes are put
    // straight after it, so they must begin with a space.
    playlist::ListMultiTracker read(const std::string& events, const std::string& attributes = "") {
        return playlist::ListMultiTracker(
            write(dir, "log.mtr", "<Log version=\"multitracker\"" + attributes + ">" + events + "</Log>"));
    }

    const std::filesystem::path dir = test::make_temp_subdir("mtr");
};

TEST_F(ListMultiTrackerTest, AcceptsOnlyTheMultitrackerVersion) {
    // Both the root name and the version are case-sensitive, and text that is not XML is not
    // loaded. The format is "mtr" in every case.
    const std::pair<std::string, bool> cases[] = {
        {R"(<Log version="multitracker"/>)", true},
        {R"(<Log version="Multitracker"/>)", false},
        {R"(<Log/>)", false},
        {R"(<LOG version="multitracker"/>)", false},
        {"not xml", false},
    };
    for (const auto& [xml, loaded] : cases) {
        playlist::ListMultiTracker list(write(dir, "v.mtr", xml));
        EXPECT_EQ(list.is_loaded(), loaded) << xml;
        EXPECT_EQ(list.format(), u"mtr");
    }
}

TEST_F(ListMultiTrackerTest, HeaderComesFromTheAttributes) {
    // StartTime holds six space-separated numbers: year, month, day, hour, minute and second.
    playlist::ListMultiTracker list =
        read("", R"( HeaderID="42" Name="Morning show" StartTime="2006 03 07 09 05 30")");
    ASSERT_TRUE(list.is_loaded());
    EXPECT_TRUE(list.items().empty());
    EXPECT_EQ(list.header.HeaderID, u"42");
    EXPECT_EQ(list.header.Name, u"Morning show");
    const os::DateTime& t = list.header.StartTime;
    EXPECT_EQ((std::vector<int>{t.get_year(), t.get_month(), t.get_day(), t.get_hour(), t.get_minute(),
                                t.get_second()}),
              (std::vector<int>{2006, 3, 7, 9, 5, 30}));

    // Too few numbers leave the start as constructed; missing attributes leave
    // the defaults.
    playlist::ListMultiTracker partial = read("", R"( StartTime="2006 03 07")");
    EXPECT_EQ(partial.header.Name, u"new playlist");
    EXPECT_EQ(partial.header.HeaderID, u"-1");
    // With only three numbers the year stays as constructed, which here is the current year and
    // not 2006.
    EXPECT_NE(partial.header.StartTime.get_year(), 2006);
}

TEST_F(ListMultiTrackerTest, StartsFollowTheTimeLine) {
    struct Case {
        const char* what;
        std::string events;
        std::vector<double> offsets;
        std::vector<double> durations;
    };
    // Every case but two starts with this event: 60 s long from 0, so the running end is 60 s.
    const std::string first = event("<MediaLength>60000</MediaLength><StartTime>0</StartTime>");
    // With "neither", the second event has no start, so its offset is 0 and the running end stays
    // at 60. The third event starts at 61, which gives 1, and it has no MediaLength, which gives a
    // duration of -1. In "start next before zero", StartNext places the first event at 0 - 5 = -5,
    // its offset stays 0, and it ends at -3, so the second event at 0 gets 3. Empty numbers give
    // offset 0 and duration -1.
    const Case cases[] = {
        {"back to back",
         first + event("<MediaLength>30000</MediaLength><StartTime>60000</StartTime>"),
         {0, 0},
         {60, 30}},
        {"overlap",
         first + event("<MediaLength>30000</MediaLength><StartTime>55000</StartTime>"),
         {0, -5},
         {60, 30}},
        // StartNext places it 2 s before the end at 60 s; the next start is
        // then counted from 58 + 10.
        {"start next",
         first +
             event("<MediaLength>10000</MediaLength><StartTime>-1</"
                   "StartTime><StartNext>2000</StartNext>") +
             event("<MediaLength>1000</MediaLength><StartTime>70000</StartTime>"),
         {0, -2, 2},
         {60, 10, 1}},
        {"neither",
         first + event("<MediaLength>10000</MediaLength>") + event("<StartTime>61000</StartTime>"),
         {0, 0, 1},
         {60, 10, -1}},
        // A StartNext before the time line starts keeps the running end as the
        // offset.
        {"start next before zero",
         event("<MediaLength>2000</MediaLength><StartNext>5000</StartNext>") +
             event("<MediaLength>1000</MediaLength><StartTime>0</StartTime>"),
         {0, 3},
         {2, 1}},
        {"empty numbers", event("<MediaLength/><StartTime/><StartNext> </StartNext>"), {0}, {-1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        playlist::ListMultiTracker list = read(c.events);
        ASSERT_TRUE(list.is_loaded());
        std::vector<double> offsets, durations;
        for (const TrackInfo& t : list.items()) {
            offsets.push_back(t.start_offset);
            durations.push_back(t.duration);
        }
        ASSERT_EQ(offsets.size(), c.offsets.size());
        for (size_t i = 0; i < offsets.size(); ++i) {
            EXPECT_NEAR(offsets[i], c.offsets[i], 1e-9) << i;
            EXPECT_NEAR(durations[i], c.durations[i], 1e-9) << i;
        }
    }
}

TEST_F(ListMultiTrackerTest, ReadsTextsTimesAndTrackNumbers) {
    // The Other element is not an event and is skipped. Millisecond values become seconds, so
    // ClipBeg 1500 becomes 1.5. MediaTitle and MediaArtist become "title" and "artist", and an
    // empty artist still gives a tag. The other texts keep their element names as tag keys.
    playlist::ListMultiTracker list =
        read("<Other/>" +
             event("<MediaLocation>C:\\m\\a.mp3</MediaLocation><ClipBeg>1500</"
                   "ClipBeg><FadeIn>250</FadeIn>"
                   "<FadeOut>3000</FadeOut><ClipEnd>170000</"
                   "ClipEnd><MediaTitle>T</MediaTitle><MediaArtist/>"
                   "<MediaID>id</MediaID><MediaType>song</"
                   "MediaType><DetailRefID>d</DetailRefID>"
                   "<MediaComment>c</MediaComment><Status>s</Status><Override>o</"
                   "Override><RelaxEarly>e</RelaxEarly>"
                   "<RelaxLate>l</RelaxLate><Track>7</Track>") +
             event("<Track>x</Track>") + event(""));
    ASSERT_EQ(list.items().size(), 3u);
    const TrackInfo& a = list.items()[0];
    EXPECT_EQ(a.path, u"C:\\m\\a.mp3");
    EXPECT_DOUBLE_EQ(a.clip_begin, 1.5);
    EXPECT_DOUBLE_EQ(a.fade_in, 0.25);
    EXPECT_DOUBLE_EQ(a.fade_out, 3);
    EXPECT_DOUBLE_EQ(a.clip_end, 170);
    EXPECT_EQ(a.track_number, 7);
    EXPECT_EQ(a.tags, (TrackTags{{u"title", u"T"},
                                 {u"artist", u""},
                                 {u"MediaID", u"id"},
                                 {u"MediaType", u"song"},
                                 {u"DetailRefID", u"d"},
                                 {u"MediaComment", u"c"},
                                 {u"Status", u"s"},
                                 {u"Override", u"o"},
                                 {u"RelaxEarly", u"e"},
                                 {u"RelaxLate", u"l"}}));
    // A Track that is not a number reads as 0, and a missing Track reads as -1. An event with no
    // texts has no tags.
    EXPECT_EQ(list.items()[1].track_number, 0);
    EXPECT_EQ(list.items()[2].track_number, -1);
    EXPECT_TRUE(list.items()[2].tags.empty());
}

TEST_F(ListMultiTrackerTest, WritesTheTimeLineAndReadsItBack) {
    // Starts from an empty but loaded log, then sets the header and tracks.
    playlist::ListMultiTracker list = read("");
    list.header.Name = u"Show & \"tell\"";
    list.header.HeaderID = u"7";
    list.header.StartTime.set_date(2006, 3, 7);
    list.header.StartTime.set_time(9, 5, 30);
    list.items() = {track(u"/m/a.mp3", 10, {{u"title", u"A"}}), track(u"/m/caf\u00E9.mp3", 20)};
    list.items()[1].track_number = 2;
    const std::u16string path = u16(dir / "written.mtr");
    ASSERT_TRUE(list.save(path));
    expect_well_formed(path);
    // The first track is 10 s long, so the second is written starting at 10000 ms, with StartNext
    // 0 for both. The missing title is written empty, and the unset track number as -1.
    EXPECT_EQ(texts_of(path, u"Log", u"LogEvent", u"StartTime"),
              (std::vector<std::u16string>{u"0", u"10000"}));
    EXPECT_EQ(texts_of(path, u"Log", u"LogEvent", u"StartNext"), (std::vector<std::u16string>{u"0", u"0"}));
    EXPECT_EQ(texts_of(path, u"Log", u"LogEvent", u"MediaTitle"), (std::vector<std::u16string>{u"A", u""}));
    EXPECT_EQ(texts_of(path, u"Log", u"LogEvent", u"Track"), (std::vector<std::u16string>{u"-1", u"2"}));
    std::u16string start;
    EXPECT_TRUE(XmlNode::load_file(path).get_child(u"Log").get_attribute(u"StartTime", start));
    // Each field of the start time is written with two digits, except the year.
    EXPECT_EQ(start, u"2006 03 07 09 05 30");

    playlist::ListMultiTracker again(path);
    ASSERT_TRUE(again.is_loaded());
    EXPECT_EQ(again.header.Name, list.header.Name);
    EXPECT_EQ(again.header.HeaderID, u"7");
    std::string written_start, read_start;  // the file keeps whole seconds
    ASSERT_TRUE(list.header.StartTime.format(written_start) && again.header.StartTime.format(read_start));
    EXPECT_EQ(read_start, written_start);
    ASSERT_EQ(again.items().size(), 2u);
    EXPECT_EQ(again.items()[1].path, u"/m/caf\u00E9.mp3");
    // Both offsets come back as 0, because the tracks were written back to back.
    EXPECT_EQ(again.items()[0].start_offset, 0);
    EXPECT_EQ(again.items()[1].start_offset, 0);
    EXPECT_EQ(again.items()[1].duration, 20);
    EXPECT_EQ(again.items()[1].track_number, 2);
    // A missing tag is written empty and comes back as an empty tag.
    EXPECT_EQ(get_track_tag(again.items()[1].tags, u"title", u"none"), u"");
}

TEST_F(ListMultiTrackerTest, MillisecondsSurviveEverySave) {
    // These milliseconds are not whole seconds. Three rounds of saving and loading must keep them
    // exact, and the values missing from the second event are written as 0.
    playlist::ListMultiTracker list =
        read(event("<MediaLength>4007</MediaLength><ClipBeg>1</ClipBeg><FadeIn>999</"
                   "FadeIn><StartTime>0</StartTime>") +
             event("<MediaLength>-1000</MediaLength><StartTime>2003</StartTime>"));
    const std::u16string path = u16(dir / "again.mtr");
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(list.save(path));
        list = playlist::ListMultiTracker(path);
    }
    EXPECT_EQ(texts_of(path, u"Log", u"LogEvent", u"MediaLength"),
              (std::vector<std::u16string>{u"4007", u"-1000"}));
    EXPECT_EQ(texts_of(path, u"Log", u"LogEvent", u"ClipBeg"), (std::vector<std::u16string>{u"1", u"0"}));
    EXPECT_EQ(texts_of(path, u"Log", u"LogEvent", u"FadeIn"), (std::vector<std::u16string>{u"999", u"0"}));
    EXPECT_EQ(texts_of(path, u"Log", u"LogEvent", u"StartTime"),
              (std::vector<std::u16string>{u"0", u"2003"}));
    // A MediaLength of -1000 reads back as a duration of -1, yet it is written again as -1000.
    EXPECT_EQ(list.items()[1].duration, -1.0);
}

TEST_F(ListMultiTrackerTest, SaveIntoAMissingFolderFails) {
    playlist::ListMultiTracker list = read(event(""));
    // Saving into a folder that does not exist returns false.
    EXPECT_FALSE(list.save(u16(dir / "missing" / "log.mtr")));
}

}  // namespace

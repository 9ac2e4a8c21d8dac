/*
 * Checks that a default TrackInfo has an empty path, -1 for its unknown duration and track number,
 * zero offsets, clips and fades, and no tags, and that a copied TrackInfo owns its tag map, whose
 * keys get_track_tag matches only in their exact case.
 */
#include "app/track_info.h"

#include <gtest/gtest.h>

TEST(TrackInfo, DefaultsMeanUnknownAndNothing) {
    const TrackInfo track;
    EXPECT_EQ(track.path, u"");
    EXPECT_EQ(track.duration, -1.0);
    EXPECT_EQ(track.track_number, -1);
    EXPECT_EQ(track.start_offset, 0.0);
    EXPECT_EQ(track.clip_begin, 0.0);
    EXPECT_EQ(track.fade_in, 0.0);
    EXPECT_EQ(track.clip_end, 0.0);
    EXPECT_EQ(track.fade_out, 0.0);
    EXPECT_TRUE(track.tags.empty());
}

TEST(TrackInfo, CopyOwnsItsTagsAndTagKeysKeepTheirCase) {
    TrackInfo track;
    track.path = u"/music/a.mp3";
    track.duration = 12.5;
    track.tags[u"title"] = u"Song";
    // The copy's changed title and added artist must leave the original with its one title tag,
    // which the size and the lookups below check.
    TrackInfo copy = track;
    copy.tags[u"title"] = u"Other";
    copy.tags[u"artist"] = u"Band";
    EXPECT_EQ(track.tags.size(), 1u);
    EXPECT_EQ(get_track_tag(track.tags, u"title", u"-"), u"Song");
    EXPECT_EQ(get_track_tag(copy.tags, u"title", u"-"), u"Other");
    EXPECT_EQ(copy.path, track.path);
    EXPECT_EQ(copy.duration, 12.5);

    // The play queue asks for "Title"; a list that stored "title" gives the fallback.
    EXPECT_EQ(get_track_tag(track.tags, u"Title", u"fallback"), u"fallback");
}

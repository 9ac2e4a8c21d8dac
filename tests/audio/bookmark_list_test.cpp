/*
 * Tests BookmarkList, which keeps its items sorted by position and, separately, a play order of
 * the played ones in the order they were marked. The tests cover adding with or without play,
 * add_and_play splitting a played range, splicing in another list, durations up to the next
 * bookmark or the file length, fatal bad indexes, and writing and reading XML files, including
 * damaged or foreign ones. The helpers build lists only through add() and read positions and play
 * order back, and expect_consistent checks the order fields after every case.
 */
#include "audio/bookmark_list.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "base/utf.h"
#include "support/test_support.h"

namespace {

// A list built by add(): each entry is (position, played), added in the given
// order, so played ones join the play order in that order.
BookmarkList make(const std::vector<std::pair<int, bool>>& marks) {
    BookmarkList list;
    // Every add goes through the list's own sorting and reuse of positions, so each case gives its
    // input in the order added, not in its final layout.
    for (auto [position, play] : marks)
        list.add(position, u"Bookmark", play);
    return list;
}

std::vector<int> positions(const BookmarkList& list) {
    std::vector<int> out;
    for (int i = 0; i < list.size(); ++i)
        out.push_back(list.item(i).position);
    return out;
}

// Play-order positions, which can differ from positions() in both order and count.
std::vector<int> played_positions(const BookmarkList& list) {
    std::vector<int> out;
    for (int k = 0; k < list.played_count(); ++k)
        out.push_back(list.played_item(k).position);
    return out;
}

// Every item's order is -1 exactly when no play-order entry names it.
void expect_consistent(const BookmarkList& list) {
    int unplayed = 0;
    for (int i = 0; i < list.size(); ++i)
        unplayed += list.item(i).order == -1;
    // The totals must agree: each item is either marked -1 or accounted for by one play-order
    // entry.
    EXPECT_EQ(unplayed + list.played_count(), list.size());
    for (int k = 0; k < list.played_count(); ++k)
        EXPECT_NE(list.played_item(k).order, -1);
}

// A path in the test temp directory, as the UTF-16 string that the list's file methods take.
std::u16string path_of(const std::string& name) {
    return liba::from_utf8((test::temp_dir() / name).string());
}

TEST(BookmarkList, AddKeepsPositionOrderAndPlayOrder) {
    const struct {
        const char* what;
        std::vector<std::pair<int, bool>> marks;
        std::vector<int> positions, played;
    } cases[] = {
        {"sorted by position, played in the order added",
         {{3000, true}, {0, false}, {1000, true}, {2000, false}},
         {0, 1000, 2000, 3000},
         {3000, 1000}},
        {"an existing position is reused and stays unplayed", {{500, false}, {500, true}}, {500}, {}},
        {"an existing played position stays played once", {{500, true}, {500, true}}, {500}, {500}},
        {"a negative position is the start", {{-20, true}}, {0}, {0}},
    };
    // Re-adding a position returns the existing item and never changes its play state or adds a
    // second play-order entry; -20 is clamped to 0.
    for (const auto& c : cases) {
        const BookmarkList list = make(c.marks);
        EXPECT_EQ(positions(list), c.positions) << c.what;
        EXPECT_EQ(played_positions(list), c.played) << c.what;
        expect_consistent(list);
    }
    // The reused bookmark keeps its name and index.
    BookmarkList list;
    list.add(10, u"First", false);
    list.add(20, u"Second", false);
    // The add at 10 returns index 0 and drops both its name and its request to play.
    EXPECT_EQ(list.add(10, u"Other", true), 0);
    EXPECT_EQ(list.item(0).name, u"First");
    EXPECT_EQ(list.played_count(), 0);
}

TEST(BookmarkList, AddAndPlaySplitsThePlayedRangeItFallsIn) {
    const struct {
        const char* what;
        std::vector<std::pair<int, bool>> marks;
        int at;
        std::vector<int> positions, played;
    } cases[] = {
        {"inside a played range", {{0, true}, {1000, false}}, 400, {0, 400, 1000}, {0, 400}},
        {"inside the last range", {{0, true}, {1000, true}}, 3000, {0, 1000, 3000}, {0, 1000, 3000}},
        {"right after its range in play order",
         {{2000, true}, {0, true}, {4000, true}},
         500,
         {0, 500, 2000, 4000},
         {2000, 0, 500, 4000}},
        {"before the first bookmark", {{100, true}}, 50, {50, 100}, {100}},
        {"behind an unplayed bookmark", {{0, true}, {1000, false}}, 1500, {0, 1000, 1500}, {0}},
        {"at a played bookmark", {{0, true}, {1000, true}}, 1000, {0, 1000}, {0, 1000}},
        {"into an empty list", {}, 700, {700}, {}},
    };
    for (const auto& c : cases) {
        BookmarkList list = make(c.marks);
        // The new bookmark is played only when the bookmark before it is played, and it then
        // enters the play order right after that one. Traced: with play order 2000, 0, 4000, a
        // mark at 500 follows 0, giving 2000, 0, 500, 4000; at 50 nothing precedes it and at 1500
        // the one before is unplayed, so both stay out of the play order.
        const int i = list.add_and_play(c.at, u"Bookmark");
        EXPECT_EQ(list.item(i).position, c.at) << c.what;
        EXPECT_EQ(positions(list), c.positions) << c.what;
        EXPECT_EQ(played_positions(list), c.played) << c.what;
        expect_consistent(list);
    }
    // The split range: 0..1000 became 0..400 then 400..1000.
    BookmarkList list = make({{0, true}, {1000, false}});
    list.add_and_play(400, u"Bookmark");
    // played_duration takes a play-order index: 0 now runs to 400 and the new 400 runs to 1000,
    // giving 400 and 600.
    EXPECT_EQ(list.played_duration(0, 5000), 400);
    EXPECT_EQ(list.played_duration(1, 5000), 600);
}

TEST(BookmarkList, SpliceShiftsTheTailAndInsertsTheOtherList) {
    BookmarkList list = make({{0, true}, {500, true}});
    list.splice(300, 1000, make({{10, false}, {20, false}}));
    // Items past 300 move by 1000, so 500 becomes 1500, and the other list's bookmarks land at 300
    // plus their own positions, 310 and 320; the play order keeps 0 and the shifted 1500.
    EXPECT_EQ(positions(list), (std::vector<int>{0, 310, 320, 1500}));
    EXPECT_EQ(played_positions(list), (std::vector<int>{0, 1500}));
    expect_consistent(list);

    // Bookmarks exactly at the position stay before the inserted ones; a played
    // bookmark of the other list comes in unplayed (and so is still saved); one
    // past the end of the recording comes in at its end; positions saturate
    // instead of wrapping.
    BookmarkList edge = make({{300, true}, {INT_MAX - 5, false}});
    edge.splice(300, 100, make({{0, true}, {150, false}}));
    // Traced: the other list's 0 lands at 300 after the existing 300, its 150 lies past the
    // 100-long insert and becomes 300 + 100 = 400, and INT_MAX - 5 moved by 100 stops at INT_MAX.
    EXPECT_EQ(positions(edge), (std::vector<int>{300, 300, 400, INT_MAX}));
    EXPECT_EQ(edge.item(0).order, 0);
    EXPECT_EQ(edge.item(1).order, -1);
    expect_consistent(edge);
    ASSERT_TRUE(edge.save(path_of("splice.bm")));
    EXPECT_EQ(BookmarkList(path_of("splice.bm")).size(), 4);
}

TEST(BookmarkList, DurationsAndNextPlayed) {
    const BookmarkList list = make({{0, true}, {1000, false}, {4000, true}, {9000, false}});
    const struct {
        int i, total, expected;
    } cases[] = {
        {0, 5000, 1000}, {1, 5000, 3000}, {2, 5000, 1000},  // runs to the length, not to the bookmark past it
        {3, 5000, 0},                                       // lies past the end: nothing of the file
        {3, 9500, 500},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list.duration(c.i, c.total), c.expected) << c.i << " of " << c.total;
    EXPECT_EQ(list.played_duration(1, 5000), 1000);
    // The index is in play order: from -1 it gives 0, and after the last of the two played items
    // it gives 2, the played count; an empty list gives 0.
    EXPECT_EQ(next_played_bookmark(list, -1), 0);
    EXPECT_EQ(next_played_bookmark(list, 0), 1);
    EXPECT_EQ(next_played_bookmark(list, 1), 2);
    EXPECT_EQ(next_played_bookmark(BookmarkList(), -1), 0);
}

TEST(BookmarkList, InvalidIndexEndsTheProcess) {
    const BookmarkList list = make({{0, true}});
    // Each call runs in a child process, which must exit with kFatalExitCode and print a message
    // naming the method.
    EXPECT_EXIT((void)list.item(1), testing::ExitedWithCode(liba::kFatalExitCode), "BookmarkList::item");
    EXPECT_EXIT((void)list.played_item(-1), testing::ExitedWithCode(liba::kFatalExitCode),
                "BookmarkList::played_item");
    EXPECT_EXIT((void)list.duration(2, 10), testing::ExitedWithCode(liba::kFatalExitCode),
                "BookmarkList::duration");
}

TEST(BookmarkList, SaveAndReadBackKeepEverything) {
    ASSERT_TRUE(test::has_tool("xmllint"));
    BookmarkList list;
    list.add(3000, u"Chorus <2> & \"end\"", true);
    list.add(0, u"Start", false);
    list.add(1000, u"Stróf\u00e9 \u4e2d", true);
    list.add(2000, u"", false);
    // The second add at 1000 is dropped, so four items are saved and the name "ignored" is not
    // written.
    list.add(1000, u"ignored", false);
    const std::u16string path = path_of("rec1.wav.bm");
    ASSERT_TRUE(list.save(path));
    // xmllint must accept the file, so the markup characters, the quotes and the non-ASCII names
    // have to be written escaped and encoded.
    auto lint = test::run({"xmllint", "--noout", liba::to_utf8(path)});
    EXPECT_EQ(lint.exit_code, 0) << lint.err;

    const BookmarkList read(path);
    ASSERT_EQ(read.size(), list.size());
    for (int i = 0; i < list.size(); ++i) {
        EXPECT_EQ(read.item(i).name, list.item(i).name);
        EXPECT_EQ(read.item(i).position, list.item(i).position);
        // Only whether an item is played is compared, not its order value.
        EXPECT_EQ(read.item(i).order == -1, list.item(i).order == -1);
    }
    EXPECT_EQ(played_positions(read), (std::vector<int>{3000, 1000}));
    EXPECT_EQ(BookmarkList(read).size(), 4);  // copies

    // An empty list written and read back is empty; assigning one empties a list.
    BookmarkList emptied = read;
    emptied = BookmarkList();
    EXPECT_EQ(emptied.size(), 0);
    EXPECT_EQ(emptied.played_count(), 0);
    ASSERT_TRUE(emptied.save(path));
    EXPECT_EQ(BookmarkList(path).size(), 0);

    // An unwritable place reports failure.
    EXPECT_FALSE(list.save(path_of("no-such-folder/x.bm")));
}

TEST(BookmarkList, ReadsWhatItCanOfFilesFromOutside) {
    const struct {
        const char* what;
        std::string text;
        std::vector<int> positions, played;
    } cases[] = {
        {"not XML", "<Bookmarks><Bookmark Position=\"1\"", {}, {}},
        {"empty file", "", {}, {}},
        {"another root", "<Marks><Bookmark Position=\"5\" Play=\"true\"/></Marks>", {}, {}},
        {"file order of the played ones is the play order",
         "<Bookmarks><Bookmark Name=\"b\" Position=\"3000\" Play=\"true\"/>"
         "<Bookmark Name=\"a\" Position=\"1000\" Play=\"TRUE\"/>"
         "<Bookmark Position=\"2000\" Play=\"false\"/></Bookmarks>",
         {1000, 2000, 3000},
         {3000, 1000}},
        {"unreadable attributes take their defaults; texts and comments are skipped",
         "<Bookmarks>\n  <!-- c --> text <Bookmark Position=\"abc\" Play=\"yes\"/>"
         "<Bookmark Position=\"12abc\" Play=\"1\"/><Bookmark/><![CDATA[x]]></Bookmarks>",
         {0, 0, 12},
         {12}},
        {"only bookmark elements count; negative and largest positions",
         "<Bookmarks><Other Position=\"5\" Play=\"true\"/><Bookmark Position=\"-40\" Play=\"true\"/>"
         "<Bookmark Position=\"2147483647\"/></Bookmarks>",
         {0, INT_MAX},
         {0}},
        {"a position outside int's range does not wrap",
         "<Bookmarks><Bookmark Position=\"2147483648\"/><Bookmark Position=\"4294967396\"/></Bookmarks>",
         {0, 0},
         {}},
        {"a doctype is not followed",
         "<!DOCTYPE Bookmarks [<!ENTITY x SYSTEM \"/etc/passwd\">]>"
         "<Bookmarks><Bookmark Name=\"&x;\" Position=\"7\"/></Bookmarks>",
         {7},
         {}},
    };
    for (const auto& c : cases) {
        const std::u16string path = path_of("outside.bm");
        test::write_file(liba::to_utf8(path), c.text);
        // Traced: Play values TRUE and 1 count as played and yes does not; 12abc reads as 12, abc
        // and a missing Position as 0, -40 as 0; a value beyond int's range reads as 0, and
        // 4294967396 is 2^32 + 100, which a wrap would have turned into 100.
        const BookmarkList list(path);
        EXPECT_EQ(positions(list), c.positions) << c.what;
        EXPECT_EQ(played_positions(list), c.played) << c.what;
        expect_consistent(list);
    }
    // A file that does not exist gives an empty list.
    EXPECT_EQ(BookmarkList(path_of("missing.bm")).size(), 0);
}

}  // namespace

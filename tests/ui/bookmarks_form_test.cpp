// The bookmarks form over a sox-made WAV (8000 Hz, mono, 16 bit: 16000 position units
// a second, 2.5 s long): the rows it opens with, the order the ticked rows give the
// play order, go, delete, rename, the buttons and check boxes, the range times, and
// its picture in the default skin.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/document_fixture.h"
#include "audio/bookmark_list.h"
#include "audio/chain_factory.h"
#include "skinner/default_skin_fixture.h"
#include "support/tagged_mp3.h"
#include "support/test_support.h"
#include "ui/bookmarks_form.h"

namespace {

using skinner::Point;

class BookmarksFormTest : public fw::FrameworkTest {
  protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        ASSERT_TRUE(test::has_tool("sox"));
        wav = (test::temp_dir() / "talk.wav").string();
        auto r = test::run({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", "-e", "signed", wav, "synth", "2.5",
                            "sine", "440"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        chain = audio::open_play_chain(liba::from_utf8(wav));
        ASSERT_TRUE(chain);
        ASSERT_EQ(chain->get_reader()->get_length(), 40000);
        use_screen({240, 320});
    }
    void TearDown() override {
        form.reset();
        skin.reset();
        chain.reset();
        FrameworkTest::TearDown();
    }

    void use_screen(Point screen, const char* file = "Tolvane.skin") {
        form.reset();
        skin.reset();
        open_screen(screen.x, screen.y);
        skin = std::make_unique<skinner::Properties>(fw::default_skin(file), screen);
        ASSERT_TRUE(skin->has_skin());
    }

    // Runs the form's exec over the list with the steps; returns what exec returned.
    // The name frame shows the path given, the WAV's own by default.
    int exec(BookmarkList& list, std::vector<std::function<void()>> steps, std::u16string path = {}) {
        form = std::make_unique<BookmarksForm>(nullptr, skin.get(), u"Bookmarks", chain->get_reader(),
                                               path.empty() ? liba::from_utf8(wav) : path);
        int go = -2;
        run_modal(*form, std::move(steps), [&] { go = form->exec(list); });
        return go;
    }

    // "name start end", with " +" when checked, one per row.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (const RangeMark& r : form->get_grid().get_rows())
            out.push_back(fw::narrow(r.name) + " " + fw::narrow(r.start_text) + " " + fw::narrow(r.end_text) +
                          (r.checked ? " +" : ""));
        return out;
    }
    void select(std::vector<int32_t> selected) {
        RangeGrid& grid = form->get_grid();
        grid.clear_selection();
        for (int32_t r : selected) grid.set_row_selected(r, true);
    }
    void click(const char16_t* button) {
        skinner::ControlButton& b = form->get_button(button);
        ASSERT_EQ(b.get_name(), button);
        tap(*form, b.get_position() + b.get_size() / 2);
    }
    Point cell_centre(int32_t column, int32_t row) {
        RangeGrid& grid = form->get_grid();
        const std::vector<int32_t>& x = grid.get_column_offsets();
        const int32_t h = grid.get_item_height();
        return grid.get_painter().get_position() +
               Point{(x[size_t(column)] + x[size_t(column) + 1]) / 2, row * h + h / 2};
    }
    // The enabled state of up, down, delete, edit and go, as "UDXEG" with "-" for off.
    std::string enabled() {
        std::string out;
        const char* letters = "UDXEG";
        int i = 0;
        for (const char16_t* name : {u"btnUp", u"btnDown", u"btnDelete", u"btnEdit", u"btnGo"})
            out += form->get_button(name).is_enabled() ? letters[i++] : (++i, '-');
        return out;
    }

    std::string wav;
    std::unique_ptr<audio::PlayChain> chain;
    std::unique_ptr<skinner::Properties> skin;
    std::unique_ptr<BookmarksForm> form;
};

// Start (0), A (8000), B (16000), C (24000); the listed ones played in that order.
BookmarkList four_bookmarks(std::vector<int> played = {}) {
    BookmarkList list;
    for (auto [at, name] : {std::pair{8000, u"A"}, {16000, u"B"}, {24000, u"C"}}) (void)list.add(at, name, false);
    (void)list.add(0, u"Start", false);
    for (int i : played) list.add_to_play_order(i);
    return list;
}

// Minutes, seconds and hundredths below the hour; from an hour on, the hours
// marked "h", then minutes and seconds.
TEST(RangeTime, MinutesSecondsAndHundredthsBelowTheHourThenHoursMinutesAndSeconds) {
    struct Case {
        double seconds;
        const char16_t* text;
    };
    for (const Case& c : {Case{0, u"00:00:00"}, Case{2.5, u"00:02:50"}, Case{59.999, u"00:59:99"},
                          Case{61.25, u"01:01:25"}, Case{3599.99, u"59:59:99"}, Case{3600, u"1h00:00"},
                          Case{3725.5, u"1h02:05"}, Case{36001.75, u"10h00:01"}, Case{-3, u"00:00:00"},
                          Case{std::numeric_limits<double>::quiet_NaN(), u"00:00:00"},
                          Case{1e300, u"277777777h46:40"}})
        EXPECT_EQ(format_range_time(c.seconds), c.text) << c.seconds;
}

TEST_F(BookmarksFormTest, AFileWithoutBookmarksOpensWithOneUncheckedStartRow) {
    BookmarkList list;
    std::vector<std::string> seen;
    std::string buttons;
    int go = exec(list, {[&] {
                      seen = rows();
                      buttons = enabled();
                      EXPECT_EQ(form->get_name_frame().get_text(), liba::from_utf8(wav));
                  }});
    EXPECT_EQ(seen, (std::vector<std::string>{"Start 00:00:00 00:02:50"}));
    EXPECT_EQ(buttons, "-----");
    EXPECT_EQ(go, -1);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.item(0).name, u"Start");
    EXPECT_EQ(list.item(0).position, 0);
    EXPECT_EQ(list.played_count(), 0);
}

TEST_F(BookmarksFormTest, TickedRowsInRowOrderBecomeThePlayOrder) {
    // Played C then A; Start (unplayed, not inside a played range) is added.
    BookmarkList list = four_bookmarks({3, 1});
    std::vector<std::string> before, after;
    int go = exec(list, {[&] { before = rows(); },
                         [&] { select({1}); },
                         [&] { click(u"btnUp"); },
                         [&] {
                             after = rows();
                             EXPECT_EQ(form->get_grid().get_selected_rows(), (std::set<int32_t>{0}));
                         },
                         [&] { click(u"btnOk"); }});
    EXPECT_EQ(before, (std::vector<std::string>{"C 00:01:50 00:02:50 +", "A 00:00:50 00:01:00 +",
                                                "Start 00:00:00 00:00:50", "B 00:01:00 00:01:50"}));
    EXPECT_EQ(after[0], "A 00:00:50 00:01:00 +");
    EXPECT_EQ(after[1], "C 00:01:50 00:02:50 +");
    EXPECT_EQ(go, -1);

    // The saved file holds A before C in the play order.
    const std::string bm = wav + ".bm";
    ASSERT_TRUE(list.save(liba::from_utf8(bm)));
    auto lint = test::run({"xmllint", "--noout", bm});
    EXPECT_EQ(lint.exit_code, 0) << lint.err;
    BookmarkList read(liba::from_utf8(bm));
    ASSERT_EQ(read.size(), 4);
    ASSERT_EQ(read.played_count(), 2);
    EXPECT_EQ(read.played_item(0).name, u"A");
    EXPECT_EQ(read.played_item(1).name, u"C");
}

TEST_F(BookmarksFormTest, GoReturnsTheStartOfTheSelectedRange) {
    BookmarkList list = four_bookmarks();
    int go = exec(list, {[&] { select({2}); }, [&] { click(u"btnGo"); }});
    EXPECT_EQ(go, 16000);
    EXPECT_EQ(list.size(), 4);  // the list is rebuilt whichever way the form closed
}

TEST_F(BookmarksFormTest, DeletingARowMergesItsRangeIntoTheOneBeforeItByPosition) {
    struct Case {
        const char* what;
        std::vector<int> played;
        std::vector<int32_t> selected;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"a middle row", {}, {1}, {"Start 00:00:00 00:01:00", "B 00:01:00 00:01:50", "C 00:01:50 00:02:50"}},
        {"the smallest start", {}, {0}, {"A 00:00:50 00:01:00", "B 00:01:00 00:01:50", "C 00:01:50 00:02:50"}},
        // B is played, so it stands first; A, the range before it, stands later.
        {"a preceding range later in the grid",
         {2},
         {0},
         {"Start 00:00:00 00:00:50", "A 00:00:50 00:01:50", "C 00:01:50 00:02:50"}},
        {"two neighbours", {}, {1, 2}, {"Start 00:00:00 00:01:50", "C 00:01:50 00:02:50"}},
        {"two apart", {}, {1, 3}, {"Start 00:00:00 00:01:00", "B 00:01:00 00:02:50"}},
        {"every row", {}, {0, 1, 2, 3}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BookmarkList list = four_bookmarks(c.played);
        std::vector<std::string> seen;
        std::string buttons;
        exec(list, {[&] { select(c.selected); },
                    [&] { click(u"btnDelete"); },
                    [&] {
                        seen = rows();
                        buttons = enabled();
                        EXPECT_TRUE(form->get_grid().get_selected_rows().empty());
                    }});
        EXPECT_EQ(seen, c.rows);
        EXPECT_EQ(buttons, "-----");
        EXPECT_EQ(list.size(), int(c.rows.size()));
    }
}

TEST_F(BookmarksFormTest, TheButtonsFollowTheSelection) {
    struct Case {
        std::vector<int32_t> selected;
        const char* buttons;
    };
    const Case cases[] = {
        {{}, "-----"}, {{0}, "-DXEG"}, {{1}, "UDXEG"}, {{3}, "U-XEG"}, {{1, 2}, "--X--"},
    };
    BookmarkList list = four_bookmarks();
    std::vector<std::string> seen;
    std::vector<std::function<void()>> steps;
    for (const Case& c : cases) {
        steps.push_back([&] { select(c.selected); });
        steps.push_back([&] { seen.push_back(enabled()); });
    }
    exec(list, steps);
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(seen[i], cases[i].buttons) << i;

    // A single row is both the first and the last.
    BookmarkList single;
    std::string alone;
    exec(single, {[&] { select({0}); }, [&] { alone = enabled(); }});
    EXPECT_EQ(alone, "--XEG");
}

TEST_F(BookmarksFormTest, OnlyATapOnTheCheckColumnTogglesTheCheck) {
    BookmarkList list = four_bookmarks();
    std::vector<bool> checks;
    auto checked = [&] { checks.push_back(form->get_grid().get_rows()[1].checked); };
    exec(list, {[&] { tap(*form, cell_centre(1, 1)); },
                [&] { tap(*form, cell_centre(2, 1)); },
                [&] { tap(*form, cell_centre(3, 1)); },
                checked,
                [&] { tap(*form, cell_centre(0, 1)); },
                checked,
                [&] { tap(*form, cell_centre(0, 1)); },
                checked,
                [&] { tap(*form, cell_centre(0, 1)); }});
    EXPECT_EQ(checks, (std::vector<bool>{false, true, false}));
    ASSERT_EQ(list.played_count(), 1);
    EXPECT_EQ(list.played_item(0).name, u"A");
}

TEST_F(BookmarksFormTest, RenamingEditsTheNameInPlaceAndTheFileKeepsIt) {
    BookmarkList list = four_bookmarks();
    std::u16string selected_text;
    exec(list, {[&] { select({2}); },
                [&] { click(u"btnEdit"); },
                [&] {
                    skinner::ControlEditSkinned& editor = form->get_grid().get_inplace_editor();
                    EXPECT_TRUE(editor.get_own_visible());
                    EXPECT_EQ(form->get_grid().get_edit_row(), 2);
                    EXPECT_EQ(form->get_grid().get_edit_column(), 1);
                    EXPECT_EQ(editor.get_text(), u"B");
                    // The whole name is selected: what is typed replaces it.
                    editor.on_text(u"<Verse & \"2\">");
                    type(platform::VK_RETURN);
                },
                [&] { EXPECT_EQ(form->get_grid().get_rows()[2].name, u"<Verse & \"2\">"); }});
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list.item(2).name, u"<Verse & \"2\">");

    // The bookmark file escapes the name: xmllint accepts it and it reads back whole.
    const std::string bm = wav + ".bm";
    ASSERT_TRUE(list.save(liba::from_utf8(bm)));
    auto lint = test::run({"xmllint", "--noout", bm});
    EXPECT_EQ(lint.exit_code, 0) << lint.err;
    EXPECT_EQ(BookmarkList(liba::from_utf8(bm)).item(2).name, u"<Verse & \"2\">");
}

// Over an MP3 file whose picture tag is much of the file, the range bar shows the
// audio's time as the rows' times do: a bookmark at the middle of the audio splits
// the bar in halves.
TEST_F(BookmarksFormTest, TheRangeBarOfATaggedMp3ShowsTheRowsTimes) {
    for (const char* tool : {"lame", "ffmpeg"}) ASSERT_TRUE(test::has_tool(tool)) << tool;
    const std::filesystem::path file = test::temp_dir() / "tagged_ranges.mp3";
    ASSERT_TRUE(test::make_tagged_mp3(file, test::TaggedMp3::lame, 10.0));
    chain = audio::open_play_chain(liba::from_utf8(file.string()));
    ASSERT_TRUE(chain);
    audio::FileReader& reader = *chain->get_reader();
    BookmarkList list;
    (void)list.add(reader.time_to_position(reader.get_duration() / 2), u"Half", false);
    // The first and last x of the selected range's colour along the bar's middle line.
    struct Span {
        int32_t first = -1, last = -1;
    };
    const auto span = [&] {
        const ControlRange& bar = form->get_range_view();
        const int32_t y = bar.get_position().y + bar.get_size().y / 2;
        const platform::Colour range = pixel(*form, {form->get_grid().get_selected_rows().count(0) != 0
                                                         ? bar.get_position().x + 1
                                                         : bar.get_position().x + bar.get_size().x - 2,
                                                     y});
        Span s;
        for (int32_t x = bar.get_position().x; x < bar.get_position().x + bar.get_size().x; ++x) {
            if (pixel(*form, {x, y}) != range) continue;
            if (s.first < 0) s.first = x;
            s.last = x;
        }
        return s;
    };
    Span start, half;
    exec(list, {[&] { select({0}); }, [&] { start = span(); }, [&] { select({1}); }, [&] { half = span(); }},
         liba::from_utf8(file.string()));
    ASSERT_EQ(form->get_grid().get_rows()[1].name, u"Half");
    const ControlRange& bar = form->get_range_view();
    const int32_t left = bar.get_position().x, middle = left + bar.get_size().x / 2,
                  right = left + bar.get_size().x - 1;
    EXPECT_EQ(start.first, left);
    EXPECT_NEAR(start.last, middle, 2);
    EXPECT_NEAR(half.first, middle, 2);
    EXPECT_EQ(half.last, right);
    chain.reset();
    std::filesystem::remove(file);
}

// Lectures run past the hour: over a WAV file ten hours long, the hours lead the
// times from an hour on, and each time fits its column whole in every layout.
TEST_F(BookmarksFormTest, TimesPastTheHourShowTheHoursAndFitTheirColumns) {
    const std::filesystem::path file = test::temp_dir() / "lecture.wav";
    const uint32_t rate = 8000, bytes = (10 * 3600 + 1) * rate;  // 8-bit mono: a byte a sample
    test::write_pcm_wav(file, 1, 8, int(rate), {});
    {
        // The sizes of the ten hours, whose bytes stay a hole in the file.
        std::fstream header(file, std::ios::in | std::ios::out | std::ios::binary);
        const uint32_t riff = 36 + bytes;
        header.seekp(4);
        header.write(reinterpret_cast<const char*>(&riff), 4);
        header.seekp(40);
        header.write(reinterpret_cast<const char*>(&bytes), 4);
    }
    std::filesystem::resize_file(file, 44 + uint64_t(bytes));
    chain = audio::open_play_chain(liba::from_utf8(file.string()));
    ASSERT_TRUE(chain);
    for (Point screen : {Point{240, 320}, Point{320, 240}, Point{480, 640}}) {
        SCOPED_TRACE(testing::Message() << screen.x << " x " << screen.y);
        use_screen(screen, screen.x > screen.y ? "TolvaneLandscape.skin" : "Tolvane.skin");
        platform::set_test_font(0);  // the real face, as users see it
        BookmarkList list;
        (void)list.add(int(3599.5 * rate), u"Talk", false);
        (void)list.add(int(3725.5 * rate), u"Questions", false);
        std::vector<std::string> seen;
        std::vector<std::string> cut;
        exec(list, {[&] {
                 seen = rows();
                 const RangeGrid& grid = form->get_grid();
                 const std::vector<int32_t>& x = grid.get_column_offsets();
                 const skinner::Font& font = grid.get_item_look(false, false).font;
                 const int32_t room = grid.get_border_min().x + grid.get_border_max().x;
                 for (const RangeMark& r : grid.get_rows())
                     for (auto [column, text] : {std::pair{2, &r.start_text}, {3, &r.end_text}})
                         if (font.measure_text(*text).x > x[size_t(column) + 1] - x[size_t(column)] - room)
                             cut.push_back(fw::narrow(*text));
             }},
             liba::from_utf8(file.string()));
        EXPECT_EQ(seen, (std::vector<std::string>{"Start 00:00:00 59:59:50", "Talk 59:59:50 1h02:05",
                                                  "Questions 1h02:05 10h00:01"}));
        EXPECT_EQ(cut, std::vector<std::string>{});
    }
    chain.reset();
    std::filesystem::remove(file);
}

TEST_F(BookmarksFormTest, TheFormMatchesItsReviewedPictures) {
    for (Point screen : {Point{240, 320}, Point{480, 640}, Point{320, 240}}) {
        const char* file = screen.x > screen.y ? "TolvaneLandscape.skin" : "Tolvane.skin";
        use_screen(screen, file);
        platform::set_test_font(0);  // the real face, as users see it
        BookmarkList list = four_bookmarks({2});
        const std::string name =
            "bookmarks_form_" + std::to_string(screen.x) + "x" + std::to_string(screen.y) + ".png";
        exec(list, {[&] { select({1}); }, [&] { expect_screen_matches(name); }},
             u"/home/user/Documents/Recording 7.wav");
        EXPECT_TRUE(platform::modal_history().empty());  // no picture failed
    }
}

}  // namespace

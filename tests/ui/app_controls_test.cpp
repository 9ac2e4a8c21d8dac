// The application's display controls on a flat-colour skin: the draw order of the bar
// with a second scale in its four orientations, the bookmark marks of the position
// bar, the range bar over a grid's selected rows, and the speed text; then their kinds
// in the default main skins.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "audio/bookmark_list.h"
#include "audio/file_reader.h"
#include "skinner/default_skin_fixture.h"
#include "ui/control_progress_2scale.h"
#include "ui/control_progress_bookmarks.h"
#include "ui/control_range.h"
#include "ui/control_speed.h"
#include "ui/range_grid.h"

namespace {

using fw::Placed;
using skinner::Point;

const platform::Colour B = platform::rgb(0x20, 0x30, 0x40);   // Background
const platform::Colour P = platform::rgb(0x3D, 0xD6, 0x8C);   // Progress
const platform::Colour P2 = platform::rgb(0xF5, 0xC5, 0x42);  // Progress2, Range
const platform::Colour T = platform::rgb(0xE5, 0x48, 0x4D);   // Track
const platform::Colour W = platform::rgb(0xFF, 0xFF, 0xFF);   // Bookmark

// A reader of 100 position units a second; nothing else is asked of it here.
class TimeReader : public audio::FileReader {
  public:
    bool is_open() override { return true; }
    bool at_end() override { return false; }
    int get_channels() override { return 1; }
    int get_bits() override { return 16; }
    int get_rate() override { return 8000; }
    int get_bitrate() override { return 128000; }
    int time_to_position(double seconds) override { return int(seconds * 100); }
    double position_to_time(int position) override { return position / 100.0; }
    int get_length() override { return 1000; }
    int get_position() override { return 0; }
    void seek(int) override {}
    bool pump_time(double) override { return false; }
    bool pump(int) override { return false; }
};

// Counts its paints, so that a test sees whether a call asked for one.
class CountingSpeed : public ControlSpeed {
  public:
    using ControlSpeed::ControlSpeed;
    void paint(skinner::Canvas& canvas, const Point& d, const Point& ds) override {
        ++paints;
        ControlSpeed::paint(canvas, d, ds);
    }
    int paints = 0;
};

class AppControlsTest : public fw::SkinFormTest {
  protected:
    void SetUp() override {
        SkinFormTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(open_skin_form("app_controls.skin", u"AppControls"));
        for (const char16_t* name : {u"pgDown", u"pgLeft", u"pgUp", u"pgRight"})
            bars.push_back(std::make_unique<ControlProgress2Scale>(form.get(), name));
        position = std::make_unique<ControlProgressBookmarks>(form.get(), u"pbPosition");
        grid = std::make_unique<RangeGrid>(form.get(), u"grdRanges");
        range = std::make_unique<ControlRange>(form.get(), u"rngBar", skinner::MODE_SKIN_KIND, grid.get(), 1000);
        empty_range = std::make_unique<ControlRange>(form.get(), u"rngEmpty", skinner::MODE_SKIN_KIND, grid.get(), 0);
        speed = std::make_unique<CountingSpeed>(form.get(), u"frmSpeed");
        show(*form);
    }
    void TearDown() override {
        speed.reset();
        empty_range.reset();
        range.reset();
        grid.reset();
        position.reset();
        bars.clear();
        SkinFormTest::TearDown();
    }

    platform::Colour pixel(Point p) {
        Point at = form->get_window_position() + p;
        auto* screen = const_cast<platform::Bitmap*>(platform::screen_compose());
        platform::DcPtr dc = platform::create_surface_dc(screen, {}, platform::Rect{0, 0, 240, 320});
        return platform::get_pixel(dc.get(), at.x, at.y);
    }
    // The colours along a control's middle line, from its left (top) edge.
    std::vector<platform::Colour> middle_line(const skinner::Control& c, bool vertical) {
        std::vector<platform::Colour> out;
        Point at = c.get_position(), s = c.get_size();
        for (int32_t i = 0; i < (vertical ? s.y : s.x); ++i)
            out.push_back(pixel(vertical ? Point{at.x + s.x / 2, at.y + i} : Point{at.x + i, at.y + s.y / 2}));
        return out;
    }

    std::vector<std::unique_ptr<ControlProgress2Scale>> bars;
    std::unique_ptr<ControlProgressBookmarks> position;
    std::unique_ptr<RangeGrid> grid;
    std::unique_ptr<ControlRange> range;
    std::unique_ptr<ControlRange> empty_range;
    std::unique_ptr<CountingSpeed> speed;
    TimeReader reader;
};

struct Segment {
    int32_t from, to;
    platform::Colour colour;
};

TEST_F(AppControlsTest, TheSecondScaleIsDrawnInEachOrientationsOrder) {
    // Bars 100 long with a 10-px track, so a fraction f sits 90 x f from the start edge.
    // Orientations 0 and 3 draw the second scale over the fill; 1 and 2 show it only
    // between the second value and the value, measured from their far edge.
    struct Case {
        size_t bar;
        double v, w;
        std::vector<Segment> line;  // from the left or top edge
    };
    const Case cases[] = {
        {0, 0.6, 0.3, {{0, 27, P2}, {27, 54, P}, {54, 64, T}, {64, 100, B}}},
        {3, 0.6, 0.3, {{0, 27, P2}, {27, 54, P}, {54, 64, T}, {64, 100, B}}},
        {3, 0.3, 0.6, {{0, 27, P2}, {27, 37, T}, {37, 54, P2}, {54, 100, B}}},
        {1, 0.6, 0.3, {{0, 36, B}, {36, 46, T}, {46, 62, P2}, {62, 100, P}}},
        {2, 0.6, 0.3, {{0, 36, B}, {36, 46, T}, {46, 62, P2}, {62, 100, P}}},
        {1, 0.3, 0.6, {{0, 62, B}, {62, 72, T}, {72, 100, P}}},  // 90 x 0.7 truncates to 62
        {2, 0.0, 0.0, {{0, 90, B}, {90, 100, T}}},
    };
    for (const Case& c : cases) {
        ControlProgress2Scale& bar = *bars[c.bar];
        SCOPED_TRACE(fw::narrow(bar.get_name()) + " v " + std::to_string(c.v) + " w " + std::to_string(c.w));
        bar.set_value(c.v);
        bar.set_second_value(c.w);
        repaint();
        std::vector<platform::Colour> line = middle_line(bar, bar.get_orientation() % 2 == 0);
        for (const Segment& s : c.line)
            for (int32_t i = s.from; i < s.to; ++i) ASSERT_EQ(line[size_t(i)], s.colour) << "at " << i;
    }
}

TEST_F(AppControlsTest, TheSecondValueWaitsForTheNextRepaint) {
    ControlProgress2Scale& bar = *bars[3];
    EXPECT_EQ(bar.get_second_value(), 0.0);
    bar.set_second_value(0.5);
    pump();
    EXPECT_EQ(middle_line(bar, false)[10], B);  // nothing asked for a repaint
    repaint();
    EXPECT_EQ(middle_line(bar, false)[10], P2);
}

TEST_F(AppControlsTest, BookmarksAreMarkedWhereTheTrackWouldStand) {
    // Value 0.25: the track covers 22..32 of the bar; a mark (4 x 6) is centred on the
    // track's place at the bookmark, at the bar's top.
    position->set_value(0.25);
    BookmarkList list;
    for (int at : {0, 500, 1000, 2000}) (void)list.add(at, u"Bookmark", false);
    const Point at = position->get_position();
    auto marked = [&](int32_t x) { return pixel(Point{at.x + x, at.y + 2}) == W; };
    auto marks = [&] {
        std::vector<int32_t> xs;
        for (int32_t x = 0; x < 100; ++x)
            if (marked(x)) xs.push_back(x);
        return xs;
    };

    position->set_bookmarks(1000, &list);
    pump();
    // Position 0 is never marked; 500 is marked at 45 + 5 - 2; the length and a
    // position past it both at the right end (90 + 5 - 2).
    EXPECT_EQ(marks(), (std::vector<int32_t>{48, 49, 50, 51, 93, 94, 95, 96}));
    EXPECT_EQ(pixel(Point{at.x + 48, at.y + 10}), B);  // below the mark: the bar
    EXPECT_EQ(pixel(Point{at.x + 25, at.y + 2}), T);   // the track stays on top

    // Without a list, or with a length of 0, only the bar and the track.
    position->set_bookmarks(1000, nullptr);
    pump();
    EXPECT_TRUE(marks().empty());
    position->set_bookmarks(0, &list);
    pump();
    EXPECT_TRUE(marks().empty());
    EXPECT_EQ(pixel(Point{at.x + 25, at.y + 10}), T);
    // The bar is called with the same list on every tick: a bookmark added to it
    // since is marked, though the list and the length stay the same.
    position->set_bookmarks(1000, &list);
    pump();
    EXPECT_EQ(marks().size(), 8u);
    (void)list.add(750, u"Bookmark", false);
    position->set_bookmarks(1000, &list);
    pump();
    EXPECT_EQ(marks().size(), 12u);
}

TEST_F(AppControlsTest, TheRangeBarDrawsTheSelectedRowsAcrossItsWidth) {
    std::vector<RangeMark>& rows = grid->get_rows();
    rows.emplace_back(0, 500, u"Start", false, reader);
    rows.emplace_back(500, 250, u"Middle", true, reader);
    rows.emplace_back(900, 400, u"Past", false, reader);
    grid->rows_changed();

    auto colours = [&](ControlRange& bar) {
        std::vector<platform::Colour> line = middle_line(bar, false);
        std::vector<Segment> runs;
        for (int32_t x = 0; x < int32_t(line.size()); ++x)
            if (runs.empty() || runs.back().colour != line[size_t(x)])
                runs.push_back({x, x + 1, line[size_t(x)]});
            else
                runs.back().to = x + 1;
        return runs;
    };
    auto same = [](const std::vector<Segment>& a, const std::vector<Segment>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].from != b[i].from || a[i].to != b[i].to || a[i].colour != b[i].colour) return false;
        return true;
    };

    repaint();
    EXPECT_TRUE(same(colours(*range), {{0, 100, B}}));  // nothing selected

    // Half the total with a quarter's length: the third quarter of a bar that starts
    // at x = 40, and one pixel more so that a short range still shows.
    grid->set_row_selected(1, true);
    repaint();
    EXPECT_TRUE(same(colours(*range), {{0, 50, B}, {50, 76, P2}, {76, 100, B}}));

    // A range past the total ends at the bar's right edge.
    grid->set_row_selected(2, true);
    repaint();
    EXPECT_TRUE(same(colours(*range), {{0, 50, B}, {50, 76, P2}, {76, 90, B}, {90, 100, P2}}));

    // A total of 0: the background alone.
    EXPECT_TRUE(same(colours(*empty_range), {{0, 100, B}}));
}

TEST_F(AppControlsTest, TheSpeedShowsOneDecimalInItsColour) {
    const skinner::Colour normal{230, 232, 235, 255}, highlighted{63, 167, 245, 255};
    EXPECT_EQ(speed->get_text(), u"");  // empty until the first real speed
    EXPECT_EQ(speed->get_speed(), 0.0);

    struct Case {
        double s;
        const char16_t* text;
        skinner::Colour colour;
    };
    for (const Case& c : {Case{0.5, u"x0.5", highlighted}, Case{0.75, u"x0.8", highlighted},
                          Case{1.0, u"x1.0", normal}, Case{1.96, u"x2.0", highlighted},
                          Case{2.0, u"x2.0", highlighted}}) {
        SCOPED_TRACE(c.s);
        pump();
        const int before = speed->paints;
        speed->set_speed(c.s);
        pump();
        EXPECT_EQ(speed->get_text(), c.text);
        EXPECT_EQ(speed->get_current_colour(), c.colour);
        EXPECT_GT(speed->paints, before);
    }
    // The same speed again changes nothing and asks for no repaint.
    const int before = speed->paints;
    speed->set_speed(2.0);
    pump();
    EXPECT_EQ(speed->paints, before);
}

// ---- the kinds of the default main skins ------------------------------------------

// The surface under the controls, as a form of the skin draws it.
class Surface : public skinner::Control {
  public:
    Surface(skinner::Container* parent, Point size) : Control(parent, u"", skinner::MODE_NO_KIND), size_(size) {}
    void paint(skinner::Canvas& canvas, const Point&, const Point&) override {
        canvas.fill_rect(position, size, skinner::Colour{0x1B, 0x1F, 0x27, 255});
    }
    void reload_skin() override {
        Control::reload_skin();
        skin_size = size_;
    }

  private:
    Point size_;
};

constexpr int32_t K = skinner::MODE_KIND_ONLY;

// An unnamed form with two threshold meters, the position bar, two speeds, and the
// range grid with its bar.
struct Showcase : fw::TestForm {
    Showcase(skinner::Properties* p, fw::Journal* j, Point size) : TestForm(nullptr, p, u"", j), surface(this, size) {
        set_skin_size(size);
    }
    void arrange() {
        loud.set_value(0.7);
        loud.set_second_value(0.4);
        quiet.set_value(0.3);
        quiet.set_second_value(0.5);
        for (int at : {250, 600, 900}) (void)bookmarks.add(at, u"Bookmark", false);
        position.set_value(0.4);
        position.set_bookmarks(1000, &bookmarks);
        fast.set_speed(1.5);
        normal.set_speed(1.0);
        std::vector<RangeMark>& rows = grid.get_rows();
        rows.emplace_back(0, 250, u"Start", true, reader);
        rows.emplace_back(250, 350, u"Verse", false, reader);
        rows.emplace_back(600, 400, u"Chorus", true, reader);
        grid.rows_changed();
        grid.set_row_selected(1, true);
        range.invalidate();  // the bookmarks form does this on a selection change
    }

    TimeReader reader;
    BookmarkList bookmarks;
    Surface surface;
    Placed<ControlProgress2Scale> loud{{8, 8}, {12, 100}, this, u"LevelMeterThreshold", K};
    Placed<ControlProgress2Scale> quiet{{28, 8}, {12, 100}, this, u"LevelMeterThreshold", K};
    Placed<ControlSpeed> fast{{56, 8}, {40, 20}, this, u"SpeedDisplay", K};
    Placed<ControlSpeed> normal{{56, 32}, {40, 20}, this, u"SpeedDisplay", K};
    Placed<ControlProgressBookmarks> position{{8, 116}, {224, 22}, this, u"PositionBar", K};
    Placed<RangeGrid> grid{{8, 146}, {224, 76}, this, u"RangeGrid", K};
    Placed<ControlRange> range{{8, 226}, {224, 12}, this, u"RangeBar", K, &grid, 1000};
};

class DefaultSkinControlsTest : public fw::DefaultSkinFixture {};

TEST_F(DefaultSkinControlsTest, TheKindsDrawFromEveryMainSkin) {
    for (const fw::SkinScreen& c : fw::kSkinScreens) {
        if (std::string(c.file) == "Settings.skin") continue;
        SCOPED_TRACE(std::string(c.file) + " at " + fw::str(c.screen));
        platform::clear_modal_history();
        draw_showcase<Showcase>(c.file, c.screen, u"Displays", [&](Showcase& form) {
            EXPECT_EQ(form.fast.get_current_colour(), (skinner::Colour{63, 167, 245, 255}));
            EXPECT_EQ(form.normal.get_current_colour(), (skinner::Colour{230, 232, 235, 255}));
            EXPECT_EQ(form.grid.get_inplace_editor().get_kind(), u"Edit");
            if (c.screen == Point{240, 320}) expect_screen_matches("default_app_controls_240x320.png");
        });
        EXPECT_TRUE(platform::modal_history().empty());  // no picture failed
    }
}

}  // namespace

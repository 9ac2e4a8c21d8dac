// Progress controls: the geometry of the four orientations through the helpers and
// the painted pixels, the value under the pointer, the value's clamp, and input that
// only reports values.
#include <gtest/gtest.h>

#include "framework_fixture.h"
#include "skinner/controls/progress.h"

namespace {

using fw::Journal;
using fw::TestForm;
using skinner::ControlProgress;
using skinner::Point;
using skinner::ProgressRect;

// Turns both listener callbacks into journal lines; std::to_string writes six decimals, so a
// report of one half reads "value ctlRight 0.500000".
class ValueListener : public skinner::Listener {
  public:
    explicit ValueListener(Journal* journal) : journal_(journal) {}
    void on_value_changed(skinner::Control* sender, double value) override {
        journal_->push_back("value " + fw::narrow(sender->get_name()) + " " + std::to_string(value));
    }
    void on_position_changed(skinner::Control* sender) override {
        journal_->push_back("position " + fw::narrow(sender->get_name()));
    }

  private:
    Journal* journal_;
};

// The pixel checks expect exactly these colours for the background, the fill picture, the track
// and the disabled track of the ProgressHost skin.
const platform::Colour kBack = platform::rgb(0x20, 0x30, 0x40);
const platform::Colour kFill = platform::rgb(0x3D, 0xD6, 0x8C);
const platform::Colour kTrack = platform::rgb(0xE5, 0x48, 0x4D);
const platform::Colour kTrackOff = platform::rgb(0x7A, 0x81, 0x90);

// Half-open on both axes: the far edges lie outside, so a rectangle with zero width or height
// holds no point, as with the empty fill at value 0 in orientation 0.
bool inside(const ProgressRect& r, Point p) {
    return p.x >= r.position.x && p.y >= r.position.y && p.x < r.position.x + r.size.x &&
           p.y < r.position.y + r.size.y;
}

class ProgressTest : public fw::FrameworkTest {
  protected:
    // events is declared before listener, so it is built before its address is stored; listener
    // reports go there, kept apart from the form's journal.
    ProgressTest() : listener(&events) {}

    // ProgressHost: tracks of 10 on 20 x 100 (orientations 0 and 2) and 100 x 20 bars.
    void open() {
        // The order of names fixes the indices bar() takes: 0 to 3 the four named orientations, 4
        // the unknown one, 5 the track as long as the bar, 6 the one with a disabled track.
        form = std::make_unique<TestForm>(nullptr, props.get(), u"ProgressHost", &journal, &listener);
        for (const char16_t* name : {u"ctlDown", u"ctlLeft", u"ctlUp", u"ctlRight", u"ctlOdd", u"ctlFullTrack",
                                     u"ctlGreyTrack"})
            bars.push_back(std::make_unique<ControlProgress>(form.get(), name));
        show(*form);
    }
    // The controls are made on the form, so they are dropped before it.
    void TearDown() override {
        bars.clear();
        form.reset();
        FrameworkTest::TearDown();
    }
    ControlProgress& bar(size_t i) { return *bars[i]; }

    platform::Colour pixel(Point p) { return FrameworkTest::pixel(*form, p); }

    Journal events;
    ValueListener listener;
    std::unique_ptr<TestForm> form;
    std::vector<std::unique_ptr<ControlProgress>> bars;
};

TEST_F(ProgressTest, TheFourOrientationsPlaceFillAndTrackByTheValue) {
    open();
    struct Case {
        size_t bar;
        double v;
        ProgressRect fill, track;  // relative to the control
    };
    // Travel is the length less the 10-pixel track: 100 − 10 = 90. In orientations 0 and 3 the
    // fill grows with the value, 0.5 giving 45 and the track at 45; in 1 and 2 the fill is 90 × (1
    // − v), so 1.0 leaves an empty fill and the track at 0.
    const Case cases[] = {
        {0, 0.0, {{0, 0}, {20, 0}}, {{0, 0}, {20, 10}}},    {0, 0.5, {{0, 0}, {20, 45}}, {{0, 45}, {20, 10}}},
        {0, 1.0, {{0, 0}, {20, 90}}, {{0, 90}, {20, 10}}},  {1, 0.0, {{0, 0}, {90, 20}}, {{90, 0}, {10, 20}}},
        {1, 0.5, {{0, 0}, {45, 20}}, {{45, 0}, {10, 20}}},  {1, 1.0, {{0, 0}, {0, 20}}, {{0, 0}, {10, 20}}},
        {2, 0.0, {{0, 0}, {20, 90}}, {{0, 90}, {20, 10}}},  {2, 0.5, {{0, 0}, {20, 45}}, {{0, 45}, {20, 10}}},
        {2, 1.0, {{0, 0}, {20, 0}}, {{0, 0}, {20, 10}}},    {3, 0.0, {{0, 0}, {0, 20}}, {{0, 0}, {10, 20}}},
        {3, 0.5, {{0, 0}, {45, 20}}, {{45, 0}, {10, 20}}},  {3, 1.0, {{0, 0}, {90, 20}}, {{90, 0}, {10, 20}}},
    };
    for (const Case& c : cases) {
        ControlProgress& b = bar(c.bar);
        SCOPED_TRACE(fw::narrow(b.get_name()) + " at " + std::to_string(c.v));
        b.set_value(c.v);
        pump();
        Point at = b.get_position();
        ProgressRect fill{at + c.fill.position, c.fill.size};
        ProgressRect track{at + c.track.position, c.track.size};
        EXPECT_EQ(b.get_fill_rect(c.v, b.get_orientation()), fill);
        EXPECT_EQ(b.get_track_rect(c.v, b.get_orientation()), track);

        // Along the middle line every pixel shows the track, the second picture or the
        // first: Progress over Background in 0 and 3, Background over Progress in 1 and 2.
        const bool reversed = b.get_orientation() == 1 || b.get_orientation() == 2;
        const bool vertical = b.get_orientation() % 2 == 0;
        const int32_t length = vertical ? b.get_size().y : b.get_size().x;
        for (int32_t i = 0; i < length; ++i) {
            // Even orientations run down the control, so the middle line is x + 10 across its
            // 20-pixel width; odd ones run across at y + 10.
            Point p = vertical ? Point{at.x + 10, at.y + i} : Point{at.x + i, at.y + 10};
            platform::Colour want = inside(track, p) ? kTrack
                                    : inside(fill, p) ? (reversed ? kBack : kFill)
                                                      : (reversed ? kFill : kBack);
            ASSERT_EQ(pixel(p), want) << "at " << i;
        }

        // The value follows the middle of the track.
        EXPECT_DOUBLE_EQ(b.value_at(track.position + Point{track.size.x / 2, track.size.y / 2}), c.v);
    }

    // At 1 the track meets the far edge; past either end the value is clamped.
    ControlProgress& right = bar(3);
    ProgressRect end = right.get_track_rect(1.0, 3);
    EXPECT_EQ(end.position.x + end.size.x, right.get_position().x + right.get_size().x);
    EXPECT_EQ(right.value_at(right.get_position() - Point{30, 0}), 0.0);
    EXPECT_EQ(right.value_at(right.get_position() + Point{300, 0}), 1.0);

    // An unknown orientation: the background alone, nothing to point at.
    ControlProgress& odd = bar(4);
    odd.set_value(0.5);
    pump();
    EXPECT_EQ(odd.get_fill_rect(0.5, 7), ProgressRect{});
    EXPECT_EQ(odd.get_track_rect(0.5, 7), ProgressRect{});
    EXPECT_EQ(odd.value_at(odd.get_position() + Point{50, 10}), 0.0);
    for (int32_t x : {0, 45, 50, 99}) EXPECT_EQ(pixel(odd.get_position() + Point{x, 10}), kBack) << x;

    // A track as long as the control leaves no room: every point asks for 0.
    ControlProgress& full = bar(5);
    // 150 lies past the control's end and still gives 0.
    for (int32_t x : {0, 50, 99, 150}) EXPECT_EQ(full.value_at(full.get_position() + Point{x, 10}), 0.0) << x;
}

// The cases store 50 of 0..200 as 0.25 and clamp 400 to 1.0; with min equal to max, 7 stores 0.
TEST_F(ProgressTest, SetValueClampsAndReportsOnlyAChange) {
    open();
    ControlProgress& b = bar(3);
    struct Case {
        double v, stored;
    };
    for (Case c : {Case{1.5, 1.0}, Case{-1.0, 0.0}, Case{0.25, 0.25}}) {
        b.set_value(c.v);
        EXPECT_EQ(b.get_value(), c.stored) << c.v;
    }
    struct RangeCase {
        double min, max, v, stored;
    };
    for (RangeCase c : {RangeCase{10, 10, 7, 0.0}, RangeCase{0, 200, 50, 0.25}, RangeCase{0, 200, 400, 1.0}}) {
        b.set_value_in_range(c.min, c.max, c.v);
        EXPECT_EQ(b.get_value(), c.stored) << c.min << " " << c.max << " " << c.v;
    }

    b.set_value(0.5);
    pump();
    // After the pump nothing waits to be repainted, so any later dirty size comes from the calls
    // below.
    ASSERT_EQ(form->impl().dirty_size, Point{});
    events.clear();
    b.set_value(0.5);
    // 1 in 0..2 is also 0.5, so neither call is a change: no event and no repaint.
    b.set_value_in_range(0, 2, 1);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(form->impl().dirty_size, Point{});
    // Less than a pixel of travel (45 of 90): reported, nothing to repaint.
    b.set_value(0.501);
    EXPECT_EQ(events, Journal{"position ctlRight"});
    EXPECT_EQ(form->impl().dirty_size, Point{});
    events.clear();
    // 0.75 × 90 = 67.5, well past the 45 of 0.5, so the form is marked dirty as well as the change
    // reported.
    b.set_value(0.75);
    EXPECT_EQ(events, Journal{"position ctlRight"});
    EXPECT_NE(form->impl().dirty_size, Point{});
}

TEST_F(ProgressTest, TapsAndDragsReportTheValueUnderThePointerAndLeaveTheValue) {
    open();
    ControlProgress& b = bar(3);  // at (40, 40), 100 x 20
    b.set_value(0.25);
    events.clear();
    // 90 is 50 into the bar, the track's middle when it sits at 45 for 0.5, so the tap reports
    // 0.5; the stored value stays 0.25.
    tap(*form, Point{90, 50});
    EXPECT_EQ(events, Journal{"value ctlRight 0.500000"});
    EXPECT_EQ(b.get_value(), 0.25);
    EXPECT_FALSE(b.is_dragging());

    events.clear();
    // 45 and 135 are 5 and 95 into the bar, the track's middle at 0 and at 1; the journal holds
    // only those two reports.
    drag(*form, Point{45, 50}, Point{135, 50});
    EXPECT_EQ(events, (Journal{"value ctlRight 0.000000", "value ctlRight 1.000000"}));
    EXPECT_EQ(b.get_value(), 0.25);

    // After the release a move reports nothing; a double tap reports nothing.
    events.clear();
    b.on_mouse_move(Point{90, 50});
    b.on_tap_down(Point{90, 50}, true);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(b.is_dragging());
}

TEST_F(ProgressTest, ADisabledControlDrawsTheDisabledTrackWhichIsNoneByDefault) {
    open();
    ControlProgress& plain = bar(3);
    ControlProgress& grey = bar(6);
    for (ControlProgress* b : {&plain, &grey}) {
        b->set_value(0.5);
        b->set_enabled(false);
    }
    pump();
    Point middle{50, 10};  // inside the track at 0.5
    // The plain bar has no disabled track, so the track's place shows the background; x 44 is
    // still inside the fill, which spans 0 to 45 at 0.5.
    EXPECT_EQ(pixel(plain.get_position() + middle), kBack);
    EXPECT_EQ(pixel(plain.get_position() + Point{44, 10}), kFill);
    EXPECT_EQ(pixel(grey.get_position() + middle), kTrackOff);
    // Enabling it again brings back the normal track colour.
    grey.set_enabled(true);
    pump();
    EXPECT_EQ(pixel(grey.get_position() + middle), kTrack);
}

}  // namespace

// Scroll bars: the position clamp, the parts' geometry in both directions, steps with
// auto-repeat on the virtual clock, the track drag, and parts that never click.
#include <gtest/gtest.h>

#include "panel_fixture.h"
#include "skinner/controls/scroll_bar.h"

namespace {

using fw::Journal;
using fw::TestForm;
using skinner::ControlScrollBar;
using skinner::Point;

class ScrollBarTest : public fw::FrameworkTest {
  protected:
    ScrollBarTest() : listener(&events) {}

    // ScrollHost with its vertical bar at (0, 0), 10 x 100, and its horizontal bar at
    // (20, 0), 100 x 10; arrows 10, track borders 2 + 2.
    void open() {
        form = std::make_unique<TestForm>(nullptr, props.get(), u"ScrollHost", &journal, &listener);
        vbar = std::make_unique<ControlScrollBar>(form.get(), u"ctlVBar");
        hbar = std::make_unique<ControlScrollBar>(form.get(), u"ctlHBar");
        show(*form);
    }
    void TearDown() override {
        hbar.reset();
        vbar.reset();
        form.reset();
        FrameworkTest::TearDown();
    }
    static void expect_rect(skinner::Control& c, Point p, Point s) {
        EXPECT_EQ(c.get_position(), p);
        EXPECT_EQ(c.get_size(), s);
    }
    int scrolls() const { return int(std::count(events.begin(), events.end(), "scroll ctlVBar")); }

    Journal events;
    fw::RecordingListener listener;
    std::unique_ptr<TestForm> form;
    std::unique_ptr<ControlScrollBar> vbar, hbar;
};

TEST_F(ScrollBarTest, SetPositionClampsIntoTheRangeAndRepairsIt) {
    open();
    {
        // The empty range of a new bar clamps its page of 1 to 0 (the skin is not read yet).
        ControlScrollBar fresh(form.get(), u"ctlVBar");
        EXPECT_EQ(fresh.get_page(), 0);
        EXPECT_EQ(fresh.get_scroll_position(), 0);
    }

    struct Case {
        const char* what;
        int32_t min, max, page, p;
        int32_t position, got_max, got_page;
    };
    const Case cases[] = {
        {"inside", 0, 100, 10, 45, 45, 100, 10},
        {"above Max - Page", 0, 100, 10, 95, 90, 100, 10},
        {"below Min", 20, 100, 10, 5, 20, 100, 10},
        {"Max below Min", 30, 10, 5, 12, 30, 30, 0},
        {"page larger than the range", 0, 50, 80, 7, 0, 50, 50},
        {"negative page", 0, 50, -4, 60, 50, 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vbar->set_range(c.min, c.max);
        vbar->set_page(c.page);
        vbar->set_position(c.p);
        EXPECT_EQ(vbar->get_scroll_position(), c.position);
        EXPECT_EQ(vbar->get_max(), c.got_max);
        EXPECT_EQ(vbar->get_page(), c.got_page);
    }

    // The value already held raises nothing and repaints nothing.
    vbar->set_range(0, 100);
    vbar->set_page(10);
    vbar->set_position(45);
    pump();
    ASSERT_EQ(form->impl().dirty_size, Point{});
    events.clear();
    vbar->set_position(45);
    vbar->set_range(0, 100);
    EXPECT_EQ(scrolls(), 0);
    EXPECT_EQ(form->impl().dirty_size, Point{});
    // A changed range that leaves the position where it was raises no on_scroll.
    vbar->set_range(0, 200);
    EXPECT_EQ(scrolls(), 0);
    EXPECT_NE(form->impl().dirty_size, Point{});
    vbar->set_position(46);
    EXPECT_EQ(scrolls(), 1);
}

TEST_F(ScrollBarTest, PartsAreLaidOutInProportionInBothDirections) {
    open();
    for (ControlScrollBar* bar : {vbar.get(), hbar.get()}) {
        bar->set_range(0, 100);
        bar->set_page(10);
        bar->set_position(45);
    }
    vbar->set_rect({0, 0}, {10, 100});
    expect_rect(vbar->get_min_arrow(), {0, 0}, {10, 10});
    expect_rect(vbar->get_page_before(), {0, 10}, {10, 34});
    expect_rect(vbar->get_track(), {0, 44}, {10, 12});
    expect_rect(vbar->get_page_after(), {0, 56}, {10, 34});
    expect_rect(vbar->get_max_arrow(), {0, 90}, {10, 10});
    EXPECT_EQ(vbar->get_track_free_length(), 76);

    hbar->set_rect({0, 0}, {100, 10});
    expect_rect(hbar->get_min_arrow(), {0, 0}, {10, 10});
    expect_rect(hbar->get_page_before(), {10, 0}, {34, 10});
    expect_rect(hbar->get_track(), {44, 0}, {12, 10});
    expect_rect(hbar->get_page_after(), {56, 0}, {34, 10});
    expect_rect(hbar->get_max_arrow(), {90, 0}, {10, 10});

    // An empty range: the track fills the space between the arrows.
    vbar->set_range(0, 0);
    vbar->set_rect({0, 0}, {10, 100});
    expect_rect(vbar->get_page_before(), {0, 10}, {10, 0});
    expect_rect(vbar->get_track(), {0, 10}, {10, 80});
    expect_rect(vbar->get_page_after(), {0, 90}, {10, 0});

    // No length along the axis: nothing is placed, spaces get no size.
    vbar->set_rect({5, 5}, {10, 0});
    expect_rect(vbar->get_page_before(), {0, 0}, {0, 0});
    expect_rect(vbar->get_min_arrow(), {0, 0}, {10, 10});
}

TEST_F(ScrollBarTest, AHeldArrowRepeatsFromTheSixthTickUntilReleased) {
    open();
    vbar->set_range(0, 100);
    vbar->set_page(10);
    vbar->set_position(45);
    pump();
    auto tick = [&] {
        platform::advance_clock(100);
        pump();
        return vbar->get_scroll_position();
    };
    press(*form, {5, 5});  // the min arrow
    EXPECT_EQ(vbar->get_scroll_position(), 44);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(tick(), 44) << "tick " << i;
    EXPECT_EQ(tick(), 43);
    EXPECT_EQ(tick(), 42);

    // Disabled while held: no more steps.
    vbar->get_min_arrow().set_enabled(false);
    EXPECT_EQ(tick(), 42);
    vbar->get_min_arrow().set_enabled(true);
    EXPECT_EQ(tick(), 41);

    release(*form, {5, 5});
    EXPECT_EQ(vbar->get_min_arrow().get_timer_id(), 0);
    EXPECT_EQ(tick(), 41);

    // A page space steps by a page.
    tap(*form, {5, 80});
    EXPECT_EQ(vbar->get_scroll_position(), 51);
    EXPECT_TRUE(lines("ScrollHost:click").empty());
}

TEST_F(ScrollBarTest, DraggingTheTrackMapsItsTopEdgeOntoTheRange) {
    open();
    vbar->set_range(0, 100);
    vbar->set_page(10);
    vbar->set_position(45);
    pump();
    ASSERT_EQ(vbar->get_track().get_position(), (Point{0, 44}));

    // A plain tap on the track does not move.
    tap(*form, {5, 50});
    EXPECT_EQ(vbar->get_scroll_position(), 45);

    // Grabbed 6 below its top: the top at 48 is half of the travel of 76.
    press(*form, {5, 50});
    platform::input_stylus(platform::StylusAction::Move, on_screen(*form, {5, 54}));
    pump();
    EXPECT_EQ(vbar->get_scroll_position(), 50);
    platform::input_stylus(platform::StylusAction::Move, on_screen(*form, {5, 300}));
    pump();
    EXPECT_EQ(vbar->get_scroll_position(), 90);
    platform::input_stylus(platform::StylusAction::Move, on_screen(*form, {5, -100}));
    pump();
    EXPECT_EQ(vbar->get_scroll_position(), 0);
    release(*form, {5, -100});
    EXPECT_TRUE(lines("ScrollHost:click").empty());

    // Only the track drags.
    vbar->drag_track(&vbar->get_page_after(), {0, 80});
    EXPECT_EQ(vbar->get_scroll_position(), 0);
}

TEST_F(ScrollBarTest, SkinValuesAreStoredUnclampedUntilTheNextSetPosition) {
    open();
    vbar->set_range(0, 100);
    vbar->set_page(10);
    vbar->set_position(80);
    // ctlVBar's skin gives no range: Min 0, Max 0, Page 1 as read.
    vbar->reload_skin();
    EXPECT_EQ(vbar->get_max(), 0);
    EXPECT_EQ(vbar->get_page(), 1);
    EXPECT_EQ(vbar->get_scroll_position(), 80);
    EXPECT_TRUE(vbar->is_vertical());
    vbar->set_rect({0, 0}, {10, 100});  // a position far outside the range lays out without overflow
    vbar->set_position(80);
    EXPECT_EQ(vbar->get_scroll_position(), 0);
    EXPECT_EQ(vbar->get_page(), 0);
}

}  // namespace

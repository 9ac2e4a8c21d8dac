// Panels: the embedded container laid out from its template form, hits only through
// children, keys it does not handle left to the parent, focus following outward,
// events travelling to the form with their sender; the auto-scroll panel's geometry.
#include <gtest/gtest.h>

#include <algorithm>

#include "panel_fixture.h"
#include "platform/messages.h"
#include "skinner/controls/panel.h"

namespace {

using fw::AutoScrollPanel;
using fw::Journal;
using fw::RecordingControl;
using fw::TestForm;
using skinner::ControlPanel;
using skinner::Point;

class PanelTest : public fw::FrameworkTest {
  protected:
    // Counts exact matches of a whole journal line, so a test passes when the line appears at
    // least once, whatever its position and however often it repeats; `lines` is used where the
    // exact order matters.
    bool has(const std::string& line) const { return std::count(journal.begin(), journal.end(), line) > 0; }
};

TEST_F(PanelTest, ATapOnBareBackgroundFallsThroughToTheControlBelow) {
    TestForm form(nullptr, props.get(), u"PanelHost", &journal);
    RecordingControl under(&form, u"ctlUnder", &journal);
    ControlPanel panel(&form, u"ctlPanel");
    RecordingControl a(panel.get_panel_container(), u"ctlA", &journal);
    show(form);
    // The panel lies at (8, 40) over the probe; its ctlA at (16, 48), 64 x 40.
    ASSERT_EQ(a.get_position(), (Point{16, 48}));

    // The point (200, 150) lies outside ctlA's rectangle (16..80 across, 48..88 down) but inside
    // the panel, and the tap still reaches ctlUnder: the panel's bare background takes no hit of
    // its own.
    tap(form, {200, 150});
    EXPECT_EQ(lines("ctlUnder:tap"), (std::vector<std::string>{"ctlUnder:tap_down 200,150", "ctlUnder:tap_up 200,150"}));
    EXPECT_TRUE(lines("ctlA:tap").empty());

    journal.clear();
    // (20, 50) falls inside ctlA's rectangle, so the same tap now goes to the child and no longer
    // to the control below.
    tap(form, {20, 50});
    EXPECT_EQ(lines("ctlA:tap"), (std::vector<std::string>{"ctlA:tap_down 20,50", "ctlA:tap_up 20,50"}));
    EXPECT_TRUE(lines("ctlUnder:tap").empty());
    // The panel itself also reports no hit at the background point, which is why the form's hit
    // search passes on to ctlUnder.
    EXPECT_FALSE(panel.hit_test({200, 150}));
}

TEST_F(PanelTest, ABackgroundOnTheTemplateFormWinsOverThePanelsOwn) {
    TestForm form(nullptr, props.get(), u"PanelHost", &journal);
    ControlPanel panel(&form, u"ctlPanel");
    ControlPanel nested(panel.get_panel_container(), u"ctlNested");
    show(form);
    // PanelInner's kind gives a background; PanelInnermost gives none.
    ASSERT_TRUE(panel.get_background().get_desc());
    EXPECT_EQ(panel.get_background().get_desc()->name, u"fw_background");
    ASSERT_TRUE(nested.get_background().get_desc());
    EXPECT_EQ(nested.get_background().get_desc()->name, u"fw_panel");
    // The nested panel stretches with its container (AnchorX BOTH_SIDE).
    EXPECT_EQ(nested.get_position(), (Point{88, 48}));
    EXPECT_EQ(nested.get_size(), (Point{136, 104}));
    EXPECT_EQ(panel.get_skin_size(), (Point{224, 120}));
}

TEST_F(PanelTest, AKeyTheInnerContainerDoesNotHandleLetsTheParentsTabMoveOn) {
    TestForm form(nullptr, props.get(), u"PanelHost", &journal);
    RecordingControl before(&form, u"ctlBefore", &journal);
    ControlPanel panel(&form, u"ctlPanel");
    RecordingControl a(panel.get_panel_container(), u"ctlA", &journal);
    RecordingControl after(&form, u"ctlAfter", &journal);
    show(form);
    a.take_focus();
    // Focusing a control inside the panel makes the panel the form's focused control, while the
    // inner control keeps the focus itself.
    ASSERT_EQ(form.get_focused(), &panel);
    ASSERT_TRUE(a.is_focused());

    journal.clear();
    // ctlA receives the key but does not claim it, so the parent's tab handling moves the focus on
    // to ctlAfter and ctlA gets a kill_focus.
    type(platform::VK_TAB);
    EXPECT_TRUE(has("ctlA:key_down 18"));
    EXPECT_EQ(form.get_focused(), &after);
    EXPECT_FALSE(a.is_focused());
    EXPECT_TRUE(has("ctlA:kill_focus"));

    // A key the inner control handles stays inside.
    a.take_focus();
    // With key_answer set, ctlA reports the key as handled, so the same tab never reaches the form
    // and the focus stays in the panel.
    a.key_answer = true;
    type(platform::VK_TAB);
    EXPECT_EQ(form.get_focused(), &panel);
    EXPECT_TRUE(a.is_focused());
}

TEST_F(PanelTest, FocusTakenTwoPanelsDeepMakesEachPanelTheFocusedControlOfItsContainer) {
    TestForm form(nullptr, props.get(), u"PanelHost", &journal);
    RecordingControl before(&form, u"ctlBefore", &journal);
    ControlPanel panel(&form, u"ctlPanel");
    ControlPanel nested(panel.get_panel_container(), u"ctlNested");
    RecordingControl deep(nested.get_panel_container(), u"ctlDeep", &journal);
    show(form);
    // At show, the form's first control takes the focus before anything inside the panels does.
    ASSERT_EQ(form.get_focused(), &before);

    journal.clear();
    // Focus taken two levels deep travels outward: each container on the path records the child
    // leading to ctlDeep as its focused control.
    deep.take_focus();
    EXPECT_EQ(nested.get_panel_container()->get_focused(), &deep);
    EXPECT_EQ(panel.get_panel_container()->get_focused(), &nested);
    EXPECT_EQ(form.get_focused(), &panel);
    EXPECT_TRUE(deep.is_focused());
    EXPECT_TRUE(has("ctlDeep:set_focus"));
    EXPECT_TRUE(has("ctlBefore:kill_focus"));

    // Leaving the outer panel deactivates the containers inside it.
    before.take_focus();
    // Moving the focus back to ctlBefore clears it from both panels' containers, so the deepest
    // control gets kill_focus too.
    EXPECT_FALSE(deep.is_focused());
    EXPECT_TRUE(has("ctlDeep:kill_focus"));
}

TEST_F(PanelTest, AnEventRaisedInsideReachesTheFormWithItsOriginalSender) {
    Journal events;
    fw::RecordingListener listener(&events);
    TestForm form(nullptr, props.get(), u"PanelHost", &journal, &listener);
    ControlPanel panel(&form, u"ctlPanel");
    ControlPanel nested(panel.get_panel_container(), u"ctlNested");
    RecordingControl deep(nested.get_panel_container(), u"ctlDeep", &journal);
    show(form);

    // The click is raised with ctlDeep as its own sender; the form's journal line must still name
    // ctlDeep after the event has passed through two panels.
    deep.on_click(&deep, skinner::ClickEvent{false, Point{3, 4}});
    deep.on_selection_changed(&deep);
    EXPECT_TRUE(has("PanelHost:click ctlDeep 3,4"));
    // The selection change reaches the listener given to the form and is the only entry in its
    // separate journal.
    EXPECT_EQ(events, (Journal{"selection ctlDeep"}));
}

TEST_F(PanelTest, VisibilityEnabledStateAndTimersReachTheControlsInside) {
    TestForm form(nullptr, props.get(), u"PanelHost", &journal);
    ControlPanel panel(&form, u"ctlPanel");
    RecordingControl a(panel.get_panel_container(), u"ctlA", &journal);
    show(form);

    journal.clear();
    // Hiding and disabling the panel is passed down to ctlA, which logs each change with 0.
    panel.set_visible(false);
    panel.set_enabled(false);
    EXPECT_FALSE(a.is_visible());
    EXPECT_FALSE(a.is_enabled());
    EXPECT_TRUE(has("ctlA:visible_changed 0"));
    EXPECT_TRUE(has("ctlA:enabled_changed 0"));
    // The panel is shown and enabled again before the timer part, so that part runs with the panel
    // in its normal state.
    panel.set_visible(true);
    panel.set_enabled(true);

    a.start_timer(0.05);
    // The test clock moves on by 60 and the pump delivers the due message; the journal line must
    // carry the id of the timer ctlA started.
    platform::advance_clock(60);
    pump();
    EXPECT_TRUE(has("ctlA:timer " + std::to_string(a.get_timer_id())));
}

// ---- the auto-scroll panel's geometry ------------------------------------------------

struct LayoutCase {
    // Label shown by SCOPED_TRACE when a case fails.
    const char* what;
    // Content size passed to layout_content.
    Point content;
    // Expected visibility of the vertical and the horizontal bar.
    bool vertical, horizontal;
    Point area;  // the content area's size
};

// Each bar can force the other. For {90, 101}: the height 101 exceeds 100, so the vertical bar
// appears and the width drops to 100 − 14 = 86. The content's width of 90 now exceeds 86, so the
// horizontal bar appears and the height drops to 86 too. For {101, 86} only the horizontal bar is
// needed: the height shrinks to 86, which still fits.
TEST_F(PanelTest, LayoutContentShowsTheBarsTheContentNeeds) {
    // Panel 100 x 100; the vertical bar takes 3 + 1 + 10 = 14 across, the horizontal
    // one 4 + 2 + 8 = 14 down.
    const LayoutCase cases[] = {
        {"as high as the panel", {50, 100}, false, false, {100, 100}},
        {"one pixel higher", {50, 101}, true, false, {86, 100}},
        {"too wide only because the vertical bar took width", {90, 101}, true, true, {86, 86}},
        {"the horizontal bar makes it too high", {101, 90}, true, true, {86, 86}},
        {"too wide only", {101, 86}, false, true, {100, 86}},
        {"fits exactly", {100, 100}, false, false, {100, 100}},
    };
    TestForm form(nullptr, props.get(), u"ScrollHost", &journal);
    AutoScrollPanel panel(&form, u"ctlScrollPanel");
    RecordingControl content(panel.get_panel_container(), u"Probe", nullptr, skinner::MODE_KIND_ONLY);
    show(form);
    // The arguments are bar width 10, bar height 8, border min {5, 6}, border max {7, 9}, scroll
    // border min {1, 2} and scroll border max {3, 4}, as the expected numbers below show.
    panel.set_geometry(10, 8, {5, 6}, {7, 9}, {1, 2}, {3, 4});
    // The panel sits at (20, 30) and is 100 × 100; every case starts from this rectangle.
    panel.store_rect({20, 30}, {100, 100});
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        panel.layout_content(content, c.content);
        EXPECT_EQ(panel.get_vertical_bar().get_own_visible(), c.vertical);
        EXPECT_EQ(panel.get_horizontal_bar().get_own_visible(), c.horizontal);
        EXPECT_EQ(panel.get_content_area_position(), (Point{20, 30}));
        EXPECT_EQ(panel.get_content_area_size(), c.area);
        // The content rectangle is the area less the borders.
        EXPECT_EQ(content.get_position(), (Point{25, 36}));
        // The borders take 5 + 7 = 12 across and 6 + 9 = 15 down, so an 86 × 86 area leaves a 74 ×
        // 71 content rectangle at (20 + 5, 30 + 6).
        EXPECT_EQ(content.get_size(), (c.area - Point{12, 15}));
    }

    // Both bars beside the area (86 x 86), shown or not.
    panel.layout_content(content, {90, 101});
    // The vertical bar starts at the area's right edge plus scroll min x, and is the area's height
    // less the scroll min y and max y. The horizontal bar mirrors this below the area.
    panel.place_scroll_bars();
    EXPECT_EQ(panel.get_vertical_bar().get_position(), (Point{20 + 86 + 1, 30 + 2}));
    EXPECT_EQ(panel.get_vertical_bar().get_size(), (Point{10, 86 - 4 - 2}));
    EXPECT_EQ(panel.get_horizontal_bar().get_position(), (Point{20 + 1, 30 + 86 + 2}));
    EXPECT_EQ(panel.get_horizontal_bar().get_size(), (Point{86 - 1 - 3, 8}));
}

TEST_F(PanelTest, ASecondValueTheSkinLeavesOutIsTheFirstOneUnscaled) {
    for (Point screen : {Point{240, 320}, Point{480, 640}}) {
        SCOPED_TRACE(fw::str(screen));
        open_screen(screen.x, screen.y);
        // Screen widths of 240 and 480 give scales of 1 and 2, so at 480 × 640 the borders are
        // expected as {6, 8}.
        int32_t scale = screen.x / 240;
        TestForm form(nullptr, props.get(), u"ScrollHost", &journal);
        AutoScrollPanel panel(&form, u"ctlFirstOnly");
        panel.reload_skin();
        // ctlFirstOnly's skin gives one value for each pair, and the getters return the second
        // equal to the first, both multiplied by the screen's scale.
        EXPECT_EQ(panel.scroll_width(), 6 * scale);
        EXPECT_EQ(panel.scroll_height(), 6 * scale);
        EXPECT_EQ(panel.get_border_min(), (Point{3 * scale, 4 * scale}));
        EXPECT_EQ(panel.get_border_max(), (Point{3 * scale, 4 * scale}));
        EXPECT_EQ(panel.scroll_border_min(), (Point{scale, 2 * scale}));
        EXPECT_EQ(panel.scroll_border_max(), (Point{scale, 2 * scale}));
    }
}

TEST_F(PanelTest, APanelWithBothBarsMatchesTheReviewedImage) {
    TestForm form(nullptr, props.get(), u"ScrollHost", &journal);
    fw::ScrollingPanel panel(&form, u"ctlScrollPanel", Point{400, 300});
    show(form);
    panel.set_vertical_position(60);
    panel.set_horizontal_position(200);
    // The whole window is invalidated so that the pump repaints every pixel before the screen is
    // compared with the stored image.
    form.invalidate_rect(Point{}, form.get_window_size());
    pump();
    EXPECT_TRUE(panel.get_vertical_bar().get_own_visible());
    EXPECT_TRUE(panel.get_horizontal_bar().get_own_visible());
    expect_screen_matches("panel_both_bars_240x320.png");
}

}  // namespace

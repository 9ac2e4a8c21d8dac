// Where forms go: the work area left by the taskbar and the input panel, start
// positions with their locks, the first placement, window style bits and the
// shell's full-screen state.
#include <gtest/gtest.h>

#include "framework_fixture.h"
#include "platform/messages.h"

namespace {

using fw::TestForm;
using skinner::Point;

class PlacementTest : public fw::FrameworkTest {};

// Worked numbers from the cases: at 240 × 320 the area starts at y 26 and is 268 high, leaving 26
// rows at each end; at 480 × 640 both margins double to 52, leaving 536; in landscape 240 − 52
// gives 188. With the panel shown, the height is the desktop rectangle's bottom minus its top, 188
// − 26 = 162. A full-screen running form gets the whole screen, but when the query fails 20 rows
// stay at each end of 640, leaving 600.
TEST_F(PlacementTest, WorkAreaFollowsTaskbarInputPanelAndFullScreen) {
    struct Case {
        const char* what;
        int32_t width, height;
        bool panel;
        platform::Rect desktop;
        bool full_screen;
        bool query_fails;
        Point position, size;
    };
    const Case cases[] = {
        {"portrait", 240, 320, false, {}, false, false, {0, 26}, {240, 268}},
        {"panel shown", 240, 320, true, {0, 26, 240, 188}, false, false, {0, 26}, {240, 162}},
        {"double resolution", 480, 640, false, {}, false, false, {0, 52}, {480, 536}},
        {"landscape", 320, 240, false, {}, false, false, {0, 26}, {320, 188}},
        {"full screen", 240, 320, false, {}, true, false, {0, 0}, {240, 320}},
        {"failed query", 480, 640, false, {}, true, true, {0, 20}, {480, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open_screen(c.width, c.height);
        platform::set_input_panel(c.panel, c.desktop);
        platform::set_sip_info_fails(c.query_fails);
        TestForm running(nullptr, props.get(), u"Full", &journal);
        running.set_full_screen(c.full_screen);
        // get_work_area takes the full-screen choice from the form installed here as running, so
        // it is set before the call.
        skinner::running_form() = &running;
        Point position, size;
        skinner::get_work_area(position, size);
        EXPECT_EQ(position, c.position);
        EXPECT_EQ(size, c.size);
        // Cleared at the end of each pass, because running is a local destroyed when the loop body
        // ends.
        skinner::running_form() = nullptr;
    }
}

// Start 1 centres the skin size in the work area: x = (240 − 160) / 2 = 40, y = 26 + (268 − 120) /
// 2 = 100. Start 2 centres on the parent: x = 20 + (155 − 160) / 2 = 18 with the halving
// truncated, y = 40 + (200 − 120) / 2 = 80. A placement lock keeps the old position and width but
// takes the skin's height; a position lock or a minimize box keeps only the position.
TEST_F(PlacementTest, StartPositionsWithLocksAndTheFirstPlacement) {
    struct Case {
        const char* what;
        int32_t start;
        int32_t minimize, placement, position_lock;
        // When first is true the form is placed only once, so its locks do not yet apply; compare
        // the two locked start 1 cases.
        bool first;
        bool parent;
        Point need;
        Point position, size;  // the window before
        Point want_position, want_size;
    };
    // Work area (0, 26) 240 × 268; the parent window at (20, 40), 155 × 200.
    const Case cases[] = {
        {"0 free", 0, 0, 0, 0, false, false, {160, 120}, {10, 50}, {200, 100}, {0, 0}, {160, 120}},
        {"0 placement lock", 0, 0, 1, 0, false, false, {160, 120}, {10, 50}, {200, 100}, {10, 50}, {200, 120}},
        {"0 position lock", 0, 0, 0, 1, false, false, {160, 120}, {10, 50}, {200, 100}, {10, 50}, {160, 120}},
        {"0 minimize box", 0, 1, 0, 0, false, false, {160, 120}, {10, 50}, {100, 100}, {10, 50}, {160, 120}},
        {"1 free", 1, 0, 0, 0, false, false, {160, 120}, {10, 50}, {200, 100}, {40, 100}, {160, 120}},
        {"1 locked, first", 1, 0, 1, 1, true, false, {160, 120}, {10, 50}, {200, 100}, {40, 100}, {160, 120}},
        {"1 locked later", 1, 0, 1, 0, false, false, {160, 120}, {10, 50}, {200, 100}, {10, 50}, {200, 120}},
        {"1 position lock later", 1, 0, 0, 1, false, false, {160, 120}, {10, 50}, {200, 100}, {10, 50}, {160, 120}},
        {"2 on the parent", 2, 0, 0, 0, false, true, {160, 120}, {10, 50}, {200, 100}, {18, 80}, {160, 120}},  // -5 halves to -2
        {"2 without parent", 2, 0, 0, 0, false, false, {160, 120}, {10, 50}, {200, 100}, {40, 100}, {160, 120}},
        // Centred forms stay inside the work area: no taller or wider than it, moved in
        // when their kept place or their parent would put them out.
        {"1 taller than the area", 1, 0, 0, 0, false, false, {200, 300}, {10, 50}, {200, 100}, {20, 26}, {200, 268}},
        {"2 larger than the area", 2, 0, 0, 0, false, true, {260, 300}, {10, 50}, {200, 100}, {0, 26}, {240, 268}},
        {"1 locked later, out of the area", 1, 0, 1, 0, false, false, {160, 120}, {150, 250}, {200, 100}, {40, 174},
         {200, 120}},
        {"2 wider than its parent at the edge", 2, 0, 0, 0, false, true, {230, 120}, {10, 50}, {200, 100}, {0, 80},
         {230, 120}},
        {"3 locked", 3, 1, 1, 1, false, false, {160, 120}, {10, 50}, {200, 100}, {0, 26}, {240, 268}},
        {"4 larger skin", 4, 0, 0, 0, false, false, {300, 100}, {10, 50}, {20, 20}, {0, 26}, {300, 268}},
        {"5", 5, 0, 0, 0, true, false, {160, 120}, {10, 50}, {20, 20}, {0, 26}, {240, 268}},
        {"other, larger window", 9, 0, 0, 0, false, false, {160, 120}, {10, 50}, {200, 130}, {10, 50}, {200, 130}},
        {"other, smaller window", -1, 0, 0, 0, false, false, {160, 120}, {10, 50}, {100, 100}, {10, 50}, {160, 120}},
    };
    // Made once, outside the loop; its place and size are what start 2 centres on for every case
    // that sets parent.
    TestForm parent(nullptr, props.get(), u"Full", &journal);
    parent.set_start_position(9);
    parent.move_window({20, 40}, {155, 200});
    // Clamping traced from the cases: a 300-high skin at start 1 is cut to 268 and set at y 26; a
    // kept place at (150, 250) sized 200 × 120 is pulled in to x 240 − 200 = 40 and y 26 + 268 −
    // 120 = 174; a 230-wide child would start at 20 − 37 = −17 and is moved to 0. Starts 3 and 5
    // fill the area, start 4 keeps the 300 width. For starts 9 and −1 each axis ends at the larger
    // of window and skin.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestForm form(c.parent ? &parent : nullptr, props.get(), u"Child", &journal);
        form.set_skin_size(c.need);
        form.set_start_position(c.start);
        form.set_locks(c.minimize, c.placement, c.position_lock);
        // A placement before the move makes the final call a later placement, so the locks take
        // effect on it.
        if (!c.first) form.place_window();
        form.move_window(c.position, c.size);
        form.place_window();
        EXPECT_EQ(form.get_window_position(), c.want_position);
        EXPECT_EQ(form.get_window_size(), c.want_size);
        EXPECT_EQ(form.get_size(), c.want_size);  // the controls were laid out over it
        EXPECT_FALSE(form.is_first_placement());
    }
}

// The style bits follow set_maximize_box and the minimize lock at each placement. The first
// placement leaves the taskbar shown; once a full-screen form is the running form, placing this
// form again hides the taskbar although this form never asked for full screen.
TEST_F(PlacementTest, StyleBitsAndTheShellsFullScreenState) {
    TestForm form(nullptr, props.get(), u"Full", &journal);
    TestForm full(nullptr, props.get(), u"Full", &journal);
    full.set_full_screen(true);
    form.set_maximize_box(1);
    form.set_locks(1, 0, 0);
    form.place_window();
    uint32_t style = static_cast<uint32_t>(platform::get_window_long(form.get_hwnd(), platform::GWL_STYLE));
    EXPECT_TRUE(style & platform::WS_MAXIMIZEBOX);
    EXPECT_TRUE(style & platform::WS_MINIMIZEBOX);
    platform::FullScreenState state = platform::get_full_screen_state(form.get_hwnd());
    EXPECT_FALSE(state.taskbar_hidden);
    EXPECT_TRUE(state.sip_button_hidden);  // no main menu

    form.set_maximize_box(0);
    skinner::running_form() = &full;
    form.place_window();
    style = static_cast<uint32_t>(platform::get_window_long(form.get_hwnd(), platform::GWL_STYLE));
    EXPECT_FALSE(style & platform::WS_MAXIMIZEBOX);
    state = platform::get_full_screen_state(form.get_hwnd());
    EXPECT_TRUE(state.taskbar_hidden);
    EXPECT_TRUE(state.sip_button_hidden);
    // Reset so the global does not keep pointing at the local full after the test.
    skinner::running_form() = nullptr;
}

// The lambda reads the composed screen through a surface DC over 240 × 320, sampling the strip at
// row 5 and the form at row 30. Once the form asks the shell to hide the taskbar, row 5 no longer
// shows the strip's colour.
TEST_F(PlacementTest, TheTaskbarShowsTheForegroundTitleUnlessItAskedForFullScreen) {
    TestForm form(nullptr, props.get(), u"Full", &journal);
    show(form);
    platform::set_foreground_window(form.get_hwnd());
    EXPECT_TRUE(platform::is_taskbar_shown());
    auto pixel = [](int32_t x, int32_t y) {
        auto* screen = const_cast<platform::Bitmap*>(platform::screen_compose());
        platform::DcPtr dc = platform::create_surface_dc(screen, {}, platform::Rect{0, 0, 240, 320});
        return platform::get_pixel(dc.get(), x, y);
    };
    EXPECT_EQ(pixel(200, 5), platform::rgb(0x26, 0x2B, 0x36));  // the strip's panel colour
    EXPECT_EQ(pixel(200, 30), platform::rgb(0x1B, 0x1F, 0x27));  // the form's surface below it
    platform::sh_full_screen(form.get_hwnd(), platform::SHFS_HIDETASKBAR);
    EXPECT_FALSE(platform::is_taskbar_shown());
    EXPECT_NE(pixel(200, 5), platform::rgb(0x26, 0x2B, 0x36));
}

}  // namespace

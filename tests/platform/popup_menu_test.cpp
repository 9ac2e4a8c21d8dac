// Popup menus shown as windows (as on a display): answered by keys and taps in their
// nested loop, placed by their alignment and kept on the screen, sub-menus beside
// their item, other messages handled meanwhile.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/screen.h"
#include "platform/shell.h"
#include "platform/window.h"
#include "support/png_image.h"
#include "support/test_support.h"

using namespace platform;

namespace {

// What the owner does with WM_USER, or its timer, while a menu runs: the test's step.
std::function<void()> g_step;
// Counts the WM_USER and WM_TIMER messages the owner handles. Each case resets it to zero and
// expects at least one, which shows that the owner's own messages are dispatched while
// track_popup_menu runs its loop.
int32_t g_user_messages = 0;

// The owner treats WM_USER and WM_TIMER alike as the signal to run the pending step. The step is
// moved out and g_step cleared before it runs, so a step that calls later() installs the next step
// without having it wiped on return.
LResult owner_proc(Hwnd h, uint32_t m, WParam w, LParam l) {
    if (m == WM_USER || m == WM_TIMER) {
        // Timer 1 fires once: it is killed at its first tick, so each later() runs its step a
        // single time.
        if (m == WM_TIMER) kill_timer(h, 1);
        ++g_user_messages;
        auto step = std::move(g_step);  // a step may set the next one
        g_step = nullptr;
        if (step) step();
        return 0;
    }
    return default_window_proc(h, m, w, l);
}

// The next step, once the input queued so far is handled (a timer comes only then).
void later(std::function<void()> step) {
    // Arms timer 1 on the active window and advances the virtual clock by the full 10 ms period,
    // so the timer is due at once. Because its message comes only after the queued input, the step
    // sees the effect of the keys or taps sent before it, such as a sub-menu that a tap opened.
    g_step = std::move(step);
    set_timer(get_active_window(), 1, 10);
    advance_clock(10);
}

// Each test starts from a reset window system, the test font and a virtual clock, on a headless
// 240x320 screen with menus shown as windows. The menu's entries are Open (id 1), Save (id 2), a
// separator, Recent and Quit (id 3), at indices 0 to 4, with a.wav (10) and b.wav (11) at level 1.
class PopupMenuWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_window_system();
        set_test_font(6);
        use_virtual_clock(1000);
        ASSERT_TRUE(screen_open(DisplayBackend::Headless));
        show_menu_windows(true);
        register_class(WndClass{0, owner_proc, u"MenuOwner"});
        owner = create_window(0, u"MenuOwner", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, {});
        // Lets the owner's creation messages be handled before any menu is tracked.
        pump_until_idle();
        // Open, Save (grayed), a separator, Recent > {a.wav, b.wav}, Quit (checked).
        menu = create_popup_menu();
        recent = create_popup_menu();
        append_menu(menu, MF_STRING, 1, u"Open\tCtrl+O");
        append_menu(menu, MF_GRAYED, 2, u"Save");
        append_menu(menu, MF_SEPARATOR, 0, u"");
        append_menu(recent, MF_STRING, 10, u"a.wav");
        append_menu(recent, MF_STRING, 11, u"b.wav");
        append_menu(menu, MF_POPUP, recent, u"Recent");
        append_menu(menu, MF_CHECKED, 3, u"Quit");
    }
    // g_step is cleared first, so a step left unrun by a failed case cannot fire in the next test.
    // The screen is closed and opened again, so the next test gets a fresh headless screen rather
    // than a size that set_screen_size left behind.
    void TearDown() override {
        g_step = nullptr;
        destroy_menu(menu);
        reset_window_system();
        unregister_class(u"MenuOwner");
        set_test_font(0);
        screen_close();
        screen_open(DisplayBackend::Headless);
    }

    static void keys(std::initializer_list<uint32_t> vks) {
        for (uint32_t vk : vks) {
            input_key(vk, true);
            input_key(vk, false);
        }
    }
    // Level 0 is the menu and level 1 its open sub-menu. The index counts separators too. If the
    // item is not shown, the current test fails and the centre of whatever r holds is returned.
    static Point centre_of(size_t level, size_t index) {
        Rect r;
        EXPECT_TRUE(get_popup_menu_item(level, index, &r)) << level << "/" << index;
        return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    static void tap_at(Point p) {
        input_stylus(StylusAction::Down, p);
        input_stylus(StylusAction::Up, p);
    }
    // Runs `step` inside the menu's loop (a posted message), then opens the menu.
    int32_t track_with_step(std::function<void()> step, uint32_t flags = TPM_RETURNCMD, Point at = {20, 40}) {
        // The WM_USER is posted before tracking starts, so it waits in the queue until the menu's
        // own loop dispatches it, and the step then runs with the menu on screen. With
        // TPM_RETURNCMD the call returns the chosen id, or 0 when the menu is dismissed.
        g_step = std::move(step);
        post_message(owner, WM_USER);
        return track_popup_menu(menu, flags, at.x, at.y, owner);
    }

    Hwnd owner;
    Hmenu menu = 0, recent = 0;
};

// Trace of the fourth case: Down three times lights Open, then Save, then skips the separator to
// Recent. Right opens the sub-menu at a.wav, Down moves to b.wav and Enter returns 11. In the
// fifth case, Up twice from nothing gives Quit and then Recent, and the first Enter opens it while
// the second chooses a.wav (10).
TEST_F(PopupMenuWindowTest, KeysAndTapsChooseDismissAndWalkSubMenus) {
    struct Case {
        const char* what;
        std::function<void()> step;
        int32_t answer;
    } cases[] = {
        {"Down, Enter: the first item", [] { keys({VK_DOWN, VK_RETURN}); }, 1},
        {"a grayed item lights up but Enter leaves it; Escape dismisses",
         [] { keys({VK_DOWN, VK_DOWN, VK_RETURN, VK_ESCAPE}); }, 0},
        {"Up from nothing: the last item", [] { keys({VK_UP, VK_RETURN}); }, 3},
        {"Down skips the separator; Right opens the sub-menu at its first item",
         [] { keys({VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN}); }, 11},
        {"Enter opens a sub-menu too", [] { keys({VK_UP, VK_UP, VK_RETURN, VK_RETURN}); }, 10},
        {"Left closes the sub-menu, Escape then the menu",
         [] { keys({VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_LEFT, VK_ESCAPE}); }, 0},
        {"Escape in a sub-menu closes only it", [] { keys({VK_UP, VK_UP, VK_RIGHT, VK_ESCAPE, VK_DOWN, VK_RETURN}); },
         3},
        {"a tap on an item", [] { tap_at(centre_of(0, 0)); }, 1},
        {"a tap outside", [] { tap_at(Point{230, 300}); }, 0},
        {"a tap on the sub-menu item opens it; a tap there chooses",
         [] {
             // The sub-menu exists only once this tap is handled, so the tap inside it waits for
             // later(), which lets centre_of(1, 0) find the item.
             tap_at(centre_of(0, 3));
             later([] { tap_at(centre_of(1, 0)); });
         },
         10},
        {"a tap on the grayed item leaves the menu open", [] {
             // The grayed item keeps the loop running, so only the Escape ends it, and the answer
             // is 0.
             tap_at(centre_of(0, 1));
             keys({VK_ESCAPE});
         },
         0},
    };
    // After each case the menu must have left no trace: one modal history entry with the same
    // answer, no capture, no menu window of any level, and the owner still active.
    for (const Case& c : cases) {
        clear_modal_history();
        g_user_messages = 0;
        EXPECT_EQ(track_with_step(c.step), c.answer) << c.what;
        EXPECT_GE(g_user_messages, 1) << "other messages flow while the menu is up: " << c.what;
        auto shown = modal_history();
        ASSERT_EQ(shown.size(), 1u) << c.what;
        EXPECT_EQ(shown[0].answer, c.answer) << c.what;
        EXPECT_EQ(get_capture(), Hwnd{}) << c.what;
        EXPECT_EQ(find_window(u"TolvaneMenu"), Hwnd{}) << "every level is gone: " << c.what;
        EXPECT_EQ(get_active_window(), owner) << "the menu never takes the activation: " << c.what;
    }
}

// The pen's release is queued before track_popup_menu starts, so the menu's loop receives it. The
// answer 0 shows that the release chose nothing and that the Escape ended the menu.
TEST_F(PopupMenuWindowTest, TheReleaseOfThePressThatOpenedItChoosesNothing) {
    // The pen went down before the menu (a tap-and-hold that asked for it) and comes
    // up over its first item.
    input_stylus(StylusAction::Down, Point{22, 42});
    pump_until_idle();
    input_stylus(StylusAction::Up, Point{22, 42});
    EXPECT_EQ(track_with_step([] { keys({VK_ESCAPE}); }), 0);
}

TEST_F(PopupMenuWindowTest, MenusArePlacedByTheirAlignmentAndKeptOnTheScreen) {
    struct Case {
        const char* what;
        uint32_t flags;
        Point at;
        std::function<bool(const Rect&)> check;
    } cases[] = {
        {"left, top: at the point", TPM_LEFTALIGN | TPM_TOPALIGN, {20, 40},
         [](const Rect& r) { return r.left == 20 && r.top == 40; }},
        {"right, bottom: the point is the bottom-right corner", TPM_RIGHTALIGN | TPM_BOTTOMALIGN, {200, 300},
         [](const Rect& r) { return r.right == 200 && r.bottom == 300; }},
        {"centred both ways", TPM_CENTERALIGN | TPM_VCENTERALIGN, {120, 160},
         [](const Rect& r) {
             // A tolerance of one pixel allows for rounding when a size is odd.
             return std::abs((r.left + r.right) / 2 - 120) <= 1 && std::abs((r.top + r.bottom) / 2 - 160) <= 1;
         }},
        {"beyond the bottom-right corner: moved in", TPM_LEFTALIGN, {235, 315},
         [](const Rect& r) { return r.right == 240 && r.bottom == 320; }},
        {"beyond the top-left corner: moved in, below the taskbar strip", TPM_RIGHTALIGN | TPM_BOTTOMALIGN, {5, 5},
         [](const Rect& r) { return r.left == 0 && r.top == taskbar_height(240); }},
    };
    // In each case Recent's sub-menu is opened. The step records the menu's rect, Recent's item
    // and the sub-menu's first item, and two Escapes then close the sub-menu and the menu.
    for (const Case& c : cases) {
        Rect menu_rect, sub_rect, recent_item;
        track_with_step(
            [&] {
                Hwnd w = find_window(u"TolvaneMenu");
                get_window_rect(w, &menu_rect);
                keys({VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT});
                later([&] {
                    get_popup_menu_item(0, 3, &recent_item);
                    Rect r;
                    // sub_rect is set only when the sub-menu's first item is shown, so the
                    // assertion below catches a sub-menu that never opened.
                    if (get_popup_menu_item(1, 0, &r)) sub_rect = r;
                    keys({VK_ESCAPE, VK_ESCAPE});
                });
            },
            c.flags | TPM_RETURNCMD, c.at);
        EXPECT_TRUE(c.check(menu_rect)) << c.what << ": " << menu_rect.left << "," << menu_rect.top << " "
                                        << menu_rect.right << "," << menu_rect.bottom;
        ASSERT_FALSE(sub_rect.is_empty()) << c.what;
        // The sub-menu opens beside its item: right of the menu when it fits, else left;
        // where neither side has room it is moved in as far as needed.
        const int32_t width = sub_rect.width();
        // Two pixels of slack allow the edges to overlap slightly. sub_rect is the first item's
        // rect, so its width stands for the sub-menu's width.
        bool right_side = sub_rect.left >= menu_rect.right - 2;
        bool left_side = sub_rect.right <= menu_rect.left + 2;
        // The side check applies only when one side has room. In the bottom-right case the menu
        // ends at x 240, so the right side has 0 pixels and only the left side can qualify.
        if (240 - menu_rect.right >= width - 1 || menu_rect.left >= width - 1) {
            EXPECT_TRUE(right_side || left_side) << c.what << ": sub " << sub_rect.left << ".." << sub_rect.right
                                                 << ", menu " << menu_rect.left << ".." << menu_rect.right;
        }
        EXPECT_GE(sub_rect.left, 0) << c.what;
        EXPECT_LE(sub_rect.right, 240) << c.what;
        // The sub-menu's first item lines up with Recent's item, within two pixels.
        EXPECT_LE(std::abs(sub_rect.top - recent_item.top), 2) << c.what;
    }
}

}  // namespace

namespace {

// The file explorer's longest menu in shape: 16 entries, 5 separators, ids 1..16.
Hmenu make_long_menu() {
    // A null label adds a separator with id 0. Each label takes the next id from 1, so 16 labels
    // and 5 separators fill indices 0 to 20.
    Hmenu long_menu = create_popup_menu();
    const char16_t* labels[] = {u"Cut", u"Copy", u"Paste", u"Delete", u"Rename", nullptr, u"New Folder",
                                u"New Playlist", nullptr, u"Send", u"Bookmarks...", u"ID3 Tag...",
                                u"Convert to MP3", nullptr, u"Play Route", nullptr, u"Properties...",
                                nullptr, u"Select All", u"Add File", u"Refresh"};
    uint32_t id = 0;
    for (const char16_t* label : labels)
        append_menu(long_menu, label ? MF_STRING : MF_SEPARATOR, label ? ++id : 0, label ? label : u"");
    return long_menu;
}
// Indices count separators, so the sixteenth label sits at index 20.
constexpr size_t kLastIndex = 20;  // "Refresh", id 16
constexpr int32_t kLastId = 16;

// The tests read the scroll position from this function: the lowest index for which it holds true
// is the top entry shown.
bool is_shown(size_t index) {
    Rect r;
    return get_popup_menu_item(0, index, &r);
}
Rect menu_window_rect() {
    Rect r;
    get_window_rect(find_window(u"TolvaneMenu"), &r);
    return r;
}
// A point on the level's scroll arrow: a few pixels inside its top or bottom edge.
Point arrow_point(bool up) {
    const Rect r = menu_window_rect();
    // At 192 dpi or more the point lies 8 pixels inside the edge instead of 4.
    const int32_t inside = 4 * (get_screen_config().dpi >= 192 ? 2 : 1);
    return Point{(r.left + r.right) / 2, up ? r.top + inside : r.bottom - inside};
}

// The test is parameterized by screen width and height. SetUp resizes the screen and stretches the
// owner over it before it builds the long menu.
class LongPopupMenuTest : public PopupMenuWindowTest, public ::testing::WithParamInterface<Point> {
  protected:
    void SetUp() override {
        PopupMenuWindowTest::SetUp();
        ASSERT_TRUE(set_screen_size(GetParam().x, GetParam().y));
        move_window(owner, 0, 0, GetParam().x, GetParam().y, false);
        pump_until_idle();
        long_menu = make_long_menu();
    }
    void TearDown() override {
        destroy_menu(long_menu);
        PopupMenuWindowTest::TearDown();
    }
    int32_t track_long(std::function<void()> step, Point at = {20, 60}) {
        g_step = std::move(step);
        post_message(owner, WM_USER);
        return track_popup_menu(long_menu, TPM_RETURNCMD, at.x, at.y, owner);
    }
    // Taps on the down arrow, one step at a time, until the last entry shows; then taps it.
    static void tap_down_until_last_shows(int* taps) {
        if (is_shown(kLastIndex)) {
            tap_at(centre_of(0, kLastIndex));
        } else if (++*taps > 40) {
            keys({VK_ESCAPE});
        } else {
            tap_at(arrow_point(false));
            later([taps] { tap_down_until_last_shows(taps); });
        }
    }
    Hmenu long_menu = 0;
};


TEST_P(LongPopupMenuTest, StaysInsideTheWorkAreaAndScrollsToItsLastEntryByTapsAndKeys) {
    const ScreenConfig screen = get_screen_config();
    Rect placed;
    // last_shown starts out true and first_shown false, so the expectations fail if the step never
    // runs.
    bool first_shown = false, last_shown = true;
    int taps = 0;
    EXPECT_EQ(track_long([&] {
                  placed = menu_window_rect();
                  first_shown = is_shown(0);
                  last_shown = is_shown(kLastIndex);
                  later([&] { tap_down_until_last_shows(&taps); });
              }),
              kLastId);
    EXPECT_GE(placed.top, taskbar_height(screen.width)) << "below the taskbar strip";
    EXPECT_LE(placed.bottom, screen.height);
    EXPECT_GE(placed.left, 0);
    EXPECT_LE(placed.right, screen.width);
    EXPECT_TRUE(first_shown);
    EXPECT_FALSE(last_shown) << "the menu is taller than the screen: it starts scrolled to its top";
    EXPECT_GE(taps, 1);

    struct Case {
        const char* what;
        std::function<void()> step;
        int32_t answer;
    } cases[] = {
        {"End, Enter", [] { keys({VK_END, VK_RETURN}); }, kLastId},
        {"Up from nothing wraps to the last entry", [] { keys({VK_UP, VK_RETURN}); }, kLastId},
        {"Down past the end wraps to the top and scrolls back", [] { keys({VK_END, VK_DOWN, VK_RETURN}); }, 1},
        {"Home after End", [] { keys({VK_END, VK_HOME, VK_RETURN}); }, 1},
    };
    // Each case opens the menu afresh, so nothing is lit and the menu is scrolled to its top when
    // the keys arrive.
    for (const Case& c : cases)
        EXPECT_EQ(track_long(c.step), c.answer) << c.what;
}

// End scrolls the last entry into view. The index of the top entry then shown is recorded, and one
// tap on the up arrow must move the top back by exactly one entry.
TEST_P(LongPopupMenuTest, KeysScrollTheLitEntryIntoViewAndTheUpArrowStepsBack) {
    size_t top_at_end = 0, top_after_tap = 0;
    bool lit_shown = false;
    track_long([&] {
        keys({VK_END});
        later([&] {
            lit_shown = is_shown(kLastIndex);
            while (!is_shown(top_at_end)) ++top_at_end;
            tap_at(arrow_point(true));
            later([&] {
                while (!is_shown(top_after_tap)) ++top_after_tap;
                keys({VK_ESCAPE});
            });
        });
    });
    EXPECT_TRUE(lit_shown);
    EXPECT_GT(top_at_end, 0u);
    EXPECT_EQ(top_after_tap + 1, top_at_end);
}

TEST_P(LongPopupMenuTest, HoldingThePenOnAnArrowKeepsScrolling) {
    size_t top_after_hold = 0;
    track_long([&] {
        input_stylus(StylusAction::Down, arrow_point(false));
        later([&] {
            // Advancing the virtual clock lets the arrow's repeat fire while the pen stays down.
            // later() between the jumps lets each step be handled before the next.
            advance_clock(2000);
            later([&] {
                advance_clock(2000);
                later([&] {
                    while (!is_shown(top_after_hold)) ++top_after_hold;
                    input_stylus(StylusAction::Up, arrow_point(false));
                    keys({VK_ESCAPE});
                });
            });
        });
    });
    EXPECT_GE(top_after_hold, 2u) << "one step for the press, more while it is held";
}

// The instances are named after the screen size, for example 240x320.
INSTANTIATE_TEST_SUITE_P(Screens, LongPopupMenuTest, ::testing::Values(Point{240, 320}, Point{640, 480}),
                         [](const auto& info) {
                             return std::to_string(info.param.x) + "x" + std::to_string(info.param.y);
                         });

// A menu that fits draws as it always has: no arrows, every entry where it was.
// A turn of the screen while a menu is open fits it into the new work area: moved in,
// and no taller than the new area (scrolling then).
TEST_F(PopupMenuWindowTest, ATurnOfTheScreenKeepsTheOpenMenuInsideTheWorkArea) {
    // The first case turns 240x320 into 320x240 with the menu opened at y 300, below the new
    // height of 240, so the menu must move up. The second case turns 480x640 into 640x480 with the
    // long menu.
    Hmenu long_menu = make_long_menu();
    const struct {
        const char* what;
        Point before, after;
        Hmenu menu;
        Point at;
    } cases[] = {
        {"a short menu near the bottom", {240, 320}, {320, 240}, menu, {20, 300}},
        {"a long menu on the large screen", {480, 640}, {640, 480}, long_menu, {400, 600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(set_screen_size(c.before.x, c.before.y));
        move_window(owner, 0, 0, c.before.x, c.before.y, false);
        pump_until_idle();
        Rect turned;
        bool first_shown = false;
        // The screen size changes inside the menu's loop. The rect is read in a later() step, so
        // the resize has been handled first.
        g_step = [&] {
            ASSERT_TRUE(set_screen_size(c.after.x, c.after.y));
            later([&] {
                turned = menu_window_rect();
                first_shown = is_shown(0);
                keys({VK_ESCAPE});
            });
        };
        post_message(owner, WM_USER);
        EXPECT_EQ(track_popup_menu(c.menu, TPM_RETURNCMD, c.at.x, c.at.y, owner), 0);
        EXPECT_GE(turned.top, taskbar_height(c.after.x));
        EXPECT_LE(turned.bottom, c.after.y);
        EXPECT_GE(turned.left, 0);
        EXPECT_LE(turned.right, c.after.x);
        EXPECT_FALSE(turned.is_empty());
        EXPECT_TRUE(first_shown);
    }
    destroy_menu(long_menu);
}

TEST_F(PopupMenuWindowTest, AShortMenuDrawsAsBefore) {
    const auto path = test::make_temp_subdir("popup_menu") / "popup_menu_short.png";
    // Down lights Open. The dump waits for later(), so the highlight is drawn before the screen is
    // saved and compared with the golden image.
    track_with_step([&] {
        keys({VK_DOWN});
        later([&] {
            ASSERT_TRUE(screen_dump_png(path.u16string()));
            keys({VK_ESCAPE});
        });
    });
    test::expect_matches_golden(path, "popup_menu_short.png");
}

}  // namespace

// Popup menus shown as windows (as on a display): answered by keys and taps in their
// nested loop, placed by their alignment and kept on the screen, sub-menus beside
// their item, other messages handled meanwhile.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/screen.h"
#include "platform/window.h"

using namespace platform;

namespace {

// What the owner does with WM_USER, or its timer, while a menu runs: the test's step.
std::function<void()> g_step;
int32_t g_user_messages = 0;

LResult owner_proc(Hwnd h, uint32_t m, WParam w, LParam l) {
    if (m == WM_USER || m == WM_TIMER) {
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
    g_step = std::move(step);
    set_timer(get_active_window(), 1, 10);
    advance_clock(10);
}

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
    void TearDown() override {
        g_step = nullptr;
        destroy_menu(menu);
        reset_window_system();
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
        g_step = std::move(step);
        post_message(owner, WM_USER);
        return track_popup_menu(menu, flags, at.x, at.y, owner);
    }

    Hwnd owner;
    Hmenu menu = 0, recent = 0;
};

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
             tap_at(centre_of(0, 3));
             later([] { tap_at(centre_of(1, 0)); });
         },
         10},
        {"a tap on the grayed item leaves the menu open", [] {
             tap_at(centre_of(0, 1));
             keys({VK_ESCAPE});
         },
         0},
    };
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
             return std::abs((r.left + r.right) / 2 - 120) <= 1 && std::abs((r.top + r.bottom) / 2 - 160) <= 1;
         }},
        {"beyond the bottom-right corner: moved in", TPM_LEFTALIGN, {235, 315},
         [](const Rect& r) { return r.right == 240 && r.bottom == 320; }},
        {"beyond the top-left corner: moved in", TPM_RIGHTALIGN | TPM_BOTTOMALIGN, {5, 5},
         [](const Rect& r) { return r.left == 0 && r.top == 0; }},
    };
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
        bool right_side = sub_rect.left >= menu_rect.right - 2;
        bool left_side = sub_rect.right <= menu_rect.left + 2;
        if (240 - menu_rect.right >= width - 1 || menu_rect.left >= width - 1)
            EXPECT_TRUE(right_side || left_side) << c.what << ": sub " << sub_rect.left << ".." << sub_rect.right
                                                 << ", menu " << menu_rect.left << ".." << menu_rect.right;
        EXPECT_GE(sub_rect.left, 0) << c.what;
        EXPECT_LE(sub_rect.right, 240) << c.what;
        EXPECT_LE(std::abs(sub_rect.top - recent_item.top), 2) << c.what;
    }
}

}  // namespace

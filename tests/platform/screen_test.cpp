#include "platform/screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>

#include "base/utf.h"
#include "platform/screen/presenter.h"
#include "platform/window.h"
#include "screen_scene.h"
#include "support/png_image.h"
#include "support/test_support.h"

using namespace platform;

namespace {

using test::decode_png;
using test::Image;

std::vector<uint32_t> pixels(const Bitmap& b) {
    BitmapDesc d;
    if (!get_object(&b, &d)) return {};
    const auto* first = reinterpret_cast<const uint32_t*>(d.bits);
    return std::vector<uint32_t>(first, first + static_cast<ptrdiff_t>(d.width) * std::abs(d.height));
}

class ScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_window_system();
        ASSERT_TRUE(screen_open(DisplayBackend::Headless));
    }
    void TearDown() override {
        set_display_power(true);
        reset_window_system();
        // Some procedures capture a test's locals; a later test registers its own.
        for (const char16_t* name : {u"SceneWindow", u"Listener", u"Progress", u"Closing", u"Painted", u"Plain"})
            unregister_class(name);
        screen_close();
        screen_open(DisplayBackend::Headless);
    }
};

TEST_F(ScreenTest, ComposesVisibleWindowsBottomToTopWithChildrenClippedToParents) {
    scene::build();
    pump_until_idle();
    auto path = test::temp_dir() / "screen.png";
    ASSERT_TRUE(screen_dump_png(liba::from_utf8(path.string())));
    Image shot = decode_png(test::read_file(path));
    ASSERT_EQ(shot.width, 240);
    ASSERT_EQ(shot.height, 320);
    for (const scene::Probe& p : scene::probes)
        EXPECT_EQ(shot.at(p.at), p.colour) << p.at.x << "," << p.at.y;

    // The display switched off by the driver escape shows black; the escape reports it.
    uint32_t off[3] = {12, 1, 4};
    int32_t asked = SETPOWERMANAGEMENT;
    ASSERT_GT(ext_escape(nullptr, QUERYESCSUPPORT, &asked, 4, nullptr, 0), 0);
    ASSERT_GT(ext_escape(nullptr, SETPOWERMANAGEMENT, off, 12, nullptr, 0), 0);
    uint32_t state[3] = {};
    ext_escape(nullptr, GETPOWERMANAGEMENT, nullptr, 0, state, 12);
    EXPECT_EQ(state[2], 4u);
    EXPECT_FALSE(is_display_on());
    Image dark = decode_png(screen_png());
    EXPECT_EQ(dark.at({50, 70}), rgb(0, 0, 0));
    EXPECT_EQ(dark.at({5, 5}), rgb(0, 0, 0));
    asked = 1234;
    EXPECT_EQ(ext_escape(nullptr, QUERYESCSUPPORT, &asked, 4, nullptr, 0), 0);
}

TEST_F(ScreenTest, TapsOnTheScreenReachTheWindowUnderThem) {
    scene::Scene s = scene::build();
    pump_until_idle();
    std::vector<std::pair<Hwnd, Point>> taps;
    screen_tap({55, 75});
    screen_tap({145, 155});
    pump_until_idle([&](const Msg& m) {
        if (m.message == WM_LBUTTONDOWN) taps.push_back({m.hwnd, point_from_lparam(m.lparam)});
        dispatch_message(m);
        return true;
    });
    ASSERT_EQ(taps.size(), 2u);
    EXPECT_EQ(taps[0].first, s.inner);
    EXPECT_EQ(taps[0].second, (Point{5, 5}));
    EXPECT_EQ(taps[1].first, s.back) << "outside the popup, its child is clipped away";
}

TEST_F(ScreenTest, SizeChangeResizesTheFramebufferAndTellsTopLevelWindows) {
    std::vector<WParam> told;
    register_class(WndClass{0,
                            [&](Hwnd h, uint32_t m, WParam w, LParam l) -> LResult {
                                if (m == WM_SETTINGCHANGE) told.push_back(w);
                                return default_window_proc(h, m, w, l);
                            },
                            u"Listener"});
    Hwnd h = create_window(0, u"Listener", u"", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, {});
    EXPECT_FALSE(set_screen_size(300, 300));
    ASSERT_TRUE(set_screen_size(640, 480));
    EXPECT_EQ(told, std::vector<WParam>{SETTINGCHANGE_RESET});
    Image shot = decode_png(screen_png());
    EXPECT_EQ(shot.width, 640);
    EXPECT_EQ(shot.height, 480);
    EXPECT_EQ(get_screen_config().dpi, 192);
    destroy_window(h);
    set_screen_size(240, 320);
}

// A presenter that records what the screen asks of it; its display can hold a tap and
// a close for the next poll.
class FakePresenter final : public screen::Presenter {
  public:
    struct Record {
        int presents = 0;
        std::vector<Rect> changed;        // each present's changed part
        std::vector<uint32_t> last_frame;  // the framebuffer as the last present had it
        int polls = 0;
        std::u16string title;
        std::optional<Point> tap;
        bool close = false;
        int shows = 0;
        std::vector<CursorShape> cursors;
    };
    explicit FakePresenter(Record* r) : r_(r) {}
    void present(const Bitmap& frame, const Rect& changed) override {
        r_->presents++;
        r_->changed.push_back(changed);
        r_->last_frame = pixels(frame);
    }
    bool poll() override {
        r_->polls++;
        if (r_->tap) screen_tap(*std::exchange(r_->tap, std::nullopt));
        return !std::exchange(r_->close, false);
    }
    void wait(int32_t) override {}
    void wake() override {}
    void set_title(std::u16string_view title) override { r_->title = title; }
    void resize(int32_t, int32_t) override {}
    std::vector<uint32_t> read_back() override { return {}; }
    int32_t zoom() const override { return 1; }
    void show() override { r_->shows++; }
    void set_cursor(CursorShape shape) override { r_->cursors.push_back(shape); }

  private:
    Record* r_;
};

// A program that only peeks (a progress form's loop) still shows a frame per frame time
// when its screen changed, and still gets the display's taps; the display's window
// follows the foreground window's title.
TEST_F(ScreenTest, PeekOnlyLoopPresentsEachFrameAndReadsTheDisplay) {
    use_virtual_clock(1000);
    FakePresenter::Record r;
    ASSERT_TRUE(screen::screen_open_with(std::make_unique<FakePresenter>(&r)));
    std::vector<Point> taps;
    register_class(WndClass{0,
                            [&](Hwnd h, uint32_t m, WParam w, LParam l) -> LResult {
                                if (m == WM_LBUTTONDOWN) taps.push_back(point_from_lparam(l));
                                return default_window_proc(h, m, w, l);
                            },
                            u"Progress"});
    Hwnd h = create_window(0, u"Progress", u"Copying", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, {});
    Msg m;
    auto peek_all = [&] {
        while (peek_message(&m, {}, 0, 0, PM_REMOVE))
            dispatch_message(m);
    };
    peek_all();
    for (int frame = 0; frame < 5; ++frame) {
        int before = r.presents;
        invalidate_rect(h, nullptr, false);  // the progress moved
        peek_all();
        advance_clock(screen::kFrameMs);
        peek_all();
        EXPECT_EQ(r.presents, before + 1) << "frame " << frame;
    }
    EXPECT_EQ(r.title, u"Copying");
    int before = r.presents;
    advance_clock(screen::kFrameMs);
    peek_all();
    EXPECT_EQ(r.presents, before) << "nothing changed, nothing presented";
    EXPECT_GE(r.polls, 6);

    r.tap = Point{12, 34};  // the Cancel button
    advance_clock(screen::kFrameMs);
    peek_all();
    EXPECT_EQ(taps, std::vector<Point>{(Point{12, 34})});
    destroy_window(h);
}

// Closing the display asks the shown top-level windows to close, top first: a modal
// window that hides on WM_CLOSE, then its owner; one that refuses stops the round.
TEST_F(ScreenTest, ClosingTheDisplayClosesWindowsTopFirstUntilOneRefuses) {
    FakePresenter::Record r;
    ASSERT_TRUE(screen::screen_open_with(std::make_unique<FakePresenter>(&r)));
    std::vector<std::u16string> asked;
    bool main_refuses = true;
    register_class(WndClass{0,
                            [&](Hwnd h, uint32_t m, WParam w, LParam l) -> LResult {
                                if (m != WM_CLOSE) return default_window_proc(h, m, w, l);
                                asked.push_back(get_window_text(h));
                                if (get_window_text(h) != u"Main" || !main_refuses) show_window(h, SW_HIDE);
                                return 0;
                            },
                            u"Closing"});
    Hwnd main = create_window(0, u"Closing", u"Main", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, {});
    Hwnd modal = create_window(0, u"Closing", u"Modal", WS_POPUP | WS_VISIBLE, 20, 20, 200, 100, main);
    pump_until_idle();
    EXPECT_EQ(r.title, u"Modal");
    r.close = true;
    pump_until_idle();
    EXPECT_EQ(asked, (std::vector<std::u16string>{u"Modal", u"Main"}));
    EXPECT_TRUE(is_window_visible(main)) << "it refused";
    main_refuses = false;
    show_window(modal, SW_SHOW);
    asked.clear();
    r.close = true;
    pump_until_idle();
    EXPECT_EQ(asked, (std::vector<std::u16string>{u"Modal", u"Main"}));
    EXPECT_FALSE(is_window_visible(main));
}

// A paint changes the screen only where it drew: just that part is composed and handed
// to the presenter, and the frame is the same as a whole composition. Windows that move
// and a taskbar title that changes are shown whole.
TEST_F(ScreenTest, PresentsOnlyThePaintedPartAndItsFrameMatchesAWholeComposition) {
    // The clock stands still, so no frame time runs out while a change is handled: a
    // move and the repaint it causes are presented together at any machine speed.
    use_virtual_clock(1000);
    FakePresenter::Record r;
    ASSERT_TRUE(screen::screen_open_with(std::make_unique<FakePresenter>(&r)));
    Hwnd form, clock;
    Colour form_colour = rgb(0x1B, 0x1F, 0x27), clock_colour = rgb(0x3F, 0xA7, 0xF5);
    register_class(WndClass{0,
                            [&](Hwnd h, uint32_t m, WParam w, LParam l) -> LResult {
                                if (m != WM_PAINT) return default_window_proc(h, m, w, l);
                                PaintStruct ps;
                                Dc* dc = begin_paint(h, &ps);
                                Rect client;
                                get_client_rect(h, &client);
                                fill_rect(dc, client, Brush{h == form ? form_colour : clock_colour});  // clipped to what was invalid
                                end_paint(h, &ps);
                                return 0;
                            },
                            u"Painted"});
    form = create_window(0, u"Painted", u"Form", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, {});
    clock = create_window(0, u"Painted", u"", WS_CHILD | WS_VISIBLE, 20, 40, 50, 30, form);
    pump_until_idle();
    ASSERT_FALSE(r.changed.empty());
    EXPECT_EQ(r.changed.front(), (Rect{0, 0, 240, 320})) << "the first frame is whole";

    const struct {
        const char* what;
        std::function<void()> change;
        Rect presented;
    } cases[] = {
        {"a part of the child repainted",
         [&] {
             clock_colour = rgb(0xE5, 0x48, 0x4D);
             Rect digit{5, 5, 15, 25};
             invalidate_rect(clock, &digit, false);
         },
         Rect{25, 45, 35, 65}},
        {"two parts of the form: their bounding rectangle",
         [&] {
             form_colour = rgb(0x26, 0x2B, 0x36);
             Rect a{100, 100, 110, 110}, b{150, 200, 160, 230};
             invalidate_rect(form, &a, false);
             invalidate_rect(form, &b, false);
         },
         Rect{100, 100, 160, 230}},
        {"the child moved", [&] { move_window(clock, 60, 80, 50, 30, true); }, Rect{0, 0, 240, 320}},
        {"the title changed with a part of the form",
         [&] {
             set_window_text(form, u"Playing");
             Rect a{100, 100, 110, 110};
             invalidate_rect(form, &a, false);
         },
         Rect{0, 0, 240, 110}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int before = r.presents;
        c.change();
        pump_until_idle();
        ASSERT_EQ(r.presents, before + 1);
        EXPECT_EQ(r.changed.back(), c.presented);
        std::vector<uint32_t> partial = r.last_frame;
        EXPECT_EQ(partial, pixels(*screen_compose()));
    }
    int before = r.presents;
    pump_until_idle();
    EXPECT_EQ(r.presents, before) << "nothing changed, nothing presented";
}

// A program started hidden puts no window on the desktop: the display's window is
// mapped with the program's first shown window, and stays while windows come and go.
TEST_F(ScreenTest, TheDisplaysWindowAppearsWithTheFirstShownWindow) {
    use_virtual_clock(1000);  // presents only when idle, so the count holds at any speed
    FakePresenter::Record r;
    ASSERT_TRUE(screen::screen_open_with(std::make_unique<FakePresenter>(&r)));
    register_class(WndClass{0, default_window_proc, u"Plain"});
    Hwnd form = create_window(0, u"Plain", u"Main", WS_POPUP, 0, 0, 240, 320, {});
    pump_until_idle();
    EXPECT_EQ(r.shows, 0);
    EXPECT_EQ(r.presents, 0) << "nothing is shown in a window nobody sees";
    show_window(form, SW_SHOW);
    pump_until_idle();
    EXPECT_EQ(r.shows, 1);
    ASSERT_EQ(r.presents, 1);
    EXPECT_EQ(r.changed.front(), (Rect{0, 0, 240, 320}));
    show_window(form, SW_HIDE);
    pump_until_idle();
    show_window(form, SW_SHOW);
    pump_until_idle();
    EXPECT_EQ(r.shows, 1);
    destroy_window(form);
}

// The display shows the cursor the program sets, at once: a drain that keeps the
// interface thread busy sets the wait cursor and reads no display events until it is
// done. The null cursor keeps the arrow in sight.
TEST_F(ScreenTest, TheDisplayShowsTheCursorAsSoonAsItIsSet) {
    set_cursor(nullptr);
    FakePresenter::Record r;
    ASSERT_TRUE(screen::screen_open_with(std::make_unique<FakePresenter>(&r)));
    EXPECT_EQ(r.cursors, std::vector<CursorShape>{CursorShape::arrow});
    const CursorHandle previous = set_cursor(load_cursor(32514));
    EXPECT_EQ(r.cursors.back(), CursorShape::wait) << "without a pump";
    set_cursor(previous);
    EXPECT_EQ(r.cursors.back(), CursorShape::arrow);
    set_cursor(load_cursor(32649));
    set_cursor(load_cursor(32649));
    EXPECT_EQ(r.cursors, (std::vector<CursorShape>{CursorShape::arrow, CursorShape::wait, CursorShape::arrow,
                                                   CursorShape::hand}))
        << "an unchanged shape is not set again";
    set_cursor(nullptr);
}

TEST(ScreenSdl, PresenterUnderXvfbShowsTheFrameAndTakesInput) {
    ASSERT_TRUE(test::has_tool("xvfb-run"));
    // The display libraries that SDL loads keep a few blocks to the end of the process;
    // the headless tests check our own code for leaks. A 1024 x 768 screen leaves room
    // for the default zoom of 2.
    std::vector<std::string> xvfb = {"env", "-u", "TOLVANE_ZOOM", "ASAN_OPTIONS=detect_leaks=0", "xvfb-run", "-a",
                                     "-s", "-screen 0 1024x768x24",
                                     std::string(TOLVANE_BIN_DIR) + "/screen_sdl_helper"};
    auto r = test::run(xvfb);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("driver x11"), std::string::npos) << "a real display, not SDL's offscreen one\n" << r.out;
    EXPECT_NE(r.out.find("title Popup title"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("frame ok (zoom 2)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("input ok"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("mouse and turn ok"), std::string::npos) << r.out;

    // Closing the display with a modal window open ends the program through the
    // windows' own close path.
    xvfb.push_back("close");
    r = test::run(xvfb);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("ended through the close path"), std::string::npos) << r.out;

    // Asked for a display where there is none: refused with a reason, not an invisible window.
    r = test::run({"env", "ASAN_OPTIONS=detect_leaks=0", "DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=offscreen",
                   std::string(TOLVANE_BIN_DIR) + "/screen_sdl_helper"});
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("cannot be opened"), std::string::npos) << r.err;
}

}  // namespace

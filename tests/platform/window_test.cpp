/*
 * Tests the window system in one process under a virtual clock: queue order, timers, activation
 * and focus, capture, which window a tap reaches, double taps, keys and hot keys, painting,
 * destruction, reparenting, scripted modal loops and messages across threads. Windows of the
 * logging classes write lines into g_log, named by the fixture's make, and each test compares the
 * lines collected since the last take. SetUp and TearDown reset the whole system, so no window,
 * timer, class or clock state passes between tests; the concurrency tests outside the fixture
 * reset it themselves.
 */
#include "platform/window.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <tuple>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/stopwatch.h"
#include "base/utf.h"
#include "platform/audio.h"  // its thread messages share the message numbers
#include "platform/gdi.h"

using namespace platform;

namespace {

// Unnamed messages give an empty string, which logging_proc leaves out of the log; the mouse move
// is named MOVE_PT to tell it apart from WM_MOVE's MOVE.
std::string message_name(uint32_t m) {
    static const std::map<uint32_t, std::string> names = {
        {WM_CREATE, "CREATE"},       {WM_DESTROY, "DESTROY"},   {WM_MOVE, "MOVE"},
        {WM_SIZE, "SIZE"},           {WM_ACTIVATE, "ACTIVATE"}, {WM_SETFOCUS, "SETFOCUS"},
        {WM_KILLFOCUS, "KILLFOCUS"}, {WM_PAINT, "PAINT"},       {WM_TIMER, "TIMER"},
        {WM_KEYDOWN, "KEYDOWN"},     {WM_KEYUP, "KEYUP"},       {WM_CHAR, "CHAR"},
        {WM_HOTKEY, "HOTKEY"},       {WM_LBUTTONDOWN, "DOWN"},  {WM_LBUTTONUP, "UP"},
        {WM_LBUTTONDBLCLK, "DBL"},   {WM_MOUSEMOVE, "MOVE_PT"}, {WM_CAPTURECHANGED, "CAPTURECHANGED"},
        {WM_USER, "USER"},           {WM_USER + 1, "USER1"},    {WM_SETTINGCHANGE, "SETTINGCHANGE"},
        {WM_SYSKEYDOWN, "SYSKEYDOWN"}, {WM_SYSCHAR, "SYSCHAR"}, {WM_CLOSE, "CLOSE"}};
    auto it = names.find(m);
    return it == names.end() ? "" : it->second;
}

// Windows of the test classes log the messages named above as "<name> <MESSAGE> <wparam>",
// with the point for stylus messages.
struct Log {
    // Guards both lines and names, since procedures of windows on other threads also log.
    std::mutex mutex;
    std::vector<std::string> lines;
    // Filled by make; windows created any other way log as "?".
    std::map<uint32_t, std::string> names;  // window id -> name

    void add(std::string s) {
        std::lock_guard lock(mutex);
        lines.push_back(std::move(s));
    }
    std::vector<std::string> take() {
        std::lock_guard lock(mutex);
        // Hands back the lines gathered so far and leaves the list empty, so each take sees only
        // what came after the previous one.
        return std::exchange(lines, {});
    }
    std::string name(Hwnd h) {
        std::lock_guard lock(mutex);
        auto it = names.find(h.id);
        return it == names.end() ? "?" : it->second;
    }
};
Log g_log;

LResult logging_proc(Hwnd h, uint32_t m, WParam w, LParam l) {
    std::string n = message_name(m);
    // WM_CREATE is skipped because it arrives inside create_window, before make has named the
    // window.
    if (!n.empty() && m != WM_CREATE) {
        std::string line = g_log.name(h) + " " + n;
        // Stylus messages log the point unpacked from lparam; WM_PAINT logs nothing more; every
        // other named message logs its wparam.
        if (m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_LBUTTONDBLCLK || m == WM_MOUSEMOVE) {
            Point p = point_from_lparam(l);
            line += " " + std::to_string(p.x) + "," + std::to_string(p.y);
        } else if (m != WM_PAINT) {
            line += " " + std::to_string(w);
        }
        g_log.add(line);
    }
    // Answers twice wparam, which the send tests below rely on.
    if (m == WM_USER + 1) return static_cast<LResult>(w * 2);
    return default_window_proc(h, m, w, l);
}

class WindowTest : public ::testing::Test {
  protected:
    // Every test starts with the clock at 1000 ms and two classes sharing logging_proc; only
    // "Taps" has CS_DBLCLKS and so gets double taps.
    void SetUp() override {
        reset_window_system();
        use_virtual_clock(1000);
        register_class(WndClass{0, logging_proc, u"Plain"});
        register_class(WndClass{CS_DBLCLKS, logging_proc, u"Taps"});
        g_log.take();
    }
    void TearDown() override {
        reset_window_system();
        // A later test's windows must not reach this test's procedures (some capture its locals).
        for (const char16_t* name : {u"Plain", u"Taps", u"Modal", u"Ticking"}) unregister_class(name);
    }

    Hwnd make(const std::string& name, uint32_t style, Rect r, Hwnd parent = {},
              const char16_t* cls = u"Plain") {
        // Created hidden so the name is in g_log before showing it sends activation and focus
        // messages, which then log under that name.
        Hwnd h =
            create_window(0, cls, u"", style & ~WS_VISIBLE, r.left, r.top, r.width(), r.height(), parent);
        {
            std::lock_guard lock(g_log.mutex);
            g_log.names[h.id] = name;
        }
        if (style & WS_VISIBLE) show_window(h, SW_SHOW);
        return h;
    }
    std::vector<std::string> pump() {
        pump_until_idle();
        return g_log.take();
    }
};

using Lines = std::vector<std::string>;

void screen_tap_for_test(Point at) {
    input_stylus(StylusAction::Down, at);
    input_stylus(StylusAction::Up, at);
}

// Messages are queued as timer, paint, quit, key, posts, yet come out as posts, input, quit,
// paint, timer: retrieval goes by kind, not arrival.
TEST_F(WindowTest, QueueGivesPostedThenInputThenQuitThenPaintThenTimer) {
    Hwnd a = make("A", WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
    pump();
    set_timer(a, 7, 10);
    advance_clock(10);
    invalidate_rect(a, nullptr, false);
    post_quit_message(3);
    input_key('K', true);
    post_message(a, WM_USER, 1);
    post_message(a, WM_USER, 2);

    std::vector<std::string> order;
    Msg m;
    for (int i = 0; i < 6 && peek_message(&m, {}, 0, 0, PM_REMOVE); ++i) {
        order.push_back(m.message == WM_QUIT ? "QUIT" : message_name(m.message));
        // Dispatching the paint validates the window; without it, WM_PAINT would be returned again
        // on the next peek.
        if (m.message == WM_PAINT) dispatch_message(m);
    }
    EXPECT_EQ(order, (Lines{"USER", "USER", "KEYDOWN", "QUIT", "PAINT", "TIMER"}));
    EXPECT_FALSE(peek_message(&m, {}, 0, 0, PM_REMOVE)) << "one timer message per period, paint validated";

    // A range and a window filter leave other messages queued; peek without removal keeps them.
    post_message(a, WM_USER, 9);
    post_message(a, WM_USER + 1, 8);
    // The filter skips the WM_USER message queued first and finds the one for WM_USER + 1;
    // PM_NOREMOVE leaves it for the removing peek that follows.
    ASSERT_TRUE(peek_message(&m, a, WM_USER + 1, WM_USER + 1, PM_NOREMOVE));
    EXPECT_EQ(m.wparam, 8u);
    ASSERT_TRUE(peek_message(&m, a, WM_USER + 1, WM_USER + 1, PM_REMOVE));
    // With the filtered message gone, an unfiltered peek returns the WM_USER one that was waiting
    // ahead of it.
    ASSERT_TRUE(peek_message(&m, {}, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wparam, 9u);
}

TEST_F(WindowTest, TimersFollowTheVirtualClock) {
    Hwnd a = make("A", WS_POPUP | WS_VISIBLE, {0, 0, 10, 10});
    pump();
    EXPECT_EQ(liba::tick_count(), 1000u);
    // set_timer answers with the timer's id.
    EXPECT_EQ(set_timer(a, 1, 100), 1u);
    advance_clock(99);
    EXPECT_EQ(pump(), Lines{});
    advance_clock(1);
    EXPECT_EQ(pump(), Lines{"A TIMER 1"});
    advance_clock(1000);  // ten periods late: still one message, then the next period
    EXPECT_EQ(pump(), Lines{"A TIMER 1"});
    // The skipped periods give no extra messages: 99 ms after the late one, nothing is due.
    advance_clock(99);
    EXPECT_EQ(pump(), Lines{});
    // Timer 1 is still running at this point; setting it again moves its next expiry to a full 500
    // ms from now.
    set_timer(a, 1, 500);  // re-setting replaces the timer and restarts its period
    advance_clock(499);
    EXPECT_EQ(pump(), Lines{});
    advance_clock(1);
    EXPECT_EQ(pump(), Lines{"A TIMER 1"});
    set_timer(a, 2, 50);
    EXPECT_TRUE(kill_timer(a, 1));
    EXPECT_FALSE(kill_timer(a, 1));
    // Timer 1 was killed, so only timer 2 reports, and once, though 600 ms is twelve of its
    // periods.
    advance_clock(600);
    EXPECT_EQ(pump(), Lines{"A TIMER 2"});
    // 1000 + 99 + 1 + 1000 + 99 + 499 + 1 + 600 = 3299: pumping never moves the virtual clock.
    EXPECT_EQ(liba::tick_count(), 3299u);
}

TEST_F(WindowTest, ActivationAndFocusSequences) {
    Hwnd a = make("A", WS_POPUP | WS_VISIBLE, {0, 0, 240, 320});
    // ACTIVATE's wparam is 1 for gaining activation and 0 for losing it; SETFOCUS's is the window
    // that lost focus, none here.
    EXPECT_EQ(pump(), (Lines{"A ACTIVATE 1", "A SETFOCUS 0", "A PAINT"}));
    Hwnd b = make("B", WS_POPUP | WS_VISIBLE, {20, 20, 100, 100}, a);
    // Taken without a pump: showing B sends these at once. KILLFOCUS names the window gaining
    // focus, SETFOCUS the one losing it.
    EXPECT_EQ(g_log.take(), (Lines{"A ACTIVATE 0", "B ACTIVATE 1", "A KILLFOCUS " + std::to_string(b.id),
                                   "B SETFOCUS " + std::to_string(a.id)}));
    EXPECT_EQ(get_parent(b), a) << "the owner of an owned popup";
    Hwnd c = make("C", WS_POPUP | WS_VISIBLE, {0, 0, 50, 50});
    g_log.take();
    // Activating A raises it with its owned popup B above it.
    set_active_window(a);
    std::vector<Hwnd> z;
    enum_windows([&](Hwnd h) {
        z.push_back(h);
        return true;
    });
    // enum_windows lists top-level windows from the top down, so the owned popup B stays above its
    // owner A.
    EXPECT_EQ(z, (std::vector<Hwnd>{b, a, c}));
    g_log.take();
    set_active_window(b);
    g_log.take();
    // Hiding the active popup activates its owner.
    show_window(b, SW_HIDE);
    EXPECT_EQ(get_active_window(), a);
    EXPECT_EQ(get_focus(), a);
    EXPECT_EQ(g_log.take(), (Lines{"B ACTIVATE 0", "A ACTIVATE 1", "B KILLFOCUS " + std::to_string(a.id),
                                   "A SETFOCUS " + std::to_string(b.id)}));
    // Focus on a disabled window is refused; disabling the focus window takes the focus.
    Hwnd child = make("K", WS_CHILD | WS_VISIBLE, {0, 0, 10, 10}, a);
    set_focus(child);
    g_log.take();
    enable_window(child, false);
    // Disabling the focus window clears the focus, with a KILLFOCUS naming no successor, and
    // set_focus on the disabled window returns no previous focus.
    EXPECT_EQ(get_focus(), Hwnd{});
    EXPECT_EQ(set_focus(child), Hwnd{});
    EXPECT_EQ(g_log.take(), (Lines{"K KILLFOCUS 0"}));
    // Destroying the active window activates the next one.
    destroy_window(a);
    EXPECT_FALSE(is_window(b)) << "owned windows go with their owner";
    EXPECT_EQ(get_active_window(), c);
    Lines destroyed = g_log.take();
    // The child's DESTROY comes last, after its owner's and the owned popup's.
    EXPECT_EQ(destroyed.back(), "K DESTROY 0");
}

TEST_F(WindowTest, CaptureChangeTellsThePreviousHolderAtOnce) {
    Hwnd a = make("A", WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
    Hwnd b = make("B", WS_POPUP | WS_VISIBLE, {100, 0, 200, 100});
    pump();
    // set_capture returns the previous holder; A learns of its loss before set_capture(b) returns,
    // with no pump.
    EXPECT_EQ(set_capture(a), Hwnd{});
    EXPECT_EQ(set_capture(b), a);
    EXPECT_EQ(g_log.take(), (Lines{"A CAPTURECHANGED 0"}));
    EXPECT_EQ(set_capture(b), b);
    EXPECT_EQ(g_log.take(), Lines{}) << "the holder itself is not told";
    // The capture window takes taps outside itself, in its own coordinates.
    input_stylus(StylusAction::Down, {10, 10});
    input_stylus(StylusAction::Up, {12, 10});
    // B's left edge is at x = 100, so screen x 10 becomes 10 − 100 = −90 and 12 becomes −88.
    EXPECT_EQ(pump(), (Lines{"B DOWN -90,10", "B UP -88,10"}));
    release_capture();
    EXPECT_EQ(g_log.take(), (Lines{"B CAPTURECHANGED 0"}));
    EXPECT_EQ(get_capture(), Hwnd{});
}

// A tap goes to the top-most visible, enabled window containing the point, in that window's client
// coordinates.
TEST_F(WindowTest, TapsGoToTheTopMostEnabledWindowUnderThem) {
    Hwnd back = make("Back", WS_POPUP | WS_VISIBLE, {0, 0, 240, 320});
    Hwnd panel = make("Panel", WS_CHILD | WS_VISIBLE, {10, 10, 110, 110}, back);
    Hwnd button = make("Button", WS_CHILD | WS_VISIBLE, {5, 5, 25, 25}, panel);
    Hwnd front = make("Front", WS_POPUP | WS_VISIBLE, {200, 200, 240, 240});
    Hwnd hidden = make("Hidden", WS_CHILD, {0, 0, 240, 320}, back);
    (void)hidden;
    pump();
    struct Case {
        Point at;
        std::string expect;
    } cases[] = {
        {{210, 210}, "Front DOWN 10,10"},  // the top-most window
        {{16, 16}, "Button DOWN 1,1"},     // nested child, in its own coordinates; raises Back
        {{50, 50}, "Panel DOWN 40,40"},    // a child clips to its parent; hidden windows are skipped
        {{5, 300}, "Back DOWN 5,300"},     {{210, 210}, "Back DOWN 210,210"},
        {{239, 319}, "Back DOWN 239,319"},
    };
    for (const Case& c : cases) {
        input_stylus(StylusAction::Down, c.at);
        input_stylus(StylusAction::Up, c.at);
        Lines got = pump();
        // Activation and UP lines are dropped; only which window got the press, and where, is
        // checked.
        std::erase_if(got, [](const std::string& s) { return s.find(" DOWN ") == std::string::npos; });
        EXPECT_EQ(got, Lines{c.expect}) << c.at.x << "," << c.at.y;
    }
    // A disabled child leaves the tap to its parent; a disabled top-level window gets nothing.
    enable_window(button, false);
    input_stylus(StylusAction::Down, {16, 16});
    input_stylus(StylusAction::Up, {16, 16});
    // With Button disabled the press goes to Panel, at 16 − 10 = 6.
    EXPECT_EQ(pump(), (Lines{"Panel DOWN 6,6", "Panel UP 6,6"}));
    set_active_window(front);
    enable_window(front, false);
    g_log.take();
    input_stylus(StylusAction::Down, {210, 210});
    input_stylus(StylusAction::Up, {210, 210});
    // Front is disabled and top-most at (210, 210): neither it nor Back under it gets the tap.
    EXPECT_EQ(pump(), Lines{});
    // Moves only while the stylus is down.
    input_stylus(StylusAction::Move, {50, 50});
    input_stylus(StylusAction::Down, {50, 50});
    input_stylus(StylusAction::Move, {60, 50});
    input_stylus(StylusAction::Up, {60, 50});
    input_stylus(StylusAction::Move, {70, 50});
    // The moves before the press and after the release produce nothing; the one between shows 60 −
    // 10 = 50 in Panel.
    Lines got = pump();
    // Keeps only lines that start with "Panel".
    std::erase_if(got, [](const std::string& s) { return s.find("Panel") != 0; });
    EXPECT_EQ(got, (Lines{"Panel DOWN 40,40", "Panel MOVE_PT 50,40", "Panel UP 50,40"}));
}

TEST_F(WindowTest, TappingAnInactiveWindowActivatesItFirst) {
    Hwnd a = make("A", WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
    Hwnd b = make("B", WS_POPUP | WS_VISIBLE, {100, 0, 200, 100});
    pump();
    EXPECT_EQ(get_active_window(), b);
    input_stylus(StylusAction::Down, {5, 5});
    // Activation by a tap passes wparam 2, unlike the 1 from show_window, and all of it comes
    // before the DOWN.
    EXPECT_EQ(pump(), (Lines{"B ACTIVATE 0", "A ACTIVATE 2", "B KILLFOCUS " + std::to_string(a.id),
                             "A SETFOCUS " + std::to_string(b.id), "A DOWN 5,5"}));
}

// Each case taps once at (50, 50), waits gap_ms, then presses at second; the case's class must
// allow double taps and both limits count inclusively, so a pixel or millisecond more makes an
// ordinary DOWN.
TEST_F(WindowTest, DoubleTapsOnlyForClassesThatAskWithinTimeAndDistance) {
    struct Case {
        const char16_t* cls;
        Point second;
        uint32_t gap_ms;
        const char* expect;
    } cases[] = {
        {u"Taps", {52, 52}, 100, "DBL"},
        {u"Taps", {50 + double_tap_distance, 50}, double_tap_time_ms, "DBL"},
        {u"Taps", {50 + double_tap_distance + 1, 50}, 100, "DOWN"},
        {u"Taps", {50, 50}, double_tap_time_ms + 1, "DOWN"},
        {u"Plain", {50, 50}, 10, "DOWN"},
    };
    for (const Case& c : cases) {
        // A fresh system and clock per case, so no earlier tap can pair with this case's first.
        reset_window_system();
        use_virtual_clock(5000);
        make("W", WS_POPUP | WS_VISIBLE, {0, 0, 240, 320}, {}, c.cls);
        input_stylus(StylusAction::Down, {50, 50});
        input_stylus(StylusAction::Up, {50, 50});
        // The first tap's lines, with the window's activation and paint, are taken here, leaving
        // only the second press for the next pump.
        pump();
        advance_clock(c.gap_ms);
        input_stylus(StylusAction::Down, c.second);
        Lines got = pump();
        ASSERT_EQ(got.size(), 1u);
        // Cuts the message name out of "W <NAME> x,y".
        EXPECT_EQ(got[0].substr(2, got[0].find(' ', 2) - 2), c.expect) << got[0];
    }
    // A third tap starts a new pair.
    reset_window_system();
    use_virtual_clock(9000);
    make("W", WS_POPUP | WS_VISIBLE, {0, 0, 240, 320}, {}, u"Taps");
    pump();
    input_stylus(StylusAction::Down, {50, 50});
    input_stylus(StylusAction::Up, {50, 50});
    input_stylus(StylusAction::Down, {50, 50});
    input_stylus(StylusAction::Up, {50, 50});
    input_stylus(StylusAction::Down, {50, 50});
    Lines got = pump();
    // The third press is a plain DOWN: once a pair has made a DBL, the next tap starts a new pair.
    EXPECT_EQ(got, (Lines{"W DOWN 50,50", "W UP 50,50", "W DBL 50,50", "W UP 50,50", "W DOWN 50,50"}));
}

TEST_F(WindowTest, KeysGoToTheFocusWindowWithTheirCharacters) {
    Hwnd a = make("A", WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
    Hwnd edit = make("E", WS_CHILD | WS_VISIBLE, {0, 0, 50, 20}, a);
    pump();
    set_focus(edit);
    g_log.take();
    input_key('Q', true);
    input_key('Q', false);
    input_key(VK_SHIFT, true);
    input_key('Q', true);
    input_key(VK_SHIFT, false);
    input_key(VK_RETURN, true);
    input_key(VK_LEFT, true);
    input_key('7', true, u'&');
    Lines got = pump();
    // Letter keys give lower case without Shift (113) and upper case with it (81); Return gives
    // character 13; arrows give none; '7' given u'&' yields CHAR 38.
    EXPECT_EQ(
        got, (Lines{"E KEYDOWN 81", "E CHAR 113", "E KEYUP 81", "E KEYDOWN 16", "E KEYDOWN 81", "E CHAR 81",
                    "E KEYUP 16", "E KEYDOWN 13", "E CHAR 13", "E KEYDOWN 37", "E KEYDOWN 55", "E CHAR 38"}));
    // VK_LEFT was never released, so its high bit stays set; Shift was, so its state is 0.
    EXPECT_EQ(get_key_state(VK_LEFT) & 0x8000, 0x8000);
    EXPECT_EQ(get_key_state(VK_SHIFT), 0);

    // A held key repeats with the previous-state bit; with Alt held a letter is a menu
    // key (WM_SYSCHAR), not text.
    std::vector<LParam> downs;
    input_key(VK_LEFT, true);
    input_key(VK_MENU, true);
    input_key('F', true);
    input_key(VK_MENU, false);
    // Like pump_until_idle's default, but records the lparam of each key press before translating
    // and dispatching it.
    pump_until_idle([&](const Msg& m) {
        if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) downs.push_back(m.lparam);
        translate_message(m);
        dispatch_message(m);
        return true;
    });
    EXPECT_EQ(g_log.take(),
              (Lines{"E KEYDOWN 37", "E KEYDOWN 18", "E SYSKEYDOWN 70", "E SYSCHAR 102", "E KEYUP 18"}));
    ASSERT_EQ(downs.size(), 3u);
    // Bit 30 of lparam marks a key already down: set on the second VK_LEFT press, clear on F's
    // first press.
    EXPECT_EQ(downs[0] & 0x40000000, 0x40000000) << "VK_LEFT was already down";
    EXPECT_EQ(downs[2] & 0x40000000, 0);

    // With Ctrl a letter makes its control character and a digit none; a key that
    // brings its character with Ctrl and Alt held (AltGr's) is text, not a menu key.
    input_key(VK_LEFT, false);
    input_key(VK_CONTROL, true);
    input_key('A', true);
    input_key('1', true);
    input_key(VK_MENU, true);
    input_key('Q', true, u'@');
    input_key(VK_MENU, false);
    input_key(VK_CONTROL, false);
    // Ctrl+A gives character 1 and Ctrl+1 none; Q given u'@' with Ctrl and Alt down gives KEYDOWN
    // and CHAR 64, not SYSKEYDOWN and SYSCHAR.
    EXPECT_EQ(pump(), (Lines{"E KEYUP 37", "E KEYDOWN 17", "E KEYDOWN 65", "E CHAR 1", "E KEYDOWN 49",
                             "E KEYDOWN 18", "E KEYDOWN 81", "E CHAR 64", "E KEYUP 18", "E KEYUP 17"}));
}

TEST_F(WindowTest, HotKeysReplaceTheirKeyMessages) {
    Hwnd a = make("A", WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
    Hwnd b = make("B", WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
    pump();
    EXPECT_TRUE(register_hot_key(a, 0xC1, MOD_WIN, VK_APP1));
    // A key combination belongs to one window at a time; a second window's registration is
    // refused.
    EXPECT_FALSE(register_hot_key(b, 5, MOD_WIN, VK_APP1)) << "held by another window";
    EXPECT_TRUE(register_hot_key(b, 6, 0, 'H'));
    // Button 1 fires A's MOD_WIN hot key for VK_APP1 with no Win key input, and neither its press
    // nor its release reaches a window as a key.
    input_button(1, true);
    input_button(1, false);
    input_button(2, true);  // not registered: an ordinary key to the focus window
    input_key('H', true);
    input_key('H', false);
    Msg m;
    std::vector<LParam> hot_params;
    Lines got;
    pump_until_idle([&](const Msg& msg) {
        if (msg.message == WM_HOTKEY) hot_params.push_back(msg.lparam);
        translate_message(msg);
        dispatch_message(msg);
        return true;
    });
    got = g_log.take();
    // Button 2 has no hot key and arrives as key 194; H's press becomes B's HOTKEY with id 6 and
    // its release produces nothing.
    EXPECT_EQ(got, (Lines{"A HOTKEY 193", "B KEYDOWN 194", "B HOTKEY 6"}));
    ASSERT_EQ(hot_params.size(), 2u);
    // A hot key's lparam holds the virtual key in its high word and the modifiers in its low word.
    EXPECT_EQ(high_word(static_cast<uintptr_t>(hot_params[0])), VK_APP1);
    EXPECT_EQ(low_word(static_cast<uintptr_t>(hot_params[0])), MOD_WIN);
    EXPECT_TRUE(unregister_hot_key(b, 6));
    input_key('H', true);
    // Once unregistered, H is an ordinary key again: KEYDOWN 72 and CHAR 104.
    EXPECT_EQ(pump(), (Lines{"B KEYDOWN 72", "B CHAR 104"}));
    (void)m;
}

TEST_F(WindowTest, PaintAccumulatesOneRectangleAndDrawsOnTheWindowSurface) {
    // The client area is 50 × 30: {10, 10, 60, 40} in screen terms.
    Hwnd a = make("A", WS_POPUP | WS_VISIBLE, {10, 10, 60, 40});
    pump();
    Rect r{1, 2, 5, 6};
    invalidate_rect(a, &r, false);
    r = {20, 3, 30, 4};
    invalidate_rect(a, &r, false);
    r = {40, 0, 100, 100};  // clipped to the client area
    invalidate_rect(a, &r, false);
    Rect pending;
    ASSERT_TRUE(get_update_rect(a, &pending));
    // The third rectangle is clipped to {40, 0, 50, 30}; the bounding box of all three is {1, 0,
    // 50, 30}.
    EXPECT_EQ(pending, (Rect{1, 0, 50, 30}));
    PaintStruct ps;
    Dc* dc = begin_paint(a, &ps);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(ps.paint, (Rect{1, 0, 50, 30}));
    // begin_paint validated the whole pending area.
    EXPECT_FALSE(get_update_rect(a, nullptr));
    Rect everything{0, 0, 50, 30};
    // Fills the whole client area, yet the painting is clipped to ps.paint, leaving column 0
    // black.
    fill_rect(dc, everything, Brush{rgb(255, 0, 0)});
    end_paint(a, &ps);
    Dc* whole = get_dc(a);
    EXPECT_EQ(get_pixel(whole, 0, 0), rgb(0, 0, 0)) << "outside the painted area";
    EXPECT_EQ(get_pixel(whole, 1, 0), rgb(255, 0, 0));
    EXPECT_EQ(get_pixel(whole, 49, 29), rgb(255, 0, 0));
    release_dc(a, whole);
    // Resizing gives a new surface and asks for a whole paint.
    move_window(a, 10, 10, 80, 20, false);
    // The resize to 80 × 20 makes the whole new client area pending.
    ASSERT_TRUE(get_update_rect(a, &pending));
    EXPECT_EQ(pending, (Rect{0, 0, 80, 20}));
    EXPECT_EQ(pump(), (Lines{"A SIZE " + std::to_string(SIZE_RESTORED), "A PAINT"}));
    // A hidden window keeps its pending area until shown.
    invalidate_rect(a, nullptr, false);
    show_window(a, SW_HIDE);
    pump();
    // The pending area survived a pump while hidden: no WM_PAINT is sent to an invisible window.
    EXPECT_TRUE(get_update_rect(a, nullptr));
}

TEST_F(WindowTest, DestroyTellsParentThenChildrenAndHandlesAreNotReused) {
    Hwnd a = make("A", WS_POPUP, {0, 0, 10, 10});
    Hwnd c = make("C", WS_CHILD, {0, 0, 10, 10}, a);
    // Posted before the destruction; the pump below shows it is dropped.
    post_message(c, WM_USER, 1);
    destroy_window(a);
    // The parent's WM_DESTROY comes before its child's.
    EXPECT_EQ(g_log.take(), (Lines{"A DESTROY 0", "C DESTROY 0"}));
    EXPECT_FALSE(is_window(c));
    EXPECT_FALSE(post_message(c, WM_USER));
    // A send to a destroyed window returns 0 without running logging_proc, which would have
    // answered 8.
    EXPECT_EQ(send_message(c, WM_USER + 1, 4), 0);
    EXPECT_EQ(pump(), Lines{}) << "messages for a destroyed window are dropped";
    Hwnd d = make("D", WS_POPUP, {0, 0, 10, 10});
    // New windows get new handles, so a stale Hwnd never names a later window.
    EXPECT_NE(d, a);
    EXPECT_NE(d, c);
    EXPECT_FALSE(destroy_window(a));
    Msg m;
    // get_message filtered on a destroyed window returns −1 instead of waiting.
    EXPECT_EQ(get_message(&m, a), -1);
}

TEST_F(WindowTest, ChildMadeTopLevelKeepsItsNumbersAndGoesOnTop) {
    Hwnd a = make("A", WS_POPUP | WS_VISIBLE, {50, 50, 150, 150});
    Hwnd drop = make("Drop", WS_CHILD | WS_VISIBLE, {60, 80, 100, 120}, a);
    Rect r;
    get_window_rect(drop, &r);
    // Drop's client origin (60, 80) lies in A at (50, 50), giving screen {110, 130, 150, 170}.
    EXPECT_EQ(r, (Rect{110, 130, 150, 170}));
    // set_parent returns the old parent. Detached, Drop keeps its numbers, which are now screen
    // coordinates, and comes out above A, so (70, 90), inside both, finds Drop.
    EXPECT_EQ(set_parent(drop, {}), a);
    get_window_rect(drop, &r);
    EXPECT_EQ(r, (Rect{60, 80, 100, 120}));
    EXPECT_EQ(get_parent(drop), Hwnd{});
    EXPECT_EQ(window_from_point({70, 90}), drop);
    Point p{0, 0};
    client_to_screen(drop, &p);
    EXPECT_EQ(p, (Point{60, 80}));
}

TEST_F(WindowTest, ModalLoopsDispatchOtherMessagesAndFollowTheScript) {
    Hwnd a = make("A", WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
    pump();
    script_modal_answers({IDCANCEL, 2});
    script_modal_answers(ModalKind::Gesture, {1});
    post_message(a, WM_USER, 5);
    // The box takes the script's first answer; while it is up its owner is disabled and
    // deactivated, and the posted WM_USER is dispatched by the box's loop.
    EXPECT_EQ(message_box(a, u"Text", u"Caption", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(g_log.take(), (Lines{"A KILLFOCUS 0", "A ACTIVATE 0", "A USER 5", "A ACTIVATE 1", "A SETFOCUS 0"}))
        << "dispatched while the box was up, its owner disabled and inactive meanwhile";
    Hmenu menu = create_popup_menu();
    Hmenu sub = create_popup_menu();
    append_menu(menu, MF_STRING, 11, u"Cut");
    append_menu(menu, MF_GRAYED, 12, u"Copy");
    append_menu(menu, MF_SEPARATOR, 0, u"");
    append_menu(sub, MF_STRING, 13, u"Paste");
    append_menu(menu, MF_POPUP, sub, u"More");
    // The separator and the sub-menu entry count as items: four in all.
    EXPECT_EQ(get_menu_item_count(menu), 4);
    // Answer 2 picks the second choosable item: Copy is grayed and the separator and sub-menu
    // entry are not choosable, leaving Cut, then Paste (13).
    EXPECT_EQ(track_popup_menu(menu, TPM_RETURNCMD, 5, 6, a), 13) << "the second choosable item";
    EXPECT_EQ(recognize_gesture(a, {1, 2}), GN_CONTEXTMENU);
    // With the scripts used up, a box answers IDOK, a menu 0 and a gesture check 0.
    EXPECT_EQ(message_box(a, u"Again", u"", MB_OK), IDOK) << "default once the script is used up";
    EXPECT_EQ(track_popup_menu(menu, TPM_RETURNCMD, 0, 0, a), 0);
    EXPECT_EQ(recognize_gesture(a, {1, 2}), 0);
    destroy_menu(menu);
    // Destroying the menu destroyed its sub-menu too; a count of −1 marks a menu that no longer
    // exists.
    EXPECT_EQ(get_menu_item_count(sub), -1);
    auto shown = modal_history();
    // Every box, menu and gesture check above is recorded: two of each.
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[0].caption, u"Caption");
    EXPECT_EQ(shown[0].text, u"Text");
    EXPECT_EQ(shown[1].items, (std::vector<std::u16string>{u"Cut", u"Paste"}));
    EXPECT_EQ(shown[1].at, (Point{5, 6}));
    EXPECT_EQ(shown[2].kind, ModalKind::Gesture);
}

// The nested loops keep the input order and the owner's state: a gesture check decides
// without taking the pen's release, a box disables its owner so a tap queued before it
// cannot re-enter the owner, and a popup menu records every item it showed.
TEST_F(WindowTest, ModalKindsKeepInputOrderAndRecordWhatTheyShow) {
    register_class(WndClass{0,
                            [](Hwnd h, uint32_t m, WParam w, LParam l) -> LResult {
                                // Runs the gesture check inside the press handler, so the check's
                                // own loop runs nested in the dispatch of WM_LBUTTONDOWN.
                                if (m == WM_LBUTTONDOWN) {
                                    g_log.add("down");
                                    g_log.add("gesture " + std::to_string(recognize_gesture(h, point_from_lparam(l))));
                                    return 0;
                                }
                                if (m == WM_LBUTTONUP) g_log.add("up");
                                // The box's answer is logged after the box returns.
                                if (m == WM_USER + 7) g_log.add("box " + std::to_string(message_box(h, u"Sure?", u"", MB_YESNO)));
                                if (m == WM_ACTIVATE) g_log.add("activate " + std::to_string(w));
                                return default_window_proc(h, m, w, l);
                            },
                            u"Modal"});
    struct Case {
        const char* name;
        std::function<void(Hwnd)> act;
        Lines expect;
    } cases[] = {
        {"tap: the release stays queued behind the check",
         [](Hwnd) {
             // The check returns 0 for a tap and leaves the queued release to be dispatched
             // afterwards, logging "up".
             input_stylus(StylusAction::Down, {10, 10});
             input_stylus(StylusAction::Up, {10, 10});
         },
         {"down", "gesture 0", "up"}},
        {"hold: the pen stays down for the hold time",
         [](Hwnd) {
             input_stylus(StylusAction::Down, {10, 10});
             // A move exactly gesture_hold_distance away still counts as held; then the hold time
             // passes and the check reports 1000.
             input_stylus(StylusAction::Move, {10 + gesture_hold_distance, 10});
             advance_clock(gesture_hold_time_ms);
         },
         {"down", "gesture 1000"}},
        {"moved away before the hold time",
         [](Hwnd) {
             input_stylus(StylusAction::Down, {10, 10});
             // One pixel beyond the hold distance makes it no hold; the pen is still down, so no
             // "up" follows.
             input_stylus(StylusAction::Move, {11 + gesture_hold_distance, 10});
             advance_clock(gesture_hold_time_ms);
         },
         {"down", "gesture 0"}},
        {"lifted after the hold time: still a hold, and the release follows",
         [](Hwnd) {
             input_stylus(StylusAction::Down, {10, 10});
             // The pen is held the whole hold time before rising: the check reports a hold, and
             // the release is still dispatched.
             advance_clock(gesture_hold_time_ms);
             input_stylus(StylusAction::Up, {10, 10});
         },
         {"down", "gesture 1000", "up"}},
        {"box: its owner is disabled and a tap queued before it is dropped",
         [](Hwnd h) {
             script_modal_answers(ModalKind::MessageBox, {IDNO});
             // The box is posted ahead of the tap, so the tap is queued while the box runs; the
             // box disables its owner and the tap is dropped, never re-entering the procedure.
             // IDNO logs as 7.
             post_message(h, WM_USER + 7);
             input_stylus(StylusAction::Down, {10, 10});
             input_stylus(StylusAction::Up, {10, 10});
         },
         {"activate 0", "activate 1", "box 7"}},
    };
    for (const Case& c : cases) {
        reset_window_system();
        use_virtual_clock(1000);
        Hwnd h = create_window(0, u"Modal", u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, {});
        pump();
        g_log.take();
        c.act(h);
        pump_until_idle();
        EXPECT_EQ(g_log.take(), c.expect) << c.name;
        // After every case the window is enabled and active again, whatever the nested loop did.
        EXPECT_TRUE(is_window_enabled(h)) << c.name;
        EXPECT_EQ(get_active_window(), h) << c.name;
    }

    // A popup menu records every item with its flags, sub-menus one level deeper.
    Hwnd h = make("M", WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
    Hmenu menu = create_popup_menu();
    Hmenu sub = create_popup_menu();
    append_menu(menu, MF_CHECKED, 1, u"Loop");
    append_menu(menu, MF_GRAYED, 2, u"Cut");
    append_menu(menu, MF_SEPARATOR, 0, u"");
    append_menu(sub, MF_STRING, 3, u"Name");
    append_menu(menu, MF_POPUP, sub, u"Sort");
    clear_modal_history();
    // No menu script is set, so tracking answers 0 and only records what it showed.
    EXPECT_EQ(track_popup_menu(menu, TPM_RETURNCMD | TPM_CENTERALIGN, 1, 2, h), 0);
    auto shown = modal_history();
    ASSERT_EQ(shown.size(), 1u);
    std::vector<std::tuple<std::u16string, uint32_t, uintptr_t, int32_t>> entries;
    for (const ShownMenuItem& e : shown[0].entries)
        entries.emplace_back(e.label, e.flags, e.id, e.level);
    // Entries list everything in order, the sub-menu's after its popup entry with level 1.
    EXPECT_EQ(entries, (decltype(entries){{u"Loop", MF_CHECKED, 1, 0},
                                          {u"Cut", MF_GRAYED, 2, 0},
                                          {u"", MF_SEPARATOR, 0, 0},
                                          {u"Sort", MF_POPUP, sub, 0},
                                          {u"Name", MF_STRING, 3, 1}}));
    // Items list only choosable entries: checked Loop and Name, not the grayed, separator or popup
    // ones.
    EXPECT_EQ(shown[0].items, (std::vector<std::u16string>{u"Loop", u"Name"}));
    destroy_menu(menu);

    // Each kind takes its own script: a gesture check never eats a box's answer.
    script_modal_answers(ModalKind::MessageBox, {IDCANCEL});
    // The gesture check answers its default 0 and leaves the box's scripted IDCANCEL in place.
    EXPECT_EQ(recognize_gesture(h, {1, 1}), 0);
    EXPECT_EQ(message_box(h, u"Text", u"", MB_OKCANCEL), IDCANCEL);
}

// A timer's period is at least minimum_timer_period_ms, and a pump or a box handles a
// timer at most once even when its handler takes longer than its period.
TEST_F(WindowTest, TimersCannotKeepPumpsOrBoxesFromReturning) {
    int ticks = 0;
    register_class(WndClass{0,
                            [&](Hwnd h, uint32_t m, WParam w, LParam l) -> LResult {
                                if (m == WM_TIMER) {
                                    ++ticks;
                                    // Each dispatch of timer 2 moves the clock past another full
                                    // period, so a pump that dispatched every expired timer would
                                    // never go idle.
                                    if (w == 2) advance_clock(60);  // slower than its 50 ms period
                                }
                                return default_window_proc(h, m, w, l);
                            },
                            u"Ticking"});
    Hwnd h = create_window(0, u"Ticking", u"", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, {});
    pump();
    // A period of 0 is not fired by the pump that follows.
    set_timer(h, 1, 0);
    pump();
    EXPECT_EQ(ticks, 0) << "a period of 0 is raised to the minimum";
    advance_clock(minimum_timer_period_ms);
    pump();
    EXPECT_EQ(ticks, 1);
    kill_timer(h, 1);

    set_timer(h, 2, 50);
    advance_clock(50);
    ticks = 0;
    // Timer 2 is due once after 50 ms; the handler makes it due again, yet the pump returns after
    // one tick.
    pump();
    EXPECT_EQ(ticks, 1) << "the pump returns";
    ticks = 0;
    // The box's loop likewise dispatches timer 2 once and returns on the default IDOK.
    EXPECT_EQ(message_box(h, u"Busy", u"", MB_OK), IDOK);
    EXPECT_EQ(ticks, 1) << "the box returns";
    destroy_window(h);
}

// Input for a window whose thread has ended is dropped instead of holding up what
// comes after it; a flood of moves of one press arrives as its latest position.
TEST_F(WindowTest, InputSkipsEndedThreadsAndMergesMoves) {
    // The worker makes a window without activating it and then ends, leaving a window whose thread
    // is gone under (50, 50).
    std::thread worker([] {
        Hwnd gone = create_window(0, u"Plain", u"", WS_POPUP, 0, 0, 100, 100, {});
        show_window(gone, SW_SHOWNA);
    });
    worker.join();
    Hwnd live = make("Live", WS_POPUP | WS_VISIBLE, {100, 0, 200, 100});
    pump();
    // This tap lands on the ended thread's window and is dropped; the press after it must still
    // arrive.
    screen_tap_for_test({50, 50});
    input_stylus(StylusAction::Down, {150, 50});
    // 500 moves of one press arrive as a single move to the last point, i = 499: (150 − 19, 50 +
    // 19) = (131, 69), which is 31,69 in Live at x = 100.
    for (int i = 0; i < 500; ++i)
        input_stylus(StylusAction::Move, {150 - i % 40, 50 + i % 30});
    input_stylus(StylusAction::Up, {120, 60});
    Lines got = pump();
    // Release at (120, 60) gives Live's (20, 60).
    EXPECT_EQ(got, (Lines{"Live DOWN 50,50", "Live MOVE_PT " + std::to_string(150 - 499 % 40 - 100) + "," +
                                                std::to_string(50 + 499 % 30),
                          "Live UP 20,60"}));
    (void)live;
}

// Activating another top-level window takes the capture from the one that held it (a
// drop-down closes on that), so the newly active window's first tap reaches it.
TEST_F(WindowTest, ActivationReleasesACaptureHeldElsewhere) {
    Hwnd form = make("Form", WS_POPUP | WS_VISIBLE, {0, 0, 240, 320});
    Hwnd drop = make("Drop", WS_POPUP | WS_VISIBLE, {10, 10, 110, 60});
    set_capture(drop);
    set_active_window(drop);
    pump();
    // Activating the window holding capture leaves the capture where it is.
    EXPECT_EQ(get_capture(), drop) << "activating the holder keeps it";
    // Showing an owned window activates it, which takes the capture from Drop.
    Hwnd modal = make("Modal", WS_POPUP | WS_VISIBLE, {20, 100, 220, 200}, form);
    Lines got = g_log.take();
    ASSERT_FALSE(got.empty());
    // Drop is told of the loss before any activation message is logged.
    EXPECT_EQ(got[0], "Drop CAPTURECHANGED 0") << "before the activation messages";
    EXPECT_EQ(get_capture(), Hwnd{});
    screen_tap_for_test({30, 110});
    got = pump();
    // The modal window at (20, 100) gets the tap at screen (30, 110) as 10,10.
    EXPECT_EQ(got, (Lines{"Modal DOWN 10,10", "Modal UP 10,10", "Modal PAINT"}));

    // A disabled window cannot be activated: a modal window runs above it.
    enable_window(form, false);
    // set_active_window returns no previous window on refusal, and activation stays with the modal
    // window.
    EXPECT_EQ(set_active_window(form), Hwnd{});
    EXPECT_FALSE(set_foreground_window(form));
    EXPECT_EQ(get_active_window(), modal);
}

TEST_F(WindowTest, ClassNamesIgnoreCase) {
    // "Plain" is already registered, and registration compares names without case.
    EXPECT_FALSE(register_class(WndClass{0, logging_proc, u"PLAIN"}));
    Hwnd h = create_window(0, u"pLaIn", u"", WS_POPUP, 0, 0, 10, 10, {});
    ASSERT_TRUE(h);
    // The registered spelling comes back, not the one used to create the window.
    EXPECT_EQ(get_class_name(h), u"Plain");
    EXPECT_EQ(find_window(u"plain"), h);
    // "static" is never registered here, yet a child of that class can be created.
    EXPECT_TRUE(create_window(0, u"static", u"", WS_CHILD, 0, 0, 1, 1, h));
}

TEST_F(WindowTest, SettingChangeReachesEveryTopLevelWindow) {
    Hwnd a = make("A", WS_POPUP, {0, 0, 10, 10});
    make("C", WS_CHILD, {0, 0, 10, 10}, a);
    make("B", WS_POPUP, {0, 0, 10, 10}, a);
    // Sent to top-level windows: A and its owned popup B, but not the child C, with SPI_SETSIPINFO
    // as wparam (logged as 224).
    broadcast_setting_change(SPI_SETSIPINFO);
    Lines got = g_log.take();
    // Sorted, since the order of delivery is not checked.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (Lines{"A SETTINGCHANGE 224", "B SETTINGCHANGE 224"}));
}

// ---- across threads -----------------------------------------------------------------

TEST_F(WindowTest, PostedThreadMessagesAndQuitEndAWorkerLoop) {
    std::vector<uint32_t> got;
    uint32_t worker_id = 0;
    std::mutex m;
    std::condition_variable ready;
    std::thread worker([&] {
        {
            std::lock_guard lock(m);
            // Set under the mutex and announced, so the main thread does not post before the
            // worker's id is known.
            worker_id = get_current_thread_id();
        }
        ready.notify_all();
        Msg msg;
        // get_message returns a positive value until WM_QUIT; 99 marks that the loop ended.
        while (get_message(&msg) > 0)
            got.push_back(static_cast<uint32_t>(msg.wparam));
        got.push_back(99);
    });
    {
        std::unique_lock lock(m);
        ready.wait(lock, [&] { return worker_id != 0; });
    }
    EXPECT_NE(worker_id, get_current_thread_id());
    EXPECT_TRUE(post_thread_message(worker_id, WM_USER, 1));
    EXPECT_TRUE(post_thread_message(worker_id, WM_USER, 2));
    EXPECT_TRUE(post_thread_message(worker_id, WM_QUIT, 0));
    worker.join();
    EXPECT_EQ(got, (std::vector<uint32_t>{1, 2, 99}));
    // After the worker's thread ends, posting to its id fails.
    EXPECT_FALSE(post_thread_message(worker_id, WM_USER, 3)) << "the thread has ended";
}

}  // namespace

// Sending between two threads: the sender waits but serves messages sent back to it.
TEST(WindowConcurrency, SendAcrossThreadsServesNestedSendsAndEndsWithTheThread) {
    // Outside the fixture, so the test resets and unregisters its own state.
    reset_window_system();
    register_class(WndClass{0, logging_proc, u"Plain"});
    Hwnd mine = create_window(0, u"Plain", u"", WS_POPUP, 0, 0, 10, 10, {});
    std::atomic<uint32_t> theirs{0};
    std::atomic<bool> stop{false};
    std::atomic<int> served_on_worker{0};
    std::thread::id worker_tid;
    // Runs on the worker thread and sends back to mine while the main thread is blocked in its
    // send to the worker; that nested send must be served for both to return. logging_proc answers
    // 2w, so the result is 2w + 1.
    auto proc = [&](Hwnd h, uint32_t m, WParam w, LParam l) -> LResult {
        if (m == WM_USER + 5) {
            EXPECT_EQ(std::this_thread::get_id(), worker_tid);
            served_on_worker++;
            // Sends back to the first thread, which is blocked in its own send.
            return send_message(mine, WM_USER + 1, w) + 1;
        }
        return default_window_proc(h, m, w, l);
    };
    register_class(WndClass{0, proc, u"Worker"});
    std::thread worker([&] {
        worker_tid = std::this_thread::get_id();
        Hwnd h = create_window(0, u"Worker", u"", WS_POPUP, 0, 0, 10, 10, {});
        theirs = h.id;
        Msg m;
        // A polling loop that ends when stop is set, not on WM_QUIT.
        while (!stop) {
            if (peek_message(&m, {}, 0, 0, PM_REMOVE))
                dispatch_message(m);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Waits until the worker's window exists before sending to it.
    while (!theirs)
        std::this_thread::yield();
    Hwnd h{theirs.load()};
    for (WParam i = 1; i <= 20; ++i)
        EXPECT_EQ(send_message(h, WM_USER + 5, i), static_cast<LResult>(i * 2 + 1));
    EXPECT_EQ(served_on_worker.load(), 20);
    LResult r = 0;
    // With wparam 3 the answer is 2 × 3 + 1 = 7; a 5000 ms limit leaves the worker time to answer.
    EXPECT_TRUE(send_message_timeout(h, WM_USER + 5, 3, 0, 5000, &r));
    EXPECT_EQ(r, 7);
    stop = true;
    worker.join();
    // With the worker's thread gone, a send returns 0 and a timed send fails.
    EXPECT_EQ(send_message(h, WM_USER + 5, 1), 0) << "the window's thread has ended";
    LResult untouched = 42;
    EXPECT_FALSE(send_message_timeout(h, WM_USER + 5, 1, 0, 10, &untouched));
    destroy_window(mine);
    reset_window_system();
    unregister_class(u"Plain");
    unregister_class(u"Worker");
}

// A thread blocked in get_message wakes for a timer when the virtual clock moves.
TEST(WindowConcurrency, WaitingThreadWakesForTimersAndPosts) {
    reset_window_system();
    // The clock starts at 0 here, so the 1000 ms timer is due on the first advance.
    use_virtual_clock(0);
    std::atomic<uint32_t> window{0};
    std::atomic<int> timers{0};
    // The class has no procedure; the worker only counts timer messages returned by get_message.
    register_class(WndClass{0, nullptr, u"Idle"});
    std::thread worker([&] {
        Hwnd h = create_window(0, u"Idle", u"", WS_POPUP, 0, 0, 1, 1, {});
        set_timer(h, 1, 1000);
        window = h.id;
        Msg m;
        while (get_message(&m) > 0)
            if (m.message == WM_TIMER) timers++;
        destroy_window(h);
    });
    while (!window)
        std::this_thread::yield();
    // The worker is blocked in get_message; moving the clock must wake it for the expired timer.
    advance_clock(1000);
    while (timers.load() < 1)
        std::this_thread::yield();
    // A posted message wakes the worker too; it is not counted.
    post_message(Hwnd{window.load()}, WM_USER);
    advance_clock(1000);
    while (timers.load() < 2)
        std::this_thread::yield();
    // Quit is posted to the thread that owns the window, ending its loop so the join returns.
    post_thread_message(get_window_thread_id(Hwnd{window.load()}), WM_QUIT);
    worker.join();
    EXPECT_EQ(timers.load(), 2);
    reset_window_system();
    unregister_class(u"Idle");
}

// Display power as the screen keeps it: the driver's escapes (and a driver without
// them), a press that wakes a dark display and is still delivered, and the dark
// frame on the SDL display.
#include <gtest/gtest.h>

#include <functional>

#include "platform/screen.h"
#include "platform/window.h"
#include "support/test_support.h"

using namespace platform;

namespace {

// Asks the driver, through QUERYESCSUPPORT, whether the given escape is supported; the test reads
// a positive result as yes and 0 as no.
int32_t query(int32_t escape) {
    return ext_escape(nullptr, QUERYESCSUPPORT, &escape, sizeof escape, nullptr, 0);
}

// Reads the three-word power record and returns its third word, the state (1 while on, 4 while off
// in the test below); a failed escape gives 0, which is how a driver without the escapes shows.
uint32_t power_state() {
    uint32_t record[3] = {};
    if (ext_escape(nullptr, GETPOWERMANAGEMENT, nullptr, 0, record, sizeof record) <= 0) return 0;
    return record[2];
}

bool set_power(uint32_t state) {
    // The first word, 12, equals sizeof record (three 4-byte words); the state goes in the third
    // word, where power_state reads it back.
    uint32_t record[3] = {12, 1, state};
    return ext_escape(nullptr, SETPOWERMANAGEMENT, record, sizeof record, nullptr, 0) > 0;
}

class DisplayPowerTest : public ::testing::Test {
  protected:
    // Each test starts from a fresh window system with a headless screen and one visible popup
    // filling the 240x320 screen; the pump drains the start-up messages so delivered() later sees
    // only what the test caused.
    void SetUp() override {
        reset_window_system();
        ASSERT_TRUE(screen_open(DisplayBackend::Headless));
        register_class(WndClass{0, {}, u"Plain"});
        window = create_window(0, u"Plain", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, {});
        pump_until_idle();
    }
    void TearDown() override {
        // Escape support and display power are restored before the reset, so a test that turned
        // either off leaves it on for the next test.
        set_power_escapes_supported(true);
        set_display_power(true);
        reset_window_system();
        unregister_class(u"Plain");
    }
    // The messages the window got since the last call.
    std::vector<uint32_t> delivered() {
        std::vector<uint32_t> got;
        // Every queued message is still dispatched; only timer and paint messages are kept out of
        // the returned list, so the comparisons see just the input.
        pump_until_idle([&](const Msg& m) {
            if (m.message != WM_TIMER && m.message != WM_PAINT) got.push_back(m.message);
            dispatch_message(m);
            return true;
        });
        return got;
    }
    Hwnd window;
};

TEST_F(DisplayPowerTest, ThePowerEscapesSwitchAndReadTheDisplay) {
    EXPECT_GT(query(SETPOWERMANAGEMENT), 0);
    EXPECT_GT(query(GETPOWERMANAGEMENT), 0);
    EXPECT_EQ(power_state(), 1u);
    EXPECT_TRUE(set_power(4));
    EXPECT_EQ(power_state(), 4u);
    EXPECT_FALSE(is_display_on());
    // Only states 1 and 4 are accepted; 2 is refused and leaves the display as it was.
    EXPECT_FALSE(set_power(2)) << "only on and off";
    EXPECT_TRUE(set_power(1));
    EXPECT_TRUE(is_display_on());

    // A driver without them: nothing is switched, nothing read.
    set_power_escapes_supported(false);
    EXPECT_EQ(query(SETPOWERMANAGEMENT), 0);
    EXPECT_EQ(query(GETPOWERMANAGEMENT), 0);
    EXPECT_GT(query(QUERYESCSUPPORT), 0);
    EXPECT_FALSE(set_power(4));
    EXPECT_EQ(power_state(), 0u);
    EXPECT_TRUE(is_display_on());

    // A device that starts again has them, with the display on.
    set_display_power(false);
    // Reopening the screen after turning the display off brings back both the escapes and a lit
    // display.
    ASSERT_TRUE(screen_open(DisplayBackend::Headless));
    EXPECT_GT(query(SETPOWERMANAGEMENT), 0);
    EXPECT_TRUE(is_display_on());
}

TEST_F(DisplayPowerTest, APressWakesTheDarkDisplayAndIsStillDelivered) {
    struct Case {
        const char* what;
        std::function<void()> input;
        bool wakes;
        std::vector<uint32_t> delivered;
    } cases[] = {
        {"stylus down", [] { input_stylus(StylusAction::Down, {20, 20}); }, true, {WM_LBUTTONDOWN}},
        {"stylus move", [] { input_stylus(StylusAction::Move, {30, 20}); }, false, {WM_MOUSEMOVE}},
        {"stylus up", [] { input_stylus(StylusAction::Up, {30, 20}); }, false, {WM_LBUTTONUP}},
        {"key down", [] { input_key(VK_LEFT, true); }, true, {WM_KEYDOWN}},
        {"key up", [] { input_key(VK_LEFT, false); }, false, {WM_KEYUP}},
        {"button", [] { input_button(3, true); }, true, {WM_KEYDOWN}},
        {"button released", [] { input_button(3, false); }, false, {WM_KEYUP}},
    };
    set_focus(window);
    // Each case darkens the display first; only the down presses (stylus, key, button) light it
    // again, yet every input, the non-waking ones too, is delivered as its message, and button 3
    // arrives as a key message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_display_power(false);
        c.input();
        EXPECT_EQ(is_display_on(), c.wakes);
        EXPECT_EQ(delivered(), c.delivered);
    }
    // With the window gone the press still wakes the display.
    destroy_window(window);
    set_display_power(false);
    input_stylus(StylusAction::Down, {20, 20});
    EXPECT_TRUE(is_display_on());
}

TEST(DisplayPowerSdl, TheSdlDisplayShowsBlackWhileOffAndAButtonWakesIt) {
    ASSERT_TRUE(test::has_tool("xvfb-run"));
    // The helper runs under xvfb-run on a 1024x768 virtual screen, with the zoom variable unset
    // and leak checks off, and prints one line for each stage it checks.
    auto r = test::run({"env", "-u", "TOLVANE_ZOOM", "ASAN_OPTIONS=detect_leaks=0", "xvfb-run", "-a", "-s",
                        "-screen 0 1024x768x24", std::string(TOLVANE_BIN_DIR) + "/display_power_sdl_helper"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("dark ok"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("woken ok"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("awake ok"), std::string::npos) << r.out;
}

// Each reset holds the display awake for the hold time from that reset on.
TEST_F(DisplayPowerTest, AnIdleTimerResetKeepsTheDisplayAwakeUntilItRunsOut) {
    use_virtual_clock(1000);
    EXPECT_FALSE(is_kept_awake());
    system_idle_timer_reset();
    EXPECT_TRUE(is_kept_awake());
    // With the hold H, the second reset comes at H-1; another H-1 later, 2H-2 after the first
    // reset, the display is still held. One more millisecond makes exactly H since the second
    // reset, and the hold is over.
    advance_clock(kKeepAwakeHoldMs - 1);
    system_idle_timer_reset();
    advance_clock(kKeepAwakeHoldMs - 1);
    EXPECT_TRUE(is_kept_awake()) << "the second reset started the hold again";
    advance_clock(1);
    EXPECT_FALSE(is_kept_awake());
    use_real_clock();
}

}  // namespace

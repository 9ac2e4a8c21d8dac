// Display power on the virtual clock: the display goes off after the idle interval
// with the form in front, comes on at a key press or tap, and the count starts again;
// the time behind another window does not count; a driver without the power escape
// is left alone.
#include "skinner/pocketpc/power_manager.h"

#include <gtest/gtest.h>

#include "framework_fixture.h"

namespace {

using fw::RecordingControl;
using fw::TestForm;
using skinner::Point;

class PowerManagerTest : public fw::FrameworkTest {
  protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        form = std::make_unique<TestForm>(nullptr, props.get(), u"Basic", &journal);
        show(*form);
        power = std::make_unique<skinner::PowerManager>(form.get());
    }
    void TearDown() override {
        power.reset();
        form.reset();
        FrameworkTest::TearDown();
    }

    // Seconds pass on the virtual clock, each with its timer tick handled.
    static void tick(int32_t seconds) {
        for (int32_t i = 0; i < seconds; ++i) {
            platform::advance_clock(1000);
            pump();
        }
    }
    // The display after `seconds` more ticks.
    bool on_after(int32_t seconds) {
        tick(seconds);
        EXPECT_EQ(power->is_display_on(), platform::is_display_on());
        return power->is_display_on();
    }

    std::unique_ptr<TestForm> form;
    std::unique_ptr<skinner::PowerManager> power;
};

TEST_F(PowerManagerTest, TheDisplayGoesOffAtTheFirstTickAfterTheIntervalAndAPressStartsTheCountAgain) {
    power->set_idle_interval(30);
    EXPECT_TRUE(on_after(30)) << "30 s are not more than the interval";
    EXPECT_FALSE(on_after(1));
    expect_screen_matches("display_off_240x320.png");
    EXPECT_FALSE(on_after(10)) << "stays off";

    // A tap on the form switches it on; the interval must pass whole again.
    tap(*form, Point{20, 50});
    EXPECT_TRUE(power->is_display_on());
    EXPECT_TRUE(on_after(30));
    EXPECT_FALSE(on_after(1));

    // A key press does the same; a press during the count restarts it.
    type(platform::VK_LEFT);
    EXPECT_TRUE(on_after(20));
    type(platform::VK_RIGHT);
    EXPECT_TRUE(on_after(30));
    EXPECT_FALSE(on_after(1));

    // The application restarts the count itself.
    type(platform::VK_LEFT);
    EXPECT_TRUE(on_after(25));
    power->reset_idle_time();
    EXPECT_TRUE(on_after(30));
    EXPECT_FALSE(on_after(1));
}

TEST_F(PowerManagerTest, KeyReleasesAndPenMovesAreNoInput) {
    power->set_idle_interval(30);
    platform::Point at = on_screen(*form, Point{20, 50});
    platform::input_stylus(platform::StylusAction::Down, at);
    pump();
    for (int32_t i = 1; i <= 30; ++i) {
        platform::input_stylus(platform::StylusAction::Move, platform::Point{at.x + i % 5, at.y});
        if (i == 10) platform::input_key(platform::VK_LEFT, false);
        if (i == 20) platform::input_stylus(platform::StylusAction::Up, at);
        EXPECT_TRUE(on_after(1)) << i;
    }
    EXPECT_FALSE(on_after(1)) << "off 31 s after the last press";
    platform::input_key(platform::VK_LEFT, false);
    EXPECT_FALSE(on_after(1));
}

TEST_F(PowerManagerTest, TimeBehindAnotherWindowDoesNotCount) {
    power->set_idle_interval(30);
    EXPECT_TRUE(on_after(20));
    TestForm other(nullptr, props.get(), u"Full", &journal);
    show(other);
    ASSERT_NE(platform::get_foreground_window(), form->get_hwnd());
    EXPECT_TRUE(on_after(60));
    platform::set_active_window(form->get_hwnd());
    pump();
    EXPECT_TRUE(on_after(30)) << "a full interval again once in front";
    EXPECT_FALSE(on_after(1));
}

TEST_F(PowerManagerTest, IntervalZeroNeverSwitchesOff) {
    EXPECT_TRUE(on_after(120));
    power->set_idle_interval(0.5);
    EXPECT_FALSE(on_after(1));
    type(platform::VK_LEFT);
    EXPECT_TRUE(power->is_display_on());
    power->set_idle_interval(0);
    EXPECT_TRUE(on_after(120));
}

TEST_F(PowerManagerTest, ATapOnAModalFormInFrontOfTheDarkMainFormWakesTheDisplay) {
    power->set_idle_interval(30);
    EXPECT_FALSE(on_after(31));
    TestForm error(form.get(), props.get(), u"Child", &journal);
    RecordingControl ok(&error, u"ctlOk", &journal);
    run_modal(error, {[&] {
                  EXPECT_FALSE(power->is_display_on()) << "a form that shows does not wake it";
                  journal.clear();
                  tap(error, ok.get_position() + Point{4, 4});
                  EXPECT_TRUE(power->is_display_on());
                  EXPECT_FALSE(lines("ctlOk:tap_down").empty()) << "the tap is delivered too";
                  EXPECT_TRUE(on_after(40)) << "the main form is not in front";
              }});
    pump();
    EXPECT_TRUE(on_after(29)) << "the main form in front again: a full interval counts";
    EXPECT_FALSE(on_after(2));
}

TEST_F(PowerManagerTest, WithoutThePowerEscapeNothingIsSwitched) {
    platform::set_power_escapes_supported(false);
    power->set_idle_interval(1);
    EXPECT_TRUE(on_after(5));
    platform::set_display_power(false);  // dark by other means: the manager cannot tell
    EXPECT_TRUE(power->is_display_on());
    tick(3);
    EXPECT_FALSE(platform::is_display_on());
    platform::set_display_power(true);
    platform::set_power_escapes_supported(true);
    EXPECT_FALSE(on_after(2));
}

TEST_F(PowerManagerTest, AManagerThatIsGoneSwitchesNothing) {
    power->set_idle_interval(30);
    tick(10);
    power.reset();
    tick(60);
    EXPECT_TRUE(platform::is_display_on());

    // Made for a form whose window goes first: its timer went with the window.
    power = std::make_unique<skinner::PowerManager>(form.get());
    power->set_idle_interval(1);
    form.reset();
    power.reset();
    tick(3);
    EXPECT_TRUE(platform::is_display_on());
}

}  // namespace

// The main window's clock with the tap area over it, and the settings pages' list of
// display time-outs, from the default skins: the clock's text and lamps by time and
// mode, one click per tap, and the time-outs chosen by seconds with the English texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "skinner/default_skin_fixture.h"
#include "ui/control_click_rect.h"
#include "ui/control_clock.h"
#include "ui/control_combo_box_turn_off.h"

namespace {

using fw::Kind;
using skinner::Point;

struct TurnOffShowcase : fw::ShowcaseForm {
    using ShowcaseForm::ShowcaseForm;
    void on_selection_changed(skinner::Control* sender) override {
        note("selection " + fw::narrow(sender->get_name()));
    }

    Kind<ControlComboBoxTurnOff> combo{this, u"TurnOffCombo", {8, 8}, {120, 24}};
};

class TurnOffComboTest : public fw::DefaultSkinFixture {};

TEST_F(TurnOffComboTest, SecondsSelectTheFirstTimeOutThatIsLongEnough) {
    for (const fw::SkinScreen& screen : fw::kSkinScreens) {
        SCOPED_TRACE(std::string(screen.file) + " at " + fw::str(screen.screen));
        platform::clear_modal_history();
        journal.clear();
        open_screen(screen.screen.x, screen.screen.y);
        skinner::Properties skin(fw::default_skin(screen.file), screen.screen);
        ASSERT_TRUE(skin.has_skin());
        ASSERT_TRUE(skin.load_language(fw::default_skin("English.ln1")));
        TurnOffShowcase form(&skin, &journal, screen.screen);
        show(form);
        ControlComboBoxTurnOff& combo = form.combo;
        EXPECT_EQ(combo.get_selected_index(), -1);  // nothing until the page chooses
        ASSERT_EQ(combo.items.size(), 6u);
        EXPECT_EQ(combo.items[0].text, u"Never");
        EXPECT_EQ(combo.items[5].text, u"1 minute");

        struct Case {
            int32_t seconds, index;
            const char16_t* text;
        };
        for (const Case& c : {Case{3, 2, u"5 seconds"}, Case{60, 5, u"1 minute"}, Case{61, 0, u"Never"},
                              Case{0, 0, u"Never"}, Case{2, 1, u"2 seconds"}, Case{-5, 0, u"Never"}}) {
            SCOPED_TRACE(c.seconds);
            combo.select_seconds(c.seconds);
            EXPECT_EQ(combo.get_selected_index(), c.index);
            EXPECT_EQ(combo.get_frame().get_text(), c.text);
        }
        // 61 and 0 both choose "never": the second changed nothing and told no one.
        EXPECT_EQ(lines(":selection").size(), 5u);

        // No selection shows the first time-out.
        combo.set_selection(-1);
        EXPECT_EQ(combo.get_frame().get_text(), u"Never");
        EXPECT_EQ(combo.get_selected_seconds(), 0);
        combo.select_seconds(10);
        EXPECT_EQ(combo.get_selected_seconds(), 10);

        // The drop-down lists the six time-outs at the selected one.
        combo.drop_down();
        pump();
        ASSERT_NE(combo.get_list(), nullptr);
        EXPECT_EQ(combo.get_list()->get_row_count(), 6);
        EXPECT_EQ(combo.get_list()->get_selected_row(), 3);
        combo.close_dropdown();
        pump();
        EXPECT_TRUE(platform::modal_history().empty());  // no picture failed
    }
}

// The clock with its tap area laid over it, as the main window has them.
struct ClockShowcase : fw::ShowcaseForm {
    using ShowcaseForm::ShowcaseForm;
    Kind<ControlClock> clock{this, u"Clock", {8, 8}, {96, 36}};
    Kind<ControlClickRect> mode{this, u"ClickRect", {8, 8}, {96, 36}};
};

class ClockTest : public fw::DefaultSkinFixture {};

TEST_F(ClockTest, TheTextAndLampsFollowTheTimeAndTheMode) {
    draw_showcase<ClockShowcase>("Tolvane.skin", {240, 320}, u"Clock", [&](ClockShowcase& form) {
        ControlClock& clock = form.clock;
        EXPECT_TRUE(clock.is_elapsed_mode());
        const double inf = std::numeric_limits<double>::infinity();
        struct Case {
            double position, remaining;
            bool elapsed;
            const char16_t* text;
            bool hours, minutes;
        };
        for (const Case& c :
             {Case{0, 0, true, u"00:00", false, false}, Case{59, 0, true, u"00:59", false, true},
              Case{3600, 0, true, u"01:00", true, false}, Case{3661, 0, true, u"01:01", true, false},
              Case{59.99, 0, true, u"00:59", false, true}, Case{10, 125.9, false, u"02:05", false, true},
              // Past an estimated length, and over a rate of 0.
              Case{10, -5, false, u"00:00", false, false}, Case{10, inf, false, u"99:59", true, false},
              Case{10, std::nan(""), false, u"00:00", false, false}, Case{1e12, 0, true, u"99:59", true, false}}) {
            SCOPED_TRACE(std::to_string(c.position) + " / " + std::to_string(c.remaining));
            clock.set_elapsed_mode(c.elapsed);
            clock.set_time(c.position, c.remaining);
            EXPECT_EQ(clock.get_lcd().get_text(), c.text);
            EXPECT_EQ(clock.get_hours_lamp().is_checked(), c.hours);
            EXPECT_EQ(clock.get_minutes_lamp().is_checked(), c.minutes);
        }
        // Switching the mode shows the stored other time at once.
        clock.set_time(61, 3599);
        clock.set_elapsed_mode(true);
        EXPECT_EQ(clock.get_lcd().get_text(), u"01:01");
        clock.set_elapsed_mode(false);
        EXPECT_FALSE(clock.is_elapsed_mode());
        EXPECT_EQ(clock.get_lcd().get_text(), u"59:59");
        EXPECT_TRUE(platform::modal_history().empty());  // no picture failed
    });
}

TEST_F(ClockTest, TheTapAreaClicksOncePerTapOnTheLift) {
    draw_showcase<ClockShowcase>("Tolvane.skin", {240, 320}, u"Clock", [&](ClockShowcase& form) {
        press(form, Point{40, 20});
        EXPECT_TRUE(lines(":click").empty());
        release(form, Point{40, 20});
        EXPECT_EQ(lines(":click"), (std::vector<std::string>{":click  40,20"}));
        tap(form, Point{50, 30});
        EXPECT_EQ(lines(":click").size(), 2u);
    });
}

}  // namespace

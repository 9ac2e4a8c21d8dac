// The calendar control on the "Dates" form of the framework test skin: the value
// carried into and out of the widget across skin loads, the widget's own date when
// nothing was set, an appearance without widget, focus and Tab between the widget
// and the framework, hiding, placement, and the widgets drawn in the skin's colours.
#include "skinner/controls/calendar.h"

#include <gtest/gtest.h>

#include "framework_fixture.h"
#include "platform/messages.h"
#include "platform/system_time.h"

namespace {

using skinner::ControlCalendar;
using skinner::Point;

platform::SystemTime clock_time() {
    platform::SystemTime t;
    t.year = 2026;
    t.month = 3;
    t.day = 14;
    t.hour = 9;
    t.minute = 30;
    t.second = 5;
    t.milliseconds = 250;
    return t;
}

os::DateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    os::DateTime t;
    t.set_date(year, month, day);
    t.set_time(hour, minute, second);
    return t;
}

std::string text(const os::DateTime& t) {
    std::string s;
    t.format(s);
    return s;
}

struct DatesForm : fw::TestForm {
    DatesForm(skinner::Properties* p, fw::Journal* j) : TestForm(nullptr, p, u"Dates", j) {}
    ControlCalendar month{this, u"calMonth"};
    ControlCalendar date{this, u"dtpDate"};
    ControlCalendar time{this, u"dtpTime"};
    ControlCalendar none{this, u"calNone"};
};

class CalendarTest : public fw::FrameworkTest {
  protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        platform::set_local_time_source(&clock_time);
    }
    void TearDown() override {
        platform::set_local_time_source(nullptr);
        FrameworkTest::TearDown();
    }
};

TEST_F(CalendarTest, TheValueTravelsIntoTheWidgetAndSurvivesReloads) {
    DatesForm f(props.get(), &journal);
    EXPECT_FALSE(f.month.get_native_window());
    EXPECT_EQ(text(f.month.get_time()), "1601 01 01 00 00 00");  // no widget yet: the stored default
    f.month.set_time(at(2025, 7, 4, 12, 0, 0));
    f.time.set_time(at(2025, 7, 4, 18, 45, 10));
    show(f);

    ASSERT_TRUE(f.month.get_native_window());
    EXPECT_EQ(platform::get_class_name(f.month.get_native_window()), u"SysMonthCal32");
    EXPECT_EQ(platform::get_class_name(f.time.get_native_window()), u"SysDateTimePick32");
    EXPECT_EQ(platform::get_window_text(f.month.get_native_window()), u"DateTime");
    EXPECT_EQ(text(f.month.get_time()), "2025 07 04 12 00 00");
    EXPECT_EQ(text(f.time.get_time()), "2025 07 04 18 45 10");
    // Nothing set: the picker keeps its own date, not the 1601 the first load sends.
    EXPECT_EQ(text(f.date.get_time()), "2026 03 14 09 30 05");
    EXPECT_EQ(f.date.get_time().get_system_time().milliseconds, 250);  // read from the widget
    f.date.set_time(os::DateTime());
    EXPECT_EQ(text(f.date.get_time()), "2026 03 14 09 30 05");  // refused

    // The user steps the calendar a month on and taps a day; a reload keeps it.
    platform::Hwnd old_window = f.month.get_native_window();
    platform::Rect min;
    platform::send_message(old_window, platform::MCM_GETMINREQRECT, 0, reinterpret_cast<platform::LParam>(&min));
    Point inner = f.month.get_position() + Point{2, 2};
    tap(f, inner + Point{min.width() - 2, 2});  // next month: August 2025
    int text_h = (min.height() - 36) / 8;
    int title_h = text_h + 8, cell_h = text_h + 4, cell_w = min.width() / 7;
    // August 2025 starts on a Friday: the second week row holds the 3rd to the 9th.
    tap(f, inner + Point{2 * cell_w + cell_w / 2, title_h + 2 * cell_h + cell_h / 2});
    EXPECT_EQ(text(f.month.get_time()), "2025 08 05 12 00 00");

    show(f);
    EXPECT_FALSE(platform::is_window(old_window));  // replaced, not left on the form
    EXPECT_TRUE(platform::is_window(f.month.get_native_window()));
    EXPECT_EQ(text(f.month.get_time()), "2025 08 05 12 00 00");
    EXPECT_EQ(text(f.date.get_time()), "2026 03 14 09 30 05");

    platform::Hwnd window = f.month.get_native_window();
    EXPECT_TRUE(platform::is_window(window));
}

TEST_F(CalendarTest, AnAppearanceWithoutWidgetShowsNothingAndKeepsTheStoredValue) {
    DatesForm f(props.get(), &journal);
    show(f);
    EXPECT_EQ(f.none.get_appearance(), u"Sundial");
    EXPECT_FALSE(f.none.get_native_window());
    EXPECT_FALSE(f.none.set_rect(Point{1, 1}, Point{30, 30}));
    f.none.set_time(at(2030, 1, 2, 3, 4, 5));
    EXPECT_EQ(text(f.none.get_time()), "2030 01 02 03 04 05");
    show(f);
    EXPECT_EQ(text(f.none.get_time()), "2030 01 02 03 04 05");
    EXPECT_EQ(f.none.get_time().get_system_time().milliseconds, 0);
}

TEST_F(CalendarTest, PlacementFocusTabAndHiding) {
    DatesForm f(props.get(), &journal);
    show(f);
    platform::Hwnd cal = f.month.get_native_window();
    platform::Rect min;
    platform::send_message(cal, platform::MCM_GETMINREQRECT, 0, reinterpret_cast<platform::LParam>(&min));
    EXPECT_EQ(f.month.get_position(), (Point{8, 8}));
    EXPECT_EQ(f.month.get_size(), (Point{min.width() + 4, min.height() + 4}));
    platform::Rect r, form_rect;
    platform::get_window_rect(cal, &r);
    platform::get_window_rect(f.get_hwnd(), &form_rect);
    EXPECT_EQ(r.left - form_rect.left, 10);
    EXPECT_EQ(r.top - form_rect.top, 10);
    EXPECT_EQ(r.width(), min.width());
    platform::Hwnd date = f.date.get_native_window();
    platform::get_window_rect(date, &r);
    EXPECT_EQ(r.left - form_rect.left, 8);
    EXPECT_EQ(r.top - form_rect.top, 180);
    EXPECT_EQ((Point{r.width(), r.height()}), (Point{96, 24}));
    EXPECT_EQ(f.date.get_size(), (Point{96, 24}));
    EXPECT_TRUE(platform::is_window_visible(date));

    // A tap into the picker gives it the keyboard and the framework's focus.
    tap(f, f.date.get_position() + Point{6, 12});
    EXPECT_EQ(platform::get_focus(), date);
    EXPECT_TRUE(f.date.is_focused());
    // Its keys reach it: Up steps the month.
    type(platform::VK_UP);
    EXPECT_EQ(text(f.date.get_time()), "2026 04 14 09 30 05");

    // Digits reach it once each, whether pressed as keys or typed as text: "11" into
    // the month, then "09" and "2027" into the day and the year that follow.
    type(platform::VK_LEFT);
    type(platform::VK_LEFT);
    type('1', u'1');
    type('1', u'1');
    for (char16_t c : std::u16string(u"092027")) {
        platform::input_char(c);
        pump();
    }
    EXPECT_EQ(text(f.date.get_time()), "2027 11 09 09 30 05");

    // Tab moves on to the time picker, Shift+Tab back; Ctrl+Tab stays.
    type(platform::VK_TAB);
    EXPECT_TRUE(f.time.is_focused());
    EXPECT_EQ(platform::get_focus(), f.time.get_native_window());
    platform::input_key(platform::VK_SHIFT, true);
    type(platform::VK_TAB);
    platform::input_key(platform::VK_SHIFT, false);
    pump();
    EXPECT_TRUE(f.date.is_focused());
    EXPECT_EQ(platform::get_focus(), date);
    platform::input_key(platform::VK_CONTROL, true);
    type(platform::VK_TAB);
    platform::input_key(platform::VK_CONTROL, false);
    pump();
    EXPECT_TRUE(f.date.is_focused());
    EXPECT_EQ(platform::get_focus(), date);

    // Escape, of no use to the widget, reaches the form (which may leave a dialog).
    type(platform::VK_ESCAPE);
    EXPECT_EQ(lines("Dates:form_key_down " + std::to_string(skinner::KEY_ESCAPE)).size(), 1u);

    // Hiding the control hides the widget.
    f.date.set_visible(false);
    EXPECT_FALSE(platform::is_window_visible(date));
    f.date.set_visible(true);
    EXPECT_TRUE(platform::is_window_visible(date));
}

TEST_F(CalendarTest, TheWidgetsDrawInTheSkinColours) {
    platform::set_test_font(0);  // the real face, as users see it
    DatesForm f(props.get(), &journal);
    f.month.set_time(at(2026, 2, 17, 0, 0, 0));
    f.date.set_time(at(2026, 2, 17, 0, 0, 0));
    f.time.set_time(at(2026, 2, 17, 21, 7, 42));
    show(f);
    expect_screen_matches("calendar_dates_240x320.png");
}

TEST_F(CalendarTest, TheDefaultSkinsHaveTheDateKinds) {
    for (const char* file : {"Tolvane.skin", "TolvaneLandscape.skin", "Settings.skin"}) {
        SCOPED_TRACE(file);
        skinner::Properties skin(liba::from_utf8((std::filesystem::path(TOLVANE_BIN_DIR) / file).string()),
                                 Point{240, 320});
        ASSERT_TRUE(skin.has_skin());
        fw::TestForm f(nullptr, &skin, u"", &journal);
        ControlCalendar month(&f, u"Calendar", skinner::MODE_KIND_ONLY);
        ControlCalendar date(&f, u"DatePicker", skinner::MODE_KIND_ONLY);
        ControlCalendar time(&f, u"TimePicker", skinner::MODE_KIND_ONLY);
        show(f);
        EXPECT_EQ(month.get_appearance(), u"Calendar");
        EXPECT_EQ(month.get_title_background_colour(), (skinner::Colour{63, 167, 245, 255}));
        EXPECT_EQ(platform::get_window_long(time.get_native_window(), platform::GWL_STYLE) &
                      static_cast<int32_t>(platform::DTS_TIMEFORMAT),
                  static_cast<int32_t>(platform::DTS_TIMEFORMAT));
        EXPECT_EQ(date.get_appearance(), u"DatePicker");
        // The pickers are drawn in the palette, not as white boxes.
        for (const ControlCalendar* picker : {&date, &time}) {
            EXPECT_EQ(picker->get_background_colour(), (skinner::Colour{38, 43, 54, 255}));
            EXPECT_EQ(picker->get_text_colour(), (skinner::Colour{230, 232, 235, 255}));
        }
        EXPECT_TRUE(platform::modal_history().empty());
    }
}

}  // namespace

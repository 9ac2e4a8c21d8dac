// The built-in month calendar and date-time picker: value exchange and its limits,
// the calendar's arrows and day taps, and the pickers' fields stepping within their
// ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/gdi.h"
#include "platform/messages.h"
#include "platform/screen.h"
#include "platform/system_time.h"
#include "platform/window.h"

using namespace platform;

namespace {

SystemTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
    SystemTime t;
    t.year = static_cast<uint16_t>(year);
    t.month = static_cast<uint16_t>(month);
    t.day = static_cast<uint16_t>(day);
    t.hour = static_cast<uint16_t>(hour);
    t.minute = static_cast<uint16_t>(minute);
    t.second = static_cast<uint16_t>(second);
    t.milliseconds = static_cast<uint16_t>(ms);
    return t;
}

std::string text(const SystemTime& t) {
    return std::to_string(t.year) + "-" + std::to_string(t.month) + "-" + std::to_string(t.day) + " " +
           std::to_string(t.hour) + ":" + std::to_string(t.minute) + ":" + std::to_string(t.second);
}

SystemTime clock_time() {
    return at(2026, 3, 14, 9, 30, 5, 250);
}

class DateWidgetsTest : public testing::Test {
  protected:
    void SetUp() override {
        reset_window_system();
        set_local_time_source(&clock_time);
        register_class(WndClass{0, {}, u"Host"});
        host = create_window(0, u"Host", u"", WS_VISIBLE, 0, 0, 240, 320, {});
    }
    void TearDown() override {
        reset_window_system();
        unregister_class(u"Host");
        set_local_time_source(nullptr);
    }

    Hwnd make(std::u16string_view cls, uint32_t style = 0) {
        Hwnd h = create_window(0, cls, u"DateTime", WS_CHILD | WS_BORDER | WS_VISIBLE | style, 0, 0, 0, 0, host);
        EXPECT_TRUE(h);
        return h;
    }
    static SystemTime get(Hwnd h) {
        SystemTime t;
        send_message(h, MCM_GETCURSEL, 0, reinterpret_cast<LParam>(&t));
        return t;
    }
    static LResult set(Hwnd h, SystemTime t) {
        return send_message(h, MCM_SETCURSEL, 0, reinterpret_cast<LParam>(&t));
    }
    static void key(Hwnd h, uint32_t vk) { send_message(h, WM_KEYDOWN, vk, 0); }
    static void tap(Hwnd h, Point p) { send_message(h, WM_LBUTTONDOWN, 0, make_lparam(p.x, p.y)); }

    Hwnd host;
};

TEST_F(DateWidgetsTest, NewWidgetsHoldTheClockAndRefuseDatesOutsideTheirRange) {
    EXPECT_TRUE(init_common_controls_ex(ICC_DATE_CLASSES));
    Hwnd cal = make(u"SysMonthCal32");
    Hwnd date = make(u"sysdatetimepick32");
    EXPECT_FALSE(create_window(0, u"SysNothing32", u"", WS_CHILD, 0, 0, 0, 0, host));
    EXPECT_EQ(get_class_name(date), u"SysDateTimePick32") << "the class's own name, however it was asked for";

    SystemTime t;
    EXPECT_EQ(send_message(cal, MCM_GETCURSEL, 0, reinterpret_cast<LParam>(&t)), 1);
    EXPECT_EQ(text(t), "2026-3-14 9:30:5");
    EXPECT_EQ(t.milliseconds, 250);
    EXPECT_EQ(send_message(date, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LParam>(&t)), GDT_VALID);
    EXPECT_EQ(text(t), "2026-3-14 9:30:5");
    EXPECT_EQ(send_message(date, DTM_GETMONTHCAL), 0);  // no drop-down here

    for (const SystemTime& bad : {SystemTime{}, at(1752, 12, 31), at(2026, 2, 29), at(2026, 13, 1),
                                  at(2026, 1, 1, 24)}) {
        SCOPED_TRACE(text(bad));
        EXPECT_EQ(set(cal, bad), 0);
        EXPECT_EQ(set(date, bad), 0);
    }
    EXPECT_EQ(text(get(cal)), "2026-3-14 9:30:5");
    EXPECT_EQ(set(cal, at(1753, 1, 1)), 1);
    EXPECT_EQ(set(date, at(9999, 12, 31, 23, 59, 59, 999)), 1);
    EXPECT_EQ(text(get(cal)), "1753-1-1 0:0:0");
    EXPECT_EQ(get(date).milliseconds, 999);
    EXPECT_EQ(get(date).day_of_week, 5);  // 9999-12-31 is a Friday
}

TEST_F(DateWidgetsTest, TheCalendarStepsMonthsWithItsArrowsAndSelectsATappedDay) {
    Hwnd cal = make(u"SysMonthCal32");
    Rect min;
    ASSERT_EQ(send_message(cal, MCM_GETMINREQRECT, 0, reinterpret_cast<LParam>(&min)), 1);
    ASSERT_GT(min.width(), 0);
    ASSERT_GT(min.height(), 0);
    Rect again;
    send_message(cal, MCM_GETMINREQRECT, 0, reinterpret_cast<LParam>(&again));
    EXPECT_EQ(min, again);
    move_window(cal, 0, 0, min.width(), min.height(), false);
    Point next{min.width() - 2, 2};
    Point previous{2, 2};

    struct Case {
        SystemTime from;
        Point arrow;
        std::string want;
    };
    const Case cases[] = {
        {at(2026, 1, 31), next, "2026-2-28 0:0:0"},      {at(2024, 1, 31), next, "2024-2-29 0:0:0"},
        {at(2026, 12, 15), next, "2027-1-15 0:0:0"},     {at(2026, 1, 15), previous, "2025-12-15 0:0:0"},
        {at(2026, 3, 31), previous, "2026-2-28 0:0:0"},  {at(9999, 12, 1), next, "9999-12-1 0:0:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.from));
        ASSERT_EQ(set(cal, c.from), 1);
        tap(cal, c.arrow);
        EXPECT_EQ(text(get(cal)), c.want);
    }
    EXPECT_EQ(get_focus(), cal);  // a tap focuses the widget

    // March 2026 starts on a Sunday: the first week row holds days 1 to 7.
    ASSERT_EQ(set(cal, at(2026, 3, 20, 8, 0, 0)), 1);
    // Title (text + 8), weekday row and six week rows (text + 4 each), seven columns.
    int text_h = (min.height() - 36) / 8;
    int title_h = text_h + 8, cell_h = text_h + 4, cell_w = min.width() / 7;
    tap(cal, Point{3 * cell_w + cell_w / 2, title_h + cell_h + cell_h / 2});
    EXPECT_EQ(text(get(cal)), "2026-3-4 8:0:0");  // the time of day stays
    EXPECT_EQ(get(cal).day_of_week, 3);
    tap(cal, Point{cell_w / 2, title_h + 5 * cell_h + cell_h / 2});  // 29th
    EXPECT_EQ(get(cal).day, 29);
    tap(cal, Point{6 * cell_w + cell_w / 2, title_h + 6 * cell_h + cell_h / 2});  // past the 31st
    EXPECT_EQ(get(cal).day, 29);
}

TEST_F(DateWidgetsTest, PickerFieldsWrapWithinTheirRanges) {
    Hwnd date = make(u"SysDateTimePick32");
    Hwnd time = make(u"SysDateTimePick32", DTS_TIMEFORMAT);
    move_window(date, 0, 0, 120, 24, false);
    move_window(time, 0, 130, 120, 24, false);

    struct Case {
        Hwnd widget;
        SystemTime from;
        int field;  // 0, 1, 2: month, day, year or hour, minute, second
        uint32_t vk;
        std::string want;
    };
    const Case cases[] = {
        {time, at(2026, 5, 5, 10, 59, 0), 1, VK_UP, "2026-5-5 10:0:0"},
        {time, at(2026, 5, 5, 0, 0, 0), 0, VK_DOWN, "2026-5-5 23:0:0"},
        {time, at(2026, 5, 5, 0, 0, 59), 2, VK_UP, "2026-5-5 0:0:0"},
        {date, at(2026, 2, 28), 1, VK_UP, "2026-2-1 0:0:0"},
        {date, at(2024, 2, 28), 1, VK_UP, "2024-2-29 0:0:0"},
        {date, at(2026, 3, 1), 1, VK_DOWN, "2026-3-31 0:0:0"},
        {date, at(2026, 1, 31), 0, VK_UP, "2026-2-28 0:0:0"},
        {date, at(2026, 12, 5), 0, VK_UP, "2026-1-5 0:0:0"},
        {date, at(9999, 12, 5), 2, VK_UP, "1753-12-5 0:0:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.from) + " field " + std::to_string(c.field));
        ASSERT_EQ(set(c.widget, c.from), 1);
        key(c.widget, VK_LEFT);
        key(c.widget, VK_LEFT);
        for (int i = 0; i < c.field; ++i) key(c.widget, VK_RIGHT);
        key(c.widget, c.vk);
        EXPECT_EQ(text(get(c.widget)), c.want);
    }

    // A tap selects the field under it: the month comes first.
    ASSERT_EQ(set(date, at(2026, 6, 15)), 1);
    tap(date, Point{4, 12});
    key(date, VK_UP);
    EXPECT_EQ(text(get(date)), "2026-7-15 0:0:0");
    EXPECT_EQ(get_focus(), date);
}

// Digits typed in a row fill the selected field: the first replaces it, the next
// append until the field has its digits or no further digit could stay in range,
// and the selection moves on. A number above the range is held at its top, the
// start of a year below the range waits for its other digits.
TEST_F(DateWidgetsTest, PickersTakeTypedDigitsIntoTheSelectedField) {
    Hwnd date = make(u"SysDateTimePick32");
    Hwnd time = make(u"SysDateTimePick32", DTS_TIMEFORMAT);
    struct Case {
        Hwnd widget;
        SystemTime from;
        int field;  // 0, 1, 2: month, day, year or hour, minute, second
        std::u16string typed;
        std::string want;
    };
    const Case cases[] = {
        {time, at(2026, 5, 5, 10, 59, 0), 1, u"30", "2026-5-5 10:30:0"},
        {time, at(2026, 5, 5, 10, 59, 0), 0, u"0730", "2026-5-5 7:30:0"},   // into the next field
        {time, at(2026, 5, 5, 10, 59, 0), 0, u"71545", "2026-5-5 7:15:45"}, // 7 cannot take a digit
        {time, at(2026, 5, 5, 10, 59, 0), 0, u"29", "2026-5-5 23:59:0"},
        {time, at(2026, 5, 5, 10, 59, 0), 1, u"75", "2026-5-5 10:7:5"},  // 75 cannot be minutes
        {time, at(2026, 5, 5, 10, 59, 0), 2, u"123", "2026-5-5 10:59:3"},  // the last field starts afresh
        {date, at(2026, 5, 5), 2, u"2027", "2027-5-5 0:0:0"},
        {date, at(2026, 5, 5), 2, u"1700", "1753-5-5 0:0:0"},
        {date, at(2026, 5, 5), 2, u"202", "2026-5-5 0:0:0"},  // not yet a year
        {date, at(2026, 5, 5), 0, u"9", "2026-9-5 0:0:0"},
        {date, at(2026, 5, 5), 0, u"09142027", "2027-9-14 0:0:0"},
        {date, at(2026, 5, 5), 0, u"1", "2026-1-5 0:0:0"},
        {date, at(2026, 5, 5), 0, u"15", "2026-12-5 0:0:0"},
        {date, at(2026, 5, 5), 0, u"00", "2026-1-5 0:0:0"},
        {date, at(2026, 5, 31), 0, u"2", "2026-2-28 0:0:0"},  // the day follows the month
        {date, at(2026, 4, 5), 1, u"31", "2026-4-30 0:0:0"},
        {date, at(2024, 2, 5), 1, u"4", "2024-2-4 0:0:0"},
        {date, at(2024, 2, 5), 1, u"3", "2024-2-3 0:0:0"},  // 30 or 31 may follow
        {date, at(2024, 2, 5), 1, u"35", "2024-2-29 0:0:0"},
        // A whole date in the picker's order: the day is held to its month once the
        // year is known, not before, and no digit of it moves on into the year.
        {date, at(2026, 12, 15), 0, u"02292028", "2028-2-29 0:0:0"},
        {date, at(2026, 12, 15), 0, u"02292027", "2027-2-28 0:0:0"},
        {date, at(2026, 12, 15), 0, u"02312027", "2027-2-28 0:0:0"},
        {date, at(2026, 12, 15), 0, u"02302028", "2028-2-29 0:0:0"},
        {date, at(2026, 12, 15), 0, u"0229", "2026-2-28 0:0:0"},  // no year typed: this one's
        {date, at(2026, 5, 5), 1, u"x", "2026-5-5 0:0:0"},   // not a digit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.from) + " field " + std::to_string(c.field) + " typed " +
                     std::string(c.typed.begin(), c.typed.end()));
        ASSERT_EQ(set(c.widget, c.from), 1);
        key(c.widget, VK_LEFT);
        key(c.widget, VK_LEFT);
        for (int i = 0; i < c.field; ++i) key(c.widget, VK_RIGHT);
        for (char16_t ch : c.typed) send_message(c.widget, WM_CHAR, ch, 0);
        EXPECT_EQ(text(get(c.widget)), c.want);
    }

    // Moving between fields ends a row: "1", Right, Left, "2" is February, not 12.
    ASSERT_EQ(set(date, at(2026, 5, 5)), 1);
    key(date, VK_LEFT);
    key(date, VK_LEFT);
    send_message(date, WM_CHAR, u'1', 0);
    key(date, VK_RIGHT);
    key(date, VK_LEFT);
    send_message(date, WM_CHAR, u'2', 0);
    EXPECT_EQ(text(get(date)), "2026-2-5 0:0:0");
    // February takes no second digit: the day is next. A digit's own key down, which
    // comes before its character, keeps the row.
    send_message(date, WM_CHAR, u'1', 0);
    key(date, '1');
    send_message(date, WM_CHAR, u'1', 0);
    EXPECT_EQ(text(get(date)), "2026-2-11 0:0:0");

    // A day held to its month waits for the year only while nothing else sets the
    // date: after a new value, or Up on the day, the year typed keeps the day shown.
    for (bool by_key : {false, true}) {
        SCOPED_TRACE(by_key ? "Up" : "new value");
        ASSERT_EQ(set(date, at(2026, 12, 15)), 1);
        key(date, VK_LEFT);
        key(date, VK_LEFT);
        for (char16_t ch : std::u16string(u"0229")) send_message(date, WM_CHAR, ch, 0);
        if (by_key) {
            key(date, VK_LEFT);
            key(date, VK_UP);  // the 28th wraps to the 1st
            key(date, VK_RIGHT);
        } else {
            ASSERT_EQ(set(date, at(2026, 2, 10)), 1);
        }
        for (char16_t ch : std::u16string(u"2028")) send_message(date, WM_CHAR, ch, 0);
        EXPECT_EQ(text(get(date)), by_key ? "2028-2-1 0:0:0" : "2028-2-10 0:0:0");
    }
}

// A picker has no drop-down: the colours for its month calendar are its own field's
// (the skin's palette), each answered with the one it replaces; the calendar keeps
// to its own message.
// On the double-resolution screens a picker draws at twice the size, as the rest of
// the screen does: its text fills the same share of a field twice as large, centred
// in it as on the small screen.
TEST_F(DateWidgetsTest, PickersDrawTheirTextAtTheScreensScale) {
    struct Ink {
        int32_t left = 1 << 30, top = 1 << 30, right = 0, bottom = 0;
    };
    auto ink_at = [&](int32_t width, int32_t height, int32_t scale) {
        Ink ink;
        EXPECT_TRUE(screen_open(DisplayBackend::Headless, width, height));
        Hwnd picker = make(u"SysDateTimePick32", DTS_TIMEFORMAT);
        const Rect field{10 * scale, 10 * scale, 90 * scale, 34 * scale};
        move_window(picker, field.left, field.top, field.width(), field.height(), false);
        pump_until_idle();
        BitmapDesc d;
        EXPECT_TRUE(get_object(screen_compose(), &d));
        for (int32_t y = field.top + 1; y < field.bottom - 1; ++y)
            for (int32_t x = field.left + 1; x < field.right - 1; ++x) {
                uint32_t p;
                std::memcpy(&p, d.bits + y * d.width_bytes + x * 4, 4);
                if ((p & 0xFF) + (p >> 8 & 0xFF) + (p >> 16 & 0xFF) > 3 * 96) continue;  // black text on white
                ink = Ink{std::min(ink.left, x - field.left), std::min(ink.top, y - field.top),
                          std::max(ink.right, x - field.left + 1), std::max(ink.bottom, y - field.top + 1)};
            }
        destroy_window(picker);
        return ink;
    };
    const Ink small = ink_at(240, 320, 1), large = ink_at(480, 640, 2);
    screen_open(DisplayBackend::Headless);
    screen_close();
    ASSERT_GT(small.bottom, small.top);
    EXPECT_NEAR(large.bottom - large.top, 2 * (small.bottom - small.top), 3);
    EXPECT_NEAR(large.right - large.left, 2 * (small.right - small.left), 6);
    EXPECT_NEAR(large.left, 2 * small.left, 2);
    EXPECT_NEAR(large.top, 2 * small.top, 3) << "centred in the field";
}

TEST_F(DateWidgetsTest, APickerTakesTheMonthCalendarsColours) {
    Hwnd date = make(u"SysDateTimePick32");
    Hwnd calendar = make(u"SysMonthCal32");
    const Colour panel = rgb(38, 43, 54);
    EXPECT_EQ(send_message(date, DTM_SETMCCOLOR, MCSC_MONTHBK, LParam(panel)), LResult(rgb(255, 255, 255)));
    EXPECT_EQ(send_message(date, DTM_SETMCCOLOR, MCSC_MONTHBK, LParam(panel)), LResult(panel));
    EXPECT_EQ(send_message(date, MCM_SETCOLOR, MCSC_TEXT, LParam(panel)), LResult(invalid_colour));
    EXPECT_EQ(send_message(calendar, DTM_SETMCCOLOR, MCSC_TEXT, LParam(panel)), LResult(invalid_colour));
    EXPECT_EQ(send_message(calendar, MCM_SETCOLOR, MCSC_TEXT, LParam(panel)), LResult(rgb(0, 0, 0)));
}

}  // namespace

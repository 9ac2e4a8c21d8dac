// Dates as the locale writes them: patterns in strftime's conversions, the order of
// their fields for the date picker, and the "C" locale's short date that the tests
// run in.
#include <gtest/gtest.h>

#include <string>

#include "platform/date_format.h"
#include "platform/utf.h"

using namespace platform;

namespace {

SystemTime day(int year, int month, int day_of_month) {
    SystemTime t;
    t.year = static_cast<uint16_t>(year);
    t.month = static_cast<uint16_t>(month);
    t.day = static_cast<uint16_t>(day_of_month);
    return t;
}

TEST(DateFormat, PatternsWriteTheDateAndGiveTheirFieldOrder) {
    struct Case {
        const char* pattern;  // short dates of "C", de_DE, en_GB, sv_SE / ISO, ...
        const char* written;  // 5 December 2006
        const char* order;
        char16_t separator;
    } cases[] = {
        {"%m/%d/%y", "12/05/06", "mdy", u'/'},
        {"%d.%m.%Y", "05.12.2006", "dmy", u'.'},
        {"%d/%m/%y", "05/12/06", "dmy", u'/'},
        {"%Y-%m-%d", "2006-12-05", "ymd", u'-'},
        {"%D", "12/05/06", "mdy", u'/'},
        {"%F", "2006-12-05", "ymd", u'-'},
        {"%-d.%-m.%y", "5.12.06", "dmy", u'.'},
        // A pattern without three numeric fields keeps month/day/year for the picker.
        {"%e %b %Y", " 5 Dec 2006", "mdy", u'/'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(to_utf8(format_date(day(2006, 12, 5), c.pattern)), c.written);
        const DateOrder order = date_order(c.pattern);
        EXPECT_EQ(std::string(order.fields.begin(), order.fields.end()), c.order);
        EXPECT_EQ(order.separator, c.separator);
    }
}

TEST(DateFormat, TheShortDateIsTheLocales) {
    // The tests run in "C" (support/test_main.cpp).
    EXPECT_EQ(short_date_pattern(), "%m/%d/%y");
    EXPECT_EQ(to_utf8(format_short_date(day(1999, 1, 31))), "01/31/99");
    EXPECT_EQ(to_utf8(format_short_date(day(2010, 10, 10))), "10/10/10");
}

}  // namespace

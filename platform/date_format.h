// Dates written as the user's locale writes them (GetDateFormat with DATE_SHORTDATE):
// the short date of LC_TIME as the desktop sets it (LC_ALL, LC_TIME, LANG), "C" when
// that locale is not installed. Any thread.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/system_time.h"

namespace platform {

// The locale's short-date pattern in strftime's conversions ("%m/%d/%y" in "C").
const std::string& short_date_pattern();

// The date by a strftime pattern; the short date by the locale's pattern.
std::u16string format_date(const SystemTime& date, std::string_view pattern);
std::u16string format_short_date(const SystemTime& date);

// The order of a pattern's numeric fields, 'd' (day), 'm' (month) and 'y' (year),
// and the separator it writes after the first; month/day/year with "/" when the
// pattern names fewer than the three.
struct DateOrder {
    std::array<char, 3> fields{'m', 'd', 'y'};
    char16_t separator = u'/';
};
DateOrder date_order(std::string_view pattern);

}  // namespace platform

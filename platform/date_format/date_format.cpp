/*
 * Formats dates with strftime_l in the user's LC_TIME locale and reads the field order out of a
 * pattern. The locale is made once, falling back to "C", and short_date_pattern keeps its D_FMT
 * text, so later changes to the environment are not seen. date_order walks a pattern's conversions
 * to find the day, month and year order and the first separator.
 */
#include "platform/date_format.h"

#include <langinfo.h>
#include <locale.h>
#include <time.h>

#include "platform/utf.h"

namespace platform {

namespace {

// The user's time locale, made once; "C" when the desktop's is not installed.
locale_t time_locale() {
    static const locale_t loc = [] {
        locale_t user = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
        return user ? user : newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
    }();
    return loc;
}

// strftime's flags and modifiers between "%" and the conversion.
bool is_modifier(char c) {
    return c == '-' || c == '_' || c == '0' || c == '^' || c == '#' || c == 'E' || c == 'O';
}

}  // namespace

const std::string& short_date_pattern() {
    static const std::string pattern = nl_langinfo_l(D_FMT, time_locale());
    return pattern;
}

std::u16string format_date(const SystemTime& date, std::string_view pattern) {
    tm t{};
    t.tm_year = date.year - 1900;
    t.tm_mon = date.month - 1;
    t.tm_mday = date.day;
    t.tm_wday = date.day_of_week;
    t.tm_hour = date.hour;
    t.tm_min = date.minute;
    t.tm_sec = date.second;
    char text[128];
    // strftime_l returns 0 when the result does not fit in 128 bytes, and the date is then empty.
    const size_t n = strftime_l(text, sizeof text, std::string(pattern).c_str(), &t, time_locale());
    return from_utf8(std::string_view(text, n));
}

std::u16string format_short_date(const SystemTime& date) {
    return format_date(date, short_date_pattern());
}

DateOrder date_order(std::string_view pattern) {
    DateOrder order;
    std::string fields;
    char16_t separator = 0;
    for (size_t i = 0; i < pattern.size() && fields.size() < 3; ++i) {
        if (pattern[i] != '%') {
            // The separator is the first plain character after the first field: "%d.%m.%Y" gives
            // d, m, y and '.'.
            if (fields.size() == 1 && !separator) separator = static_cast<unsigned char>(pattern[i]);
            continue;
        }
        while (i + 1 < pattern.size() && is_modifier(pattern[i + 1])) ++i;
        if (++i == pattern.size()) break;
        switch (pattern[i]) {
            case 'd': case 'e': fields += 'd'; break;
            case 'm': fields += 'm'; break;
            case 'y': case 'Y': fields += 'y'; break;
            case 'D': fields += "mdy"; separator = u'/'; break;
            case 'F': fields += "ymd"; separator = u'-'; break;
            default: break;
        }
    }
    // "%d %B" names only two fields, so the month/day/year default with "/" stands.
    if (fields.size() != 3 || !separator) return order;
    for (size_t i = 0; i < 3; ++i) order.fields[i] = fields[i];
    order.separator = separator;
    return order;
}

}  // namespace platform

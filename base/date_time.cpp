/*
 * Keeps the calendar record, the FileTime and file_time_copy_ (the same count as an integer) in
 * step. Every setter goes through set_system_time or set_file_time, and comparisons read only
 * file_time_copy_.
 */
#include "base/date_time.h"

#include "base/text.h"

namespace os {

DateTime::DateTime(const platform::SystemTime& calendar) {
    // Starting from count 0's calendar means milliseconds and day of week come from it, not from
    // the argument, before the date and time are replaced.
    reset();
    set_date(calendar.year, calendar.month, calendar.day);
    set_time(calendar.hour, calendar.minute, calendar.second);
}

void DateTime::reset() {
    set_file_time(platform::FileTime{});
}

DateTime DateTime::now() {
    DateTime value;
    value.set_system_time(platform::get_local_time());
    return value;
}

void DateTime::set_system_time(const platform::SystemTime& calendar) {
    calendar_ = calendar;
    platform::FileTime time;
    // When the conversion fails, calendar_ keeps the invalid record, while file_time_ and the copy
    // keep the old instant that comparisons use.
    if (!platform::system_time_to_file_time(calendar, time)) return;
    file_time_ = time;
    file_time_copy_ = time.count();
}

bool DateTime::set_file_time(const platform::FileTime& time) {
    file_time_ = time;
    file_time_copy_ = time.count();
    return platform::file_time_to_system_time(time, calendar_);
}

namespace {

using Field = uint16_t platform::SystemTime::*;

// The fields are the record's 16-bit numbers: out-of-range arguments wrap and
// then make an invalid calendar, as the record would hold them.
platform::SystemTime replaced(platform::SystemTime calendar, const Field (&fields)[3],
                              const int (&values)[3]) {
    for (int i = 0; i < 3; ++i)
        calendar.*fields[i] = static_cast<uint16_t>(values[i]);
    return calendar;
}

}  // namespace

bool DateTime::set_date(int year, int month, int day) {
    using platform::SystemTime;
    set_system_time(
        replaced(calendar_, {&SystemTime::year, &SystemTime::month, &SystemTime::day}, {year, month, day}));
    return true;
}

bool DateTime::set_time(int hour, int minute, int second) {
    using platform::SystemTime;
    set_system_time(replaced(calendar_, {&SystemTime::hour, &SystemTime::minute, &SystemTime::second},
                             {hour, minute, second}));
    return true;
}

const char16_t* DateTime::parse(const char16_t* first, const char16_t* last) {
    int fields[6];
    const char16_t* at = first;
    for (int& field : fields) {
        at = liba::read_int(field, at, last);
        if (!at) return nullptr;
    }
    // The date is set before the time. If the parsed date is invalid, both conversions fail and
    // the count keeps its previous value.
    set_date(fields[0], fields[1], fields[2]);
    set_time(fields[3], fields[4], fields[5]);
    return at;
}

bool DateTime::format(std::string& out) const {
    liba::string_append_int(out, calendar_.year);
    for (unsigned field :
         {calendar_.month, calendar_.day, calendar_.hour, calendar_.minute, calendar_.second}) {
        // Two digits, also for a field an invalid calendar holds above 99.
        out += ' ';
        // For example, second 5 appends "05", and an invalid month 123 appends "23" (123 / 10 % 10
        // = 2, 123 % 10 = 3).
        out += static_cast<char>('0' + field / 10 % 10);
        out += static_cast<char>('0' + field % 10);
    }
    return true;
}

}  // namespace os

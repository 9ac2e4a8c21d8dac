// The program's date-and-time value: a local calendar time kept both as the
// calendar record it is shown and edited in and as the 1601-based count it is
// compared by. A plain value; no sharing.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system_time.h"

namespace os {

class DateTime {
  public:
    // 1 January 1601, 00:00:00.000 (count 0).
    DateTime() { reset(); }
    // The record's date and time of day; milliseconds 0, its day of week ignored.
    explicit DateTime(const platform::SystemTime& calendar);

    void reset();

    // The current local date and time, milliseconds included.
    static DateTime now();

    // Stores the calendar and, when it names an instant, its count; an invalid
    // calendar (month 13, ...) is kept while the count keeps its previous value.
    void set_system_time(const platform::SystemTime& calendar);
    // Stores the count and its calendar; false when the count has no calendar.
    bool set_file_time(const platform::FileTime& time);

    const platform::SystemTime& get_system_time() const { return calendar_; }
    const platform::FileTime& get_file_time() const { return file_time_; }

    int get_year() const { return calendar_.year; }
    int get_month() const { return calendar_.month; }
    int get_day() const { return calendar_.day; }
    int get_hour() const { return calendar_.hour; }
    int get_minute() const { return calendar_.minute; }
    int get_second() const { return calendar_.second; }

    // Replace the date / the time of day (milliseconds kept), then as
    // set_system_time. Always true.
    bool set_date(int year, int month, int day);
    bool set_time(int hour, int minute, int second);

    // Compare the counts only.
    bool operator<(const DateTime& other) const { return file_time_copy_ < other.file_time_copy_; }
    bool operator>(const DateTime& other) const { return file_time_copy_ > other.file_time_copy_; }
    bool operator==(const DateTime& other) const { return file_time_copy_ == other.file_time_copy_; }

    // Reads year, month, day, hour, minute and second as six integers (each
    // number consumes the one character that ends it, so "2004-07-05 09:03:00"
    // reads like "2004 07 05 09 03 00"); returns the position after the sixth,
    // or null with the value unchanged when any is missing.
    const char16_t* parse(const char16_t* first, const char16_t* last);

    // Appends "YYYY MM DD hh mm ss": the year as a plain number, the others as two
    // digits each. Always true.
    bool format(std::string& out) const;

  private:
    platform::SystemTime calendar_;
    platform::FileTime file_time_;
    uint64_t file_time_copy_ = 0;
};

}  // namespace os

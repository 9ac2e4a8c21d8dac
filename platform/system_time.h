// The handheld's two forms of a point in time and the conversions between
// them: the calendar record (SYSTEMTIME) and the count of 100-nanosecond
// intervals since 1 January 1601 (FILETIME), both in the proleptic Gregorian
// calendar. Any thread.
#pragma once

#include <cstdint>

namespace platform {

// SYSTEMTIME: eight 16-bit fields in this order.
struct SystemTime {
    uint16_t year = 1601;
    uint16_t month = 1;        // 1-12
    uint16_t day_of_week = 1;  // 0 = Sunday
    uint16_t day = 1;          // 1-31
    uint16_t hour = 0;         // 0-23
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;
};

// FILETIME: the 100-nanosecond count, low word first.
struct FileTime {
    uint32_t low = 0;
    uint32_t high = 0;

    uint64_t count() const { return (uint64_t{high} << 32) | low; }
    static FileTime from_count(uint64_t count) {
        return {static_cast<uint32_t>(count), static_cast<uint32_t>(count >> 32)};
    }
};

// SystemTimeToFileTime: false (out unchanged) for a calendar that names no
// instant: year outside 1601-30827, month, day, hour, minute, second or
// milliseconds out of range. The day of week is ignored.
bool system_time_to_file_time(const SystemTime& calendar, FileTime& out);

// FileTimeToSystemTime: false (out unchanged) for a count with its top bit set.
bool file_time_to_system_time(const FileTime& time, SystemTime& out);

// GetLocalTime: the current local date and time, milliseconds included.
SystemTime get_local_time();
// Replaces the clock behind get_local_time() (tests of what depends on the
// date); null restores the real clock. Any thread.
using LocalTimeSource = SystemTime (*)();
void set_local_time_source(LocalTimeSource source);

// FileTimeToLocalFileTime: a UTC count moved to local time by the zone's offset
// at that instant. False when it falls outside the counts the system can tell.
bool file_time_to_local_file_time(const FileTime& utc, FileTime& local);

// A Unix time (seconds and nanoseconds since 1970, UTC) as a UTC file time;
// false before 1601.
bool unix_time_to_file_time(int64_t seconds, int64_t nanoseconds, FileTime& out);

}  // namespace platform

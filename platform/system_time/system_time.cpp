/*
 * Converts a date to a day number counted from 1970-01-01, rebases it to 1601 and adds the time of
 * day in ticks; the reverse splits a count into whole days and seconds of the day and maps the day
 * back to a date. Local time comes from an injected source when one is set, else from the
 * real-time clock broken down in the C library's local zone, whose offset at a given instant also
 * shifts UTC counts.
 */
#include "platform/system_time.h"

#include <time.h>

#include <atomic>

namespace platform {

namespace {

constexpr uint64_t kTicksPerSecond = 10'000'000;
constexpr uint64_t kTicksPerMillisecond = 10'000;
constexpr int64_t kSecondsPerDay = 86'400;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochSeconds = 11'644'473'600;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // Counting years from March puts 29 February at the year's end, so January and February belong
    // to the previous year.
    y -= m <= 2;
    // Rounds down for negative years, so each era of 146097 days starts at a multiple of 400.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from 1 March: 1 March gives 0, 1 January gives (153*10+2)/5 = 306.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of days_from_civil: day 0 gives 1970-01-01, with January and February moved back into
// their January-based year.
void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

bool is_leap(unsigned year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned days_in_month(unsigned year, unsigned month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// Equals -134774, which is kUnixEpochSeconds divided by 86400; day numbers are shifted by it to
// count from 1601.
constexpr int64_t kDays1601 = days_from_civil(1601, 1, 1);

}  // namespace

bool system_time_to_file_time(const SystemTime& c, FileTime& out) {
    // The day is checked against the month's real length, so 29 February passes only in leap years
    // (1700 no, 2000 yes); the year cap keeps 30827-12-31 23:59:59.999 below 2^63 ticks.
    if (c.year < 1601 || c.year > 30827 || c.month < 1 || c.month > 12 || c.day < 1 ||
        c.day > days_in_month(c.year, c.month) || c.hour > 23 || c.minute > 59 || c.second > 59 ||
        c.milliseconds > 999)
        return false;
    // Never negative because the year is at least 1601, so the unsigned casts below cannot wrap.
    const int64_t days = days_from_civil(c.year, c.month, c.day) - kDays1601;
    const uint64_t seconds =
        static_cast<uint64_t>(days * kSecondsPerDay) + c.hour * 3600u + c.minute * 60u + c.second;
    // 1601-01-01 00:00:01.500 gives 1*10^7 + 500*10^4 = 15000000.
    out = FileTime::from_count(seconds * kTicksPerSecond + c.milliseconds * kTicksPerMillisecond);
    return true;
}

bool file_time_to_system_time(const FileTime& time, SystemTime& out) {
    const uint64_t count = time.count();
    if (count >> 63) return false;
    const uint64_t seconds = count / kTicksPerSecond;
    const int64_t days = static_cast<int64_t>(seconds / kSecondsPerDay);
    const uint64_t in_day = seconds % kSecondsPerDay;
    int64_t year;
    unsigned month, day;
    civil_from_days(days + kDays1601, year, month, day);
    out.year = static_cast<uint16_t>(year);
    out.month = static_cast<uint16_t>(month);
    out.day = static_cast<uint16_t>(day);
    out.day_of_week = static_cast<uint16_t>((days + 1) % 7);  // 1601-01-01 was a Monday
    out.hour = static_cast<uint16_t>(in_day / 3600);
    out.minute = static_cast<uint16_t>(in_day / 60 % 60);
    out.second = static_cast<uint16_t>(in_day % 60);
    // Only whole milliseconds survive; ticks below 10000 are dropped.
    out.milliseconds = static_cast<uint16_t>(count % kTicksPerSecond / kTicksPerMillisecond);
    return true;
}

namespace {
std::atomic<LocalTimeSource> local_time_source{nullptr};
}  // namespace

void set_local_time_source(LocalTimeSource source) {
    local_time_source.store(source);
}

SystemTime get_local_time() {
    if (LocalTimeSource source = local_time_source.load()) return source();
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    SystemTime result;
    result.year = static_cast<uint16_t>(local.tm_year + 1900);
    result.month = static_cast<uint16_t>(local.tm_mon + 1);
    result.day_of_week = static_cast<uint16_t>(local.tm_wday);
    result.day = static_cast<uint16_t>(local.tm_mday);
    result.hour = static_cast<uint16_t>(local.tm_hour);
    result.minute = static_cast<uint16_t>(local.tm_min);
    result.second = static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);  // a leap second
    result.milliseconds = static_cast<uint16_t>(now.tv_nsec / 1'000'000);
    return result;
}

bool file_time_to_local_file_time(const FileTime& utc, FileTime& local) {
    const uint64_t count = utc.count();
    if (count >> 63) return false;
    const time_t unix_seconds =
        static_cast<time_t>(static_cast<int64_t>(count / kTicksPerSecond) - kUnixEpochSeconds);
    tm broken{};
    if (!localtime_r(&unix_seconds, &broken)) return false;
    const int64_t shifted =
        static_cast<int64_t>(count) + broken.tm_gmtoff * static_cast<int64_t>(kTicksPerSecond);
    // A shift west of UTC applied to an instant near 1601 would go below zero and is refused.
    if (shifted < 0) return false;
    local = FileTime::from_count(static_cast<uint64_t>(shifted));
    return true;
}

bool unix_time_to_file_time(int64_t seconds, int64_t nanoseconds, FileTime& out) {
    const int64_t since_1601 = seconds + kUnixEpochSeconds;
    // Caps seconds so the tick product leaves room for under a second of nanoseconds; Unix time 0
    // gives 116444736000000000.
    if (since_1601 < 0 || since_1601 > INT64_MAX / static_cast<int64_t>(kTicksPerSecond) - 1) return false;
    out = FileTime::from_count(static_cast<uint64_t>(since_1601) * kTicksPerSecond +
                               static_cast<uint64_t>(nanoseconds / 100));
    return true;
}

}  // namespace platform

/*
 * Checks conversion between calendar SystemTime values and FileTime counts in both directions, the
 * refusal of calendars and counts that name no instant, and conversion to local time under a fixed
 * POSIX TZ rule. Counts run at 10,000,000 per second, as the offset checks below show.
 */
#include "platform/system_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

using platform::FileTime;
using platform::SystemTime;

// Each calendar must convert to its count, and the count must convert back to exactly the same
// bytes, day of week included, so the reverse direction fills in the weekday that the forward one
// ignores.
TEST(SystemTime, CalendarAndCountConvertBothWays) {
    struct Case {
        SystemTime calendar;  // with the day of week the conversion gives
        uint64_t count;
    };
    const Case cases[] = {
        {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
        {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000},
        {{2000, 2, 2, 29, 12, 34, 56, 789}, 125963012967890000},  // a leap day
        {{2004, 7, 1, 5, 9, 3, 0, 0}, 127334917800000000},
        {{9999, 12, 5, 31, 23, 59, 59, 999}, 2650467743999990000},
        {{30827, 12, 5, 31, 23, 59, 59, 999}, 0x7FFF35F4F06C58F0},  // the last one there is
    };
    for (const auto& c : cases) {
        SystemTime calendar = c.calendar;
        calendar.day_of_week = 6;  // ignored on the way in
        FileTime time;
        ASSERT_TRUE(platform::system_time_to_file_time(calendar, time)) << c.calendar.year;
        EXPECT_EQ(time.count(), c.count) << c.calendar.year;

        SystemTime back;
        ASSERT_TRUE(platform::file_time_to_system_time(FileTime::from_count(c.count), back));
        EXPECT_EQ(std::memcmp(&back, &c.calendar, sizeof back), 0) << c.calendar.year;
    }
}

TEST(SystemTime, CalendarsThatNameNoInstantAreRefused) {
    // Each is out of range in one field: a year before 1601 or after 30827, month 0 or 13, April
    // 31, February 29 of 1900 (divisible by 100 but not by 400, so not a leap year), day 0, hour
    // 24, minute 60, second 60, millisecond 1000.
    const SystemTime bad[] = {
        {1600, 12, 0, 31, 0, 0, 0, 0}, {30828, 1, 0, 1, 0, 0, 0, 0},   {2004, 0, 0, 1, 0, 0, 0, 0},
        {2004, 13, 0, 1, 0, 0, 0, 0},  {2004, 4, 0, 31, 0, 0, 0, 0},   {1900, 2, 0, 29, 0, 0, 0, 0},
        {2004, 1, 0, 0, 0, 0, 0, 0},   {2004, 1, 0, 1, 24, 0, 0, 0},   {2004, 1, 0, 1, 0, 60, 0, 0},
        {2004, 1, 0, 1, 0, 0, 60, 0},  {2004, 1, 0, 1, 0, 0, 0, 1000},
    };
    for (const auto& calendar : bad) {
        FileTime time = FileTime::from_count(42);
        EXPECT_FALSE(platform::system_time_to_file_time(calendar, time))
            << calendar.year << "-" << calendar.month;
        EXPECT_EQ(time.count(), 42u);
    }
    SystemTime calendar;
    // The largest count that converts (the last case of the first test) is below 1 << 63, so this
    // count lies past the end and is refused.
    EXPECT_FALSE(platform::file_time_to_system_time(FileTime::from_count(uint64_t{1} << 63), calendar));
    EXPECT_EQ(calendar.year, 1601);
}

// The offset is the one in force at the instant, summer time included.
TEST(SystemTime, LocalTimeUsesTheOffsetOfItsInstant) {
    const char* saved = std::getenv("TZ");
    const std::string old = saved ? saved : "";
    // In this POSIX rule standard time is one hour ahead of UTC and summer time runs from the last
    // Sunday of March to the last Sunday of October at 03:00; tzset makes the C library read the
    // new TZ.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    FileTime winter, summer, local;
    ASSERT_TRUE(platform::system_time_to_file_time({2004, 1, 0, 15, 12, 0, 0, 0}, winter));
    ASSERT_TRUE(platform::system_time_to_file_time({2004, 7, 0, 15, 12, 0, 0, 0}, summer));
    ASSERT_TRUE(platform::file_time_to_local_file_time(winter, local));
    EXPECT_EQ(local.count() - winter.count(), 3600ull * 10'000'000);
    ASSERT_TRUE(platform::file_time_to_local_file_time(summer, local));
    EXPECT_EQ(local.count() - summer.count(), 7200ull * 10'000'000);
    // The earlier TZ is restored, or removed if there was none, so the rule does not leak into
    // later tests.
    if (saved)
        setenv("TZ", old.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace

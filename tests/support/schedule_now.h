// A scheduled-recording task that covers the present, for tests that start the
// program or the Document "at" a task on the real clock.
#pragma once

#include <cstdint>

#include "app/schedule.h"
#include "base/date_time.h"

namespace test {

// The time `seconds` from now, before it when negative.
inline os::DateTime seconds_from_now(int64_t seconds) {
    constexpr int64_t kSecond = 10'000'000;  // in 100-ns file-time units
    const int64_t now = static_cast<int64_t>(os::DateTime::now().get_file_time().count());
    os::DateTime t;
    (void)t.set_file_time(platform::FileTime::from_count(static_cast<uint64_t>(now + seconds * kSecond)));
    return t;
}

// From an hour ago to an hour from now (local time).
inline Schedule::Task task_around_now() {
    constexpr uint64_t kHour = 36'000'000'000ull;  // in 100-ns file-time units
    const uint64_t now = os::DateTime::now().get_file_time().count();
    os::DateTime begin, end;
    (void)begin.set_file_time(platform::FileTime::from_count(now - kHour));
    (void)end.set_file_time(platform::FileTime::from_count(now + kHour));
    return Schedule::Task(begin, end);
}

}  // namespace test

// A local calendar time for tests that set the clock behind get_local_time.
#pragma once

#include <cstdint>

#include "platform/system_time.h"

namespace test {

inline platform::SystemTime local_time(int year, int month, int day, int hour, int minute, int second,
                                       int milliseconds = 0) {
    platform::SystemTime t;
    t.year = uint16_t(year);
    t.month = uint16_t(month);
    t.day = uint16_t(day);
    t.hour = uint16_t(hour);
    t.minute = uint16_t(minute);
    t.second = uint16_t(second);
    t.milliseconds = uint16_t(milliseconds);
    return t;
}

}  // namespace test

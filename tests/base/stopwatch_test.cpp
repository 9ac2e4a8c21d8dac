/*
 * Checks that Stopwatch measures correctly across the wrap of its 32-bit tick counter, using a
 * fake tick source.
 */
#include "base/stopwatch.h"

#include <gtest/gtest.h>

namespace {

uint32_t g_now = 0;
uint32_t fake_ticks() {
    return g_now;
}

TEST(Stopwatch, MeasuresAcrossTheTickWrap) {
    liba::set_tick_source(&fake_ticks);
    g_now = 0xFFFFFF00u;
    liba::Stopwatch watch;
    g_now += 0x200;  // wraps past zero
    // 0xFFFFFF00 plus 0x200 wraps to 0x100, and unsigned subtraction still yields 512 ticks, read
    // as 0.512 seconds.
    EXPECT_DOUBLE_EQ(watch.elapsed(), 0.512);
    g_now = 5000;
    // restart returns the current tick, 5000, and measuring starts again from there.
    EXPECT_EQ(watch.restart(), 5000u);
    g_now = 7500;
    EXPECT_DOUBLE_EQ(watch.elapsed(), 2.5);
    liba::set_tick_source(nullptr);
    EXPECT_GE(liba::seconds_since_start(), 0.0);
}

}  // namespace

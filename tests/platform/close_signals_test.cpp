// Close signals: those that come together are one close request; one that comes 5 s
// or more after the first ends the process as the signal's default would.
#include "platform/close_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<int64_t> g_now_ms{1'000'000};

int64_t test_clock() {
    return g_now_ms.load();
}

TEST(CloseSignalsDeathTest, ALateSecondSignalEndsTheProcessAnEarlyOneIsIgnored) {
    // A fresh process: a fork of this one could inherit a lock another thread holds.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::set_close_signal_clock(&test_clock);
            platform::install_close_signals();
            ::raise(SIGTERM);
            const int first = platform::take_close_signal();
            g_now_ms += platform::kSameCloseRequestMs - 1;
            ::raise(SIGHUP);
            ::raise(SIGINT);
            ::raise(SIGTERM);
            std::fprintf(stderr, "first %d, then %d\n", first, platform::take_close_signal());
            g_now_ms += 1;
            ::raise(SIGHUP);
            std::fputs("not ended\n", stderr);
            std::_Exit(0);
        },
        testing::KilledBySignal(SIGHUP), "^first 15, then 0\n$");
}

}  // namespace

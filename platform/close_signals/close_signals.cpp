// The close-request signals: the handler only records the signal and the time of
// the first in lock-free atomics (safe inside a handler); the interface thread's
// 50 ms tick finds it.
#include "platform/close_signals.h"

#include <signal.h>
#include <time.h>

#include <atomic>

namespace platform {

namespace {

int64_t monotonic_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

constexpr int64_t kNoSignalYet = -1;

std::atomic<int> g_pending{0};
std::atomic<int64_t> g_first_ms{kNoSignalYet};
std::atomic<int64_t (*)()> g_clock{&monotonic_ms};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free &&
              std::atomic<int64_t (*)()>::is_always_lock_free);

void on_close_signal(int sig) {
    const int64_t now = g_clock.load()();
    int64_t first = kNoSignalYet;
    if (g_first_ms.compare_exchange_strong(first, now)) {
        g_pending.store(sig);
        return;
    }
    // Signals that come together (a logout's SIGTERM and SIGHUP) are one request.
    if (now - first < kSameCloseRequestMs) return;
    // Asked again long after: the close hangs, so end now, as if nothing had caught it.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

}  // namespace

void install_close_signals() {
    struct sigaction action {};
    action.sa_handler = &on_close_signal;
    sigemptyset(&action.sa_mask);
    // System calls the signal interrupts go on; the tick finds the request.
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        (void)::sigaction(sig, &action, nullptr);
}

int take_close_signal() {
    return g_pending.exchange(0);
}

void set_close_signal_clock(int64_t (*clock_ms)()) {
    g_clock.store(clock_ms ? clock_ms : &monotonic_ms);
}

}  // namespace platform

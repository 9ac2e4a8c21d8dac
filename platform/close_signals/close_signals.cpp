// The close-request signals: the handler only records the signal in lock-free
// atomics (safe inside a handler); the interface thread's 50 ms tick finds it.
#include "platform/close_signals.h"

#include <signal.h>

#include <atomic>

namespace platform {

namespace {

std::atomic<int> g_pending{0};
std::atomic<bool> g_requested{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void on_close_signal(int sig) {
    if (g_requested.exchange(true)) {
        // Asked again while closing: end now, as if nothing had caught it.
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    g_pending.store(sig);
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

}  // namespace platform

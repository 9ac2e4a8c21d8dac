/*
 * Reads milliseconds through a swappable function pointer held in an atomic, defaulting to a
 * steady clock truncated to 32 bits.
 */
#include "platform/tick_count.h"

#include <atomic>
#include <chrono>

namespace platform {

namespace {

uint32_t real_ticks() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    // Truncation makes the count wrap modulo 2^32 milliseconds.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

std::atomic<TickSource> g_tick_source{&real_ticks};

}  // namespace

uint32_t tick_count() {
    return g_tick_source.load(std::memory_order_acquire)();
}

void set_tick_source(TickSource source) {
    g_tick_source.store(source ? source : &real_ticks, std::memory_order_release);
}

}  // namespace platform

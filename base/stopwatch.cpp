#include "base/stopwatch.h"

#include <atomic>
#include <chrono>

namespace liba {

namespace {

uint32_t real_ticks() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

std::atomic<TickSource> g_tick_source{&real_ticks};

const Stopwatch g_since_start;

}  // namespace

uint32_t tick_count() {
    return g_tick_source.load(std::memory_order_acquire)();
}

void set_tick_source(TickSource source) {
    g_tick_source.store(source ? source : &real_ticks, std::memory_order_release);
}

double seconds_since_start() {
    return g_since_start.elapsed();
}

}  // namespace liba

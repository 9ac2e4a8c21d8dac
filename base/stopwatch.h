// Millisecond tick count and the stopwatch over it; trace lines begin with the
// seconds since start-up.
#pragma once

#include <cstdint>

namespace liba {

// Milliseconds of a monotonic clock as an unsigned 32-bit count (it wraps after
// about 49.7 days). Any thread.
uint32_t tick_count();

// Replaces the clock behind tick_count() (tests drive meters and stopwatches with
// it); null restores the real clock. Any thread.
using TickSource = uint32_t (*)();
void set_tick_source(TickSource source);

class Stopwatch {
  public:
    Stopwatch() : start_(tick_count()) {}

    // Starts again from now; returns the new start tick.
    uint32_t restart() { return start_ = tick_count(); }

    // Seconds since the start; correct across the 32-bit wrap of the tick count.
    double elapsed() const { return static_cast<uint32_t>(tick_count() - start_) * 0.001; }

  private:
    uint32_t start_;
};

// Seconds since the process started (a stopwatch started during static
// initialisation). Any thread.
double seconds_since_start();

}  // namespace liba

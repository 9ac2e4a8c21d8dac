// Millisecond tick count and the stopwatch over it; trace lines begin with the
// seconds since start-up.
#pragma once

#include <cstdint>

#include "platform/tick_count.h"

namespace liba {

// The platform layer's tick count (GetTickCount) under the base library's names.
using platform::set_tick_source;
using platform::tick_count;
using platform::TickSource;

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

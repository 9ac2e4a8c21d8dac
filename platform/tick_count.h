// GetTickCount: the millisecond tick count every timer, meter and stopwatch
// reads, and the hook that lets the window layer's virtual clock drive it.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds of a monotonic clock as an unsigned 32-bit count (it wraps after
// about 49.7 days). Any thread.
uint32_t tick_count();

// Replaces the clock behind tick_count() (tests drive meters and stopwatches with
// it); null restores the real clock. Any thread.
using TickSource = uint32_t (*)();
void set_tick_source(TickSource source);

}  // namespace platform

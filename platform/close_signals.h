// The system's requests to end the program (SIGTERM from a kill or a logout, SIGINT
// from the terminal, SIGHUP when the session goes) taken as the close request of
// the main window: the interface thread polls for one and closes as the close box
// does, so a recording ends whole and the settings are saved. A logout sends SIGTERM
// and SIGHUP together, and a hung-up terminal may send SIGTERM after its SIGHUP: a
// signal less than 5 seconds after the first is part of the same request and is
// ignored. One 5 seconds or more after the first ends the process at once, as the
// signal's default does, so a close that hangs can still be ended.
#pragma once

#include <cstdint>

namespace platform {

// How long after the first close signal a later one still belongs to it.
inline constexpr int64_t kSameCloseRequestMs = 5000;

// Catches the three signals from now on. Call once, on the interface thread,
// before the threads that should not see them start (they all may: the handler
// only records the signal).
void install_close_signals();

// The number of the signal that asked the program to close, the first time this
// is called after one came; 0 otherwise. Any thread.
int take_close_signal();

// A seam for tests: the monotonic clock, in milliseconds, that the handler reads
// (null: the system's). It runs inside the handler, so it may only do what a
// handler may, such as read an atomic.
void set_close_signal_clock(int64_t (*clock_ms)());

}  // namespace platform

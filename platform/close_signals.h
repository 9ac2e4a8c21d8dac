// The system's requests to end the program (SIGTERM from a kill or a logout, SIGINT
// from the terminal, SIGHUP when the session goes) taken as the close request of
// the main window: the interface thread polls for one and closes as the close box
// does, so a recording ends whole and the settings are saved. A second signal
// while the first is still being handled ends the process at once, as the signal's
// default does.
#pragma once

namespace platform {

// Catches the three signals from now on. Call once, on the interface thread,
// before the threads that should not see them start (they all may: the handler
// only records the signal).
void install_close_signals();

// The number of the signal that asked the program to close, the first time this
// is called after one came; 0 otherwise. Any thread.
int take_close_signal();

}  // namespace platform

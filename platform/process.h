// Starting other programs (CreateProcess, with the process and thread handles
// closed at once). Any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Starts the program at `path` (no search, no shell) with `args` as argv[1..]. The
// program runs detached: in a session of its own, with none of our descriptors
// (its standard input and output are /dev/null), default signal handling, our
// environment but TOLVANE_SCRIPT (platform/script.h: it drives only the program it
// was given to), and reaped by the system, so it never lingers as a zombie of ours. True once the
// program is running; false when it could not be started, with the reason in *why.
[[nodiscard]] bool start_detached_process(const std::string& path, const std::vector<std::string>& args,
                                          std::string* why = nullptr);

// Runs the program at `path` (no search, no shell) with `args`, as a child with the
// same setup as a detached one but in our session, and waits for it: its exit
// code, or -1 with the reason in *why when it could not be started, was killed by
// a signal or ran longer than `timeout_ms` (it is killed then).
int run_process_and_wait(const std::string& path, const std::vector<std::string>& args, int timeout_ms,
                         std::string* why = nullptr);

// The first executable `name` in the folders of PATH (a default list without PATH);
// empty when none. Relative PATH entries, the current folder among them, are
// skipped: a helper program is never taken from there.
std::string find_on_path(std::string_view name);

}  // namespace platform

// Starting other programs (CreateProcess, with the process and thread handles
// closed at once). Any thread.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Starts the program at `path` (no search, no shell) with `args` as argv[1..]. The
// program runs detached: in a session of its own, with none of our descriptors
// (its standard input and output are /dev/null), default signal handling, and
// reaped by the system, so it never lingers as a zombie of ours. True once the
// program is running; false when it could not be started, with the reason in *why.
[[nodiscard]] bool start_detached_process(const std::string& path, const std::vector<std::string>& args,
                                          std::string* why = nullptr);

}  // namespace platform

// Starting other programs (CreateProcess, with the process and thread handles
// closed at once). Any thread.
#pragma once

#include <atomic>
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
// same setup as a detached one but in our session, in a process group of its own,
// and waits for it: its exit code, or -1 with the reason in *why when it could not
// be started, was killed by a signal, ran longer than `timeout_ms` or was called
// off (`cancel`, when given, became true; it is looked at every 10 ms). A program
// that ran too long or was called off is killed with every process of its group,
// so nothing it started lives on.
int run_process_and_wait(const std::string& path, const std::vector<std::string>& args, int timeout_ms,
                         std::string* why = nullptr, const std::atomic<bool>* cancel = nullptr);

// A program started as by start_detached_process whose end can be learned without
// waiting for it: a small watcher process of ours, in the program's session and
// holding none of our descriptors, waits for it and reports its exit code through
// a pipe. Destroying the watch stops listening; the program runs on either way.
// One thread at a time.
class WatchedProcess {
  public:
    WatchedProcess() = default;
    ~WatchedProcess();
    WatchedProcess(const WatchedProcess&) = delete;
    WatchedProcess& operator=(const WatchedProcess&) = delete;

    // As start_detached_process. Once per watch.
    [[nodiscard]] bool start(const std::string& path, const std::vector<std::string>& args,
                             std::string* why = nullptr);
    // -1 while the program runs (or nothing was started); once it has ended, its
    // exit code (128 + the signal's number when a signal ended it; 0 when the
    // watcher was gone before it could tell). Never blocks.
    int poll();

  private:
    int status_fd = -1;
    int status = -1;
};

// The first executable `name` in the folders of PATH (a default list without PATH);
// empty when none. Relative PATH entries, the current folder among them, are
// skipped: a helper program is never taken from there.
std::string find_on_path(std::string_view name);

}  // namespace platform

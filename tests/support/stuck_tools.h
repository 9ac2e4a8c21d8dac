// Stand-ins for the user timer service's tools (systemd-run and systemctl) that
// never answer, and how to see whether what they started still lives.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace test {

// Both tools in `folder`: each starts a child that sleeps, notes its own pid and
// the child's as one line of `pids`, and sleeps.
inline void write_stuck_timer_tools(const std::filesystem::path& folder, const std::filesystem::path& pids) {
    std::filesystem::create_directories(folder);
    for (const char* tool : {"systemd-run", "systemctl"}) {
        const std::filesystem::path file = folder / tool;
        write_file(file, "#!/bin/sh\nsleep 600 &\necho \"$$ $!\" >> '" + pids.string() + "'\nsleep 600\n");
        ::chmod(file.c_str(), 0755);
    }
}

// The pids the tools have noted so far (whole lines only).
inline std::vector<pid_t> noted_pids(const std::filesystem::path& pids) {
    std::vector<pid_t> out;
    if (!std::filesystem::exists(pids)) return out;
    const std::vector<uint8_t> bytes = read_file(pids);
    std::string text(bytes.begin(), bytes.end());
    const size_t last_line_end = text.rfind('\n');
    text.resize(last_line_end == std::string::npos ? 0 : last_line_end + 1);
    std::istringstream in(text);
    for (pid_t pid; in >> pid;)
        out.push_back(pid);
    return out;
}

// Waits (at most a minute) until the tools have noted `count` pids; those noted.
inline std::vector<pid_t> wait_for_noted_pids(const std::filesystem::path& pids, size_t count) {
    std::vector<pid_t> noted;
    for (int i = 0; i < 3000 && (noted = noted_pids(pids)).size() < count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return noted;
}

// Whether the process lives; one that has ended but waits to be reaped does not.
inline bool process_lives(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const size_t name_end = line.rfind(')');
    if (name_end == std::string::npos || name_end + 2 >= line.size()) return false;
    const char state = line[name_end + 2];
    return state != 'Z' && state != 'X';
}

// Waits (at most a minute) until none of the processes lives.
inline bool wait_until_gone(const std::vector<pid_t>& pids) {
    for (int i = 0; i < 3000; ++i) {
        bool any = false;
        for (pid_t pid : pids)
            any = any || process_lives(pid);
        if (!any) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Kills, when the test ends, whatever the tools noted that still lives, so a test
// that failed leaves no sleeper behind.
class NotedProcessesKiller {
  public:
    explicit NotedProcessesKiller(std::filesystem::path pids) : pids_(std::move(pids)) {}
    ~NotedProcessesKiller() {
        for (pid_t pid : noted_pids(pids_))
            if (process_lives(pid)) ::kill(pid, SIGKILL);
    }
    NotedProcessesKiller(const NotedProcessesKiller&) = delete;
    NotedProcessesKiller& operator=(const NotedProcessesKiller&) = delete;

  private:
    std::filesystem::path pids_;
};

}  // namespace test

// Detached programs by a double fork: the middle process ends at once and is
// reaped here, so the program becomes the system's child, and a close-on-exec
// pipe carries an exec failure back before we answer. A watched program has a
// watcher between the middle process and it, which waits for it and writes its
// exit code into a second pipe.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

constexpr char kScriptVariable[] = "TOLVANE_SCRIPT=";

// Marks every descriptor from 3 on close-on-exec (the error pipe must stay open
// until the exec). Only calls that are safe after fork.
void close_on_exec_from_3() {
    if (::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC) == 0) return;
    rlimit limit{};
    const int top = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
                            limit.rlim_cur < static_cast<rlim_t>(INT_MAX)
                        ? static_cast<int>(limit.rlim_cur)
                        : 65536;
    for (int fd = 3; fd < top; ++fd)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

[[noreturn]] void fail_in_child(int report, int error) {
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
}

// Our environment, but for the script that drives this process: it was given
// to this program, not to the ones it starts.
std::vector<char*> environment_without_script() {
    std::vector<char*> envp;
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, kScriptVariable, sizeof kScriptVariable - 1) != 0) envp.push_back(*entry);
    envp.push_back(nullptr);
    return envp;
}

std::vector<char*> argument_list(const std::string& path, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// In the child after fork: default signals, /dev/null for the standard
// descriptors, none of ours, a process group of its own when asked, then the
// program. Only async-signal-safe calls.
[[noreturn]] void exec_in_child(const std::string& path, char* const* argv, char* const* envp, int report,
                                bool own_group = false) {
    if (own_group && ::setpgid(0, 0) != 0) fail_in_child(report, errno);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig)
        ::signal(sig, SIG_DFL);
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0) fail_in_child(report, errno);
    for (int fd = 0; fd < 3; ++fd)
        if (::dup2(null, fd) < 0) fail_in_child(report, errno);
    close_on_exec_from_3();
    ::execve(path.c_str(), argv, envp);
    fail_in_child(report, errno);
}

// The watcher, after it has forked the program: keeps only the status pipe (as
// descriptor 3) and /dev/null, so that none of our files, sockets or devices stays
// open for as long as the program runs; waits for the program and reports its exit
// code. Only calls that are safe after fork.
[[noreturn]] void watch_program(pid_t program, int status_write) {
    if (status_write != 3 && ::dup2(status_write, 3) < 0) ::_exit(1);
    if (::close_range(4, ~0u, 0) != 0) {
        for (int fd = 4; fd < 65536; ++fd)
            ::close(fd);
    }
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        for (int fd = 0; fd < 3; ++fd)
            (void)::dup2(null, fd);
        if (null > 3) ::close(null);
    }
    int status = 0;
    while (::waitpid(program, &status, 0) < 0) {
        if (errno != EINTR) ::_exit(1);
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 0;
    (void)!::write(3, &code, sizeof code);
    ::_exit(0);
}

// The error an exec failure wrote into the report pipe (0 when the exec
// succeeded: the pipe closed empty); closes the reading end.
int read_exec_error(int report_read) {
    int error = 0;
    ssize_t n;
    while ((n = ::read(report_read, &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report_read);
    return n == static_cast<ssize_t>(sizeof error) ? error : 0;
}

// start_detached_process, with a watcher writing the exit code into
// `status_write` when that is not -1.
bool start_program(const std::string& path, const std::vector<std::string>& args, std::string* why,
                   int status_write) {
    // Everything the children need is made before the fork: after it, in a
    // process with threads, only async-signal-safe calls are allowed.
    std::vector<char*> argv = argument_list(path, args);
    std::vector<char*> envp = environment_without_script();

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        if (why) *why = std::strerror(errno);
        return false;
    }
    const pid_t middle = ::fork();
    if (middle < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        if (why) *why = std::strerror(error);
        return false;
    }
    if (middle == 0) {
        ::close(report[0]);
        ::setsid();
        if (status_write >= 0) {
            // The watcher waits for its own child: a SIGCHLD we ignore would reap it.
            ::signal(SIGCHLD, SIG_DFL);
            const pid_t watcher = ::fork();
            if (watcher < 0) fail_in_child(report[1], errno);
            if (watcher > 0) ::_exit(0);
        }
        const pid_t program = ::fork();
        if (program < 0) fail_in_child(report[1], errno);
        if (program > 0) {
            if (status_write < 0) ::_exit(0);
            ::close(report[1]);
            watch_program(program, status_write);
        }
        exec_in_child(path, argv.data(), envp.data(), report[1]);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    if (const int error = read_exec_error(report[0])) {
        if (why) *why = std::strerror(error);
        return false;
    }
    return true;
}

}  // namespace

int run_process_and_wait(const std::string& path, const std::vector<std::string>& args, int timeout_ms,
                         std::string* why, const std::atomic<bool>* cancel) {
    std::vector<char*> argv = argument_list(path, args);
    std::vector<char*> envp = environment_without_script();
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        if (why) *why = std::strerror(errno);
        return -1;
    }
    const pid_t program = ::fork();
    if (program < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        if (why) *why = std::strerror(error);
        return -1;
    }
    if (program == 0) {
        ::close(report[0]);
        exec_in_child(path, argv.data(), envp.data(), report[1], true);
    }
    ::close(report[1]);
    // Once the pipe has closed, the exec is done, and with it the group is made.
    const int error = read_exec_error(report[0]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    bool ended = false;
    for (;;) {
        const pid_t r = ::waitpid(program, &status, WNOHANG);
        if (r == program || (r < 0 && errno != EINTR)) {
            ended = r == program;
            break;
        }
        const bool called_off = cancel && cancel->load();
        if (called_off || std::chrono::steady_clock::now() >= deadline) {
            // The whole group: what the program started would live on without it.
            ::kill(-program, SIGKILL);
            while (::waitpid(program, &status, 0) < 0 && errno == EINTR) {
            }
            if (why) *why = called_off ? "called off" : "did not end in time";
            return -1;
        }
        ::usleep(10000);
    }
    if (error != 0) {
        if (why) *why = std::strerror(error);
        return -1;
    }
    if (!ended || !WIFEXITED(status)) {
        if (why) *why = "ended abnormally";
        return -1;
    }
    return WEXITSTATUS(status);
}

bool start_detached_process(const std::string& path, const std::vector<std::string>& args, std::string* why) {
    return start_program(path, args, why, -1);
}

WatchedProcess::~WatchedProcess() {
    if (status_fd >= 0) ::close(status_fd);
}

bool WatchedProcess::start(const std::string& path, const std::vector<std::string>& args, std::string* why) {
    if (status_fd >= 0 || status >= 0) {
        if (why) *why = "already started";
        return false;
    }
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
        if (why) *why = std::strerror(errno);
        return false;
    }
    const bool started = start_program(path, args, why, pipe_ends[1]);
    ::close(pipe_ends[1]);
    // Only our end is non-blocking: the watcher's one write is never cut short.
    if (started && ::fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK) == 0)
        status_fd = pipe_ends[0];
    else
        ::close(pipe_ends[0]);
    return started;
}

int WatchedProcess::poll() {
    if (status_fd < 0) return status;
    int code = 0;
    ssize_t n;
    while ((n = ::read(status_fd, &code, sizeof code)) < 0 && errno == EINTR) {
    }
    if (n < 0 && errno == EAGAIN) return -1;
    // The code, or the end of the pipe without one (the watcher was killed).
    status = n == static_cast<ssize_t>(sizeof code) ? code : 0;
    ::close(status_fd);
    status_fd = -1;
    return status;
}

std::string find_on_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (folder.empty() || folder.front() != '/') continue;
        std::string candidate = std::string(folder) + "/" + std::string(name);
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

}  // namespace platform

// Detached programs by a double fork: the middle process ends at once and is
// reaped here, so the program becomes the system's child, and a close-on-exec
// pipe carries an exec failure back before we answer.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

}  // namespace

bool start_detached_process(const std::string& path, const std::vector<std::string>& args, std::string* why) {
    // Everything the children need is made before the fork: after it, in a
    // process with threads, only async-signal-safe calls are allowed.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // Our environment, but for the script that drives this process: it was given
    // to this program, not to the ones it starts.
    std::vector<char*> envp;
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, kScriptVariable, sizeof kScriptVariable - 1) != 0) envp.push_back(*entry);
    envp.push_back(nullptr);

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
        const pid_t program = ::fork();
        if (program < 0) fail_in_child(report[1], errno);
        if (program > 0) ::_exit(0);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig = 1; sig < NSIG; ++sig)
            ::signal(sig, SIG_DFL);
        const int null = ::open("/dev/null", O_RDWR);
        if (null < 0) fail_in_child(report[1], errno);
        for (int fd = 0; fd < 3; ++fd)
            if (::dup2(null, fd) < 0) fail_in_child(report[1], errno);
        close_on_exec_from_3();
        ::execve(path.c_str(), argv.data(), envp.data());
        fail_in_child(report[1], errno);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t n;
    while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof error)) {
        if (why) *why = std::strerror(error);
        return false;
    }
    return true;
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

/*
 * Runs a program beside the test through posix_spawn, with one pipe feeding its standard input and
 * another carrying its standard output back, while standard error is inherited. Both pipes are
 * close-on-exec, so only the descriptors duplicated onto 0 and 1 reach the child. The parent
 * closes the child's ends at once, so the end of input and the end of output arrive when either
 * side closes. read_line keeps bytes past the returned line for the next call. wait reaps the
 * child once and remembers it, which signal and the destructor rely on.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    int in_pipe[2], out_pipe[2];
    // On a pipe failure pid_ stays -1 and both descriptors stay -1, so is_running() is false and
    // the other calls do nothing.
    if (pipe2(in_pipe, O_CLOEXEC) != 0) return;
    if (pipe2(out_pipe, O_CLOEXEC) != 0) {
        close(in_pipe[0]);
        close(in_pipe[1]);
        return;
    }
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    // posix_spawn does not search PATH, so argv[0] must be a path.
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in_pipe[0]);
    close(out_pipe[1]);
    in_ = in_pipe[1];
    out_ = out_pipe[0];
}

ChildProcess::~ChildProcess() {
    if (is_running()) {
        kill(pid_, SIGKILL);
        wait(10000);
    }
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
}

std::string ChildProcess::read_line(int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const auto end = buffered_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Lines already buffered are returned even after the deadline. An empty line of output
        // reads the same as a timeout.
        if (left.count() <= 0 || out_ < 0) return {};
        pollfd p{out_, POLLIN, 0};
        const int rc = poll(&p, 1, static_cast<int>(left.count()));
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return {};
        char chunk[512];
        const ssize_t n = read(out_, chunk, sizeof chunk);
        if (n <= 0) return {};
        buffered_.append(chunk, static_cast<size_t>(n));
    }
}

bool ChildProcess::write(const std::string& text) {
    // A short write counts as failure and is not retried.
    return in_ >= 0 && ::write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

void ChildProcess::close_input() {
    if (in_ >= 0) close(in_);
    in_ = -1;
}

bool ChildProcess::signal(int sig) {
    return is_running() && kill(pid_, sig) == 0;
}

int ChildProcess::wait(int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // Polls every 5 ms. Once the child is reaped, later calls return the same status without
    // calling waitpid again.
    while (!reaped_ && pid_ > 0) {
        const pid_t r = waitpid(pid_, &status_, WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            break;
        }
        if (r < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return reaped_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

}  // namespace test

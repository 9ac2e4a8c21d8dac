/*
 * Holds the process's temporary folder, which the test entry point sets once through set_temp_dir,
 * and builds scoped helpers on it that undo their work when destroyed: PlacedFiles records each
 * path it put down so clear() can take it away, ScopedVariable and OwnRegistry restore what they
 * replaced, and OwnFolders combines them for one test. The rest reads and writes whole files,
 * finds a WAV fact chunk, runs a program with its three standard streams on pipes, polls a
 * condition, and searches PATH.
 */
#include "test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "platform/registry.h"

// Passed to posix_spawnp so the child sees the variables set here with setenv, such as those of
// ScopedVariable.
extern char** environ;

namespace test {

namespace {
// Set by set_temp_dir before the tests run; every helper below reads it.
std::filesystem::path g_temp_dir;
}

void set_temp_dir(const std::filesystem::path& dir) { g_temp_dir = dir; }

const std::filesystem::path& temp_dir() { return g_temp_dir; }

std::filesystem::path make_temp_subdir(const std::string& name) {
    auto dir = g_temp_dir / name;
    // Removing first makes the folder empty even when an earlier test of the same process used the
    // name.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

void PlacedFiles::link(const std::filesystem::path& from, const std::filesystem::path& to) {
    // remove does not fail when nothing stands at `to`, and clearing the name is needed because
    // create_symlink and copy_file (with default options) fail on an existing one.
    std::filesystem::remove(to);
    std::filesystem::create_symlink(from, to);
    placed_.push_back(to);
}

void PlacedFiles::copy(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::remove(to);
    std::filesystem::copy_file(from, to);
    placed_.push_back(to);
}

void PlacedFiles::clear() {
    std::error_code ec;
    // The error_code form keeps clear() from throwing, as it also runs in the destructor.
    for (const std::filesystem::path& p : placed_) std::filesystem::remove(p, ec);
    placed_.clear();
}

ScopedVariable::ScopedVariable(const char* name, const std::string& value) : name_(name) {
    // Only an existing value is saved; an empty was_ makes the destructor unset the variable
    // rather than set it to an empty string.
    if (const char* was = std::getenv(name)) was_ = was;
    setenv(name, value.c_str(), 1);
}

ScopedVariable::~ScopedVariable() {
    if (was_)
        setenv(name_.c_str(), was_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

// Members are built in declaration order, so was_ captures the current registry file before
// variable_ sets TOLVANE_REGISTRY and the body switches this process over.
OwnRegistry::OwnRegistry(const std::filesystem::path& file)
    : was_(platform::registry_file()), variable_("TOLVANE_REGISTRY", file.string()) {
    platform::set_registry_file(file);
}

OwnRegistry::~OwnRegistry() {
    platform::set_registry_file(was_);
}

namespace {
// Returns its argument so it can initialise a const member; an existing folder is not an error.
const std::filesystem::path& created(const std::filesystem::path& folder) {
    std::filesystem::create_directory(folder);
    return folder;
}
}  // namespace

// Built in the class's member order: root fresh first, the folders inside it, then the variables
// naming them and root/registry.xml. The destructor body removes root before these members'
// destructors put the old values back.
OwnFolders::OwnFolders(const std::string& name)
    : root(make_temp_subdir(name)),
      app(created(root / "app")),
      documents(created(root / "documents")),
      windows(created(root / "windows")),
      app_variable_("TOLVANE_APP_DIR", app.string()),
      documents_variable_("TOLVANE_MY_DOCUMENTS_DIR", documents.string()),
      windows_variable_("TOLVANE_WINDOWS_DIR", windows.string()),
      registry_(root / "registry.xml") {}

OwnFolders::~OwnFolders() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

uint32_t wav_fact_samples(const std::filesystem::path& file) {
    const std::vector<uint8_t> b = read_file(file);
    auto u32 = [&b](size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    };
    // Starts past the 12-byte RIFF header; `at + 12` ensures a chunk's id, size and the 4-byte
    // count after them all lie inside the buffer before any is read.
    for (size_t at = 12; at + 12 <= b.size();) {
        const uint32_t size = u32(at + 4);
        if (std::string(b.begin() + long(at), b.begin() + long(at) + 4) == "fact") return u32(at + 8);
        // Chunk data is padded to an even length: a 16-byte fmt chunk at 12 moves on to 12 + 8 +
        // 16 = 36, while a size of 25 adds one pad byte.
        at += 8 + size + (size & 1);
    }
    // Also 0 for an unreadable file, since read_file then yields no bytes.
    return 0;
}

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

RunResult run(const std::vector<std::string>& argv, const std::string& stdin_text) {
    RunResult result;
    if (argv.empty()) return result;
    int in_pipe[2], out_pipe[2], err_pipe[2];
    // O_CLOEXEC keeps the pipe ends out of the child except as copied onto 0, 1 and 2, so when the
    // child exits no stray write end of its output pipes remains open in it and the reads here
    // reach end of file.
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
        return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);

    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawnp searches PATH for args[0]; the dup2 actions run in the child before the program
    // starts.
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends at once; its own copy of a write end would otherwise keep
    // the output reads from ever seeing end of file.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (rc != 0) {
        close(in_pipe[1]);
        close(out_pipe[0]);
        close(err_pipe[0]);
        return result;
    }

    // Feed stdin and drain both outputs together so no pipe fills up and blocks.
    size_t written = 0;
    int in_fd = in_pipe[1];
    // With no input, closing the write end now gives the child end of file on its first read.
    if (stdin_text.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    bool out_open = true, err_open = true;
    char buffer[65536];
    while (out_open || err_open || in_fd >= 0) {
        pollfd fds[3];
        int n = 0;
        if (out_open) fds[n++] = {out_pipe[0], POLLIN, 0};
        if (err_open) fds[n++] = {err_pipe[0], POLLIN, 0};
        if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
        if (poll(fds, n, -1) < 0) break;
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == in_fd) {
                ssize_t w = write(in_fd, stdin_text.data() + written, stdin_text.size() - written);
                if (w > 0) written += static_cast<size_t>(w);
                // A failed write, or all of the text written, closes stdin so the child sees its
                // end.
                if (w <= 0 || written == stdin_text.size()) {
                    close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
            bool is_out = fds[i].fd == out_pipe[0];
            // A read of 0 is end of file; that stream leaves the next poll set, and the loop ends
            // once both outputs and stdin are closed.
            if (r <= 0) {
                (is_out ? out_open : err_open) = false;
            } else {
                (is_out ? result.out : result.err).append(buffer, static_cast<size_t>(r));
            }
        }
    }
    close(out_pipe[0]);
    close(err_pipe[0]);
    int status = 0;
    // Only a normal exit sets exit_code; a child ended by a signal keeps -1.
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    return result;
}

bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    // The condition is checked before the clock, so one already true returns true even with a zero
    // limit; between checks it sleeps 2 ms.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool has_tool(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string all(path);
    size_t start = 0;
    // `<=` also visits the empty entry after a trailing colon, which yields a bare name that
    // access() looks up in the working folder: PATH "/bin:" checks /bin/sox, then sox.
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::filesystem::path candidate = std::filesystem::path(all.substr(start, end - start)) / name;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace test

#include "base/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/path.h"
#include "base/utf.h"

namespace os {

namespace {

std::mutex g_faults_mutex;
std::map<std::string, int64_t> g_short_writes;  // native path -> bytes accepted
std::set<std::string> g_failed_flushes;          // native paths

std::string native_path(std::u16string_view path) {
    return liba::to_utf8(expand_path_macros(path));
}

int64_t short_write_budget(const std::string& path) {
    std::lock_guard lock(g_faults_mutex);
    auto it = g_short_writes.find(path);
    return it == g_short_writes.end() ? -1 : it->second;
}

bool flush_fails(const std::string& path) {
    std::lock_guard lock(g_faults_mutex);
    return g_failed_flushes.contains(path);
}

bool is_writing(int mode) {
    return mode != File::MODE_READ;
}

int open_once(const std::string& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Opens a regular file without ever blocking: O_NONBLOCK keeps a FIFO or a
// device that someone named a.wav from hanging the caller in open(), and the
// type is checked on the open descriptor before a byte moves. An existing file
// whose owner may not write it is refused for writing, as the handheld refused
// a read-only file, even where the process runs as root and the kernel would
// allow it; it is checked before truncating, so a refused file keeps its bytes.
// -1 on failure.
int open_regular(const std::string& path, int mode) {
    int access = O_RDWR;  // any other mode reads and writes
    if (mode == File::MODE_READ) access = O_RDONLY;
    if (mode == File::MODE_WRITE || mode == File::MODE_APPEND) access = O_WRONLY;
    const int flags = access | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    bool created = false;
    int fd = -1;
    // An existing file is opened as it is; a missing one is created exclusively,
    // so "created here" is known for sure. Bounded: another process could keep
    // creating and removing the name.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        fd = open_once(path, flags);
        if (fd >= 0 || errno != ENOENT || !is_writing(mode)) break;
        fd = open_once(path, flags | O_CREAT | O_EXCL);
        created = fd >= 0;
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return -1;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && is_writing(mode) && !created && !(st.st_mode & S_IWUSR)) ok = false;
    if (ok && mode == File::MODE_WRITE && !created) ok = ftruncate(fd, 0) == 0;
    if (ok && mode == File::MODE_APPEND) ok = lseek(fd, 0, SEEK_END) >= 0;
    // Reads and writes of a regular file block as usual from here on.
    if (ok) ok = fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
    if (!ok) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

void inject_short_write(std::u16string_view path, int64_t bytes) {
    std::string native = native_path(path);
    std::lock_guard lock(g_faults_mutex);
    g_short_writes[native] = std::max<int64_t>(bytes, 0);
}

void inject_flush_failure(std::u16string_view path) {
    std::string native = native_path(path);
    std::lock_guard lock(g_faults_mutex);
    g_failed_flushes.insert(native);
}

void clear_short_writes() {
    std::lock_guard lock(g_faults_mutex);
    g_short_writes.clear();
    g_failed_flushes.clear();
}

File::File(std::u16string_view path, int mode) {
    std::string native = native_path(path);
    fd_ = open_regular(native, mode);
    if (fd_ < 0) {
        add_error(u"can't open file");
        return;
    }
    write_budget_ = short_write_budget(native);
    if (write_budget_ >= 0) stored_end_ = get_size();
    flush_fails_ = flush_fails(native);
}

File::~File() {
    if (fd_ >= 0) ::close(fd_);
}

int File::read(void* buffer, int n) {
    if (!is_open() || n <= 0) return 0;
    auto* bytes = static_cast<char*>(buffer);
    int done = 0;
    while (done < n) {
        ssize_t got = ::read(fd_, bytes + done, static_cast<size_t>(n - done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<int>(got);
    }
    return done;
}

int File::write(const void* buffer, int n) {
    if (!is_open() || n <= 0) return 0;
    int allowed = n;
    // A full disk still takes bytes written over ones already stored (a header
    // rewritten in place), but not bytes that need new room, in a hole that
    // set_size left too.
    int64_t in_place = 0;
    const int64_t position = write_budget_ >= 0 ? lseek(fd_, 0, SEEK_CUR) : 0;
    if (write_budget_ >= 0) {
        if (position >= 0) in_place = std::clamp<int64_t>(stored_end_ - position, 0, n);
        allowed = static_cast<int>(in_place + std::min<int64_t>(n - in_place, write_budget_));
    }
    auto* bytes = static_cast<const char*>(buffer);
    int done = 0;
    while (done < allowed) {
        ssize_t put = ::write(fd_, bytes + done, static_cast<size_t>(allowed - done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        done += static_cast<int>(put);
    }
    if (write_budget_ >= 0) {
        write_budget_ -= std::max<int64_t>(done - in_place, 0);
        if (position >= 0) stored_end_ = std::max(stored_end_, position + done);
    }
    return done;
}

int64_t File::skip(int64_t n) {
    if (!is_open() || n <= 0) return 0;
    off_t old_position = lseek(fd_, 0, SEEK_CUR);
    if (old_position < 0) return 0;
    off_t new_position = lseek(fd_, static_cast<off_t>(n), SEEK_CUR);
    if (new_position < 0) return 0;
    return new_position - old_position;
}

int64_t File::get_size() {
    struct stat st;
    if (!is_open() || fstat(fd_, &st) != 0) return 0;
    return st.st_size;
}

File::Stamp File::stamp() {
    struct stat st;
    if (!is_open() || fstat(fd_, &st) != 0) return {};
    auto ns = [](const timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    return {uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

bool File::seek(int64_t position) {
    if (!is_open() || position < 0) return false;
    return lseek(fd_, static_cast<off_t>(position), SEEK_SET) == position;
}

int64_t File::tell() {
    if (!is_open()) return 0;
    off_t position = lseek(fd_, 0, SEEK_CUR);
    return position < 0 ? 0 : position;
}

bool File::set_size(int64_t size) {
    if (!seek(size)) return false;
    int rc;
    do {
        rc = ftruncate(fd_, static_cast<off_t>(size));
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) stored_end_ = std::min(stored_end_, size);
    return rc == 0;
}

bool File::flush() {
    return is_open() && fsync(fd_) == 0 && !flush_fails_;
}

std::unique_ptr<File> File::reopen(int mode) {
    if (!is_open()) return nullptr;
    // The descriptor's link in /proc names the open file itself, whatever its
    // name now stands for; the faults injected for the name the link reads
    // (the file's name now) go with it.
    const std::string link = "/proc/self/fd/" + std::to_string(fd_);
    auto file = std::make_unique<File>(liba::from_utf8(link), mode);
    char target[4096];
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (file->is_open() && n > 0) {
        file->write_budget_ = short_write_budget(std::string(target, size_t(n)));
        if (file->write_budget_ >= 0) file->stored_end_ = file->get_size();
        file->flush_fails_ = flush_fails(std::string(target, size_t(n)));
    }
    return file;
}

namespace {

// The process whose save left the temporary file name (file + ".~" + process
// id + "-" + number), when it is such a name; -1 when not.
pid_t saving_process(std::string_view name) {
    const size_t mark = name.rfind(".~");
    if (mark == std::string_view::npos || mark == 0) return -1;
    const std::string_view rest = name.substr(mark + 2);
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == rest.size()) return -1;
    for (size_t i = 0; i < rest.size(); ++i)
        if (i != dash && (rest[i] < '0' || rest[i] > '9')) return -1;
    if (dash > 9) return -1;
    return pid_t(std::stol(std::string(rest.substr(0, dash))));
}

}  // namespace

void remove_abandoned_saves(std::u16string_view folder, std::initializer_list<std::u16string_view> suffixes) {
    const std::string native = native_path(folder);
    DIR* dir = opendir(native.c_str());
    if (!dir) return;
    std::vector<std::string> abandoned;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        const pid_t pid = saving_process(name);
        if (pid <= 0) continue;
        const std::string_view file = name.substr(0, name.rfind(".~"));
        bool ours = false;
        for (std::u16string_view suffix : suffixes) ours = ours || file.ends_with(liba::to_utf8(suffix));
        // A process that runs (this one, another copy, or one that took the
        // number since) may be saving right now.
        if (!ours || pid == getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        abandoned.emplace_back(name);
    }
    closedir(dir);
    for (const std::string& name : abandoned) {
        const std::string path = native + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
    }
}

bool write_file_atomically(std::u16string_view path_text, const std::string& bytes) {
    const std::string path = liba::to_utf8(os::expand_path_macros(path_text));
    static std::atomic<unsigned> counter{0};
    std::string temp = path + ".~" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    // Only a regular file the owner may write is replaced, as File opens one for
    // writing; a rewritten file keeps the permissions it had.
    struct stat st;
    const bool exists = stat(path.c_str(), &st) == 0;
    if (exists && (!S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR))) return false;
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    if (exists) fchmod(fd, st.st_mode & 07777);
    // A short write injected for the file stands for a disk that fills while the
    // temporary file is written.
    const int64_t budget = short_write_budget(path);
    const size_t room = budget < 0 ? bytes.size() : std::min(bytes.size(), size_t(budget));
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        if (done >= room) {
            ok = false;
            break;
        }
        ssize_t n = write(fd, bytes.data() + done, room - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            ok = false;
    }
    ok = ok && fsync(fd) == 0 && !flush_fails(path);
    ok = close(fd) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

}  // namespace os

#include "base/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>

#include "base/path.h"
#include "base/utf.h"

namespace os {

namespace {

std::mutex g_faults_mutex;
std::map<std::string, int64_t> g_short_writes;  // native path -> bytes accepted

std::string native_path(std::u16string_view path) {
    return liba::to_utf8(expand_path_macros(path));
}

int64_t short_write_budget(const std::string& path) {
    std::lock_guard lock(g_faults_mutex);
    auto it = g_short_writes.find(path);
    return it == g_short_writes.end() ? -1 : it->second;
}

int open_flags(int mode) {
    switch (mode) {
        case File::MODE_READ:
            return O_RDONLY;
        case File::MODE_WRITE:
            return O_WRONLY | O_CREAT | O_TRUNC;
        case File::MODE_APPEND:
            return O_WRONLY | O_CREAT;
        default:
            return O_RDWR | O_CREAT;
    }
}

}  // namespace

void inject_short_write(std::u16string_view path, int64_t bytes) {
    std::string native = native_path(path);
    std::lock_guard lock(g_faults_mutex);
    g_short_writes[native] = std::max<int64_t>(bytes, 0);
}

void clear_short_writes() {
    std::lock_guard lock(g_faults_mutex);
    g_short_writes.clear();
}

File::File(std::u16string_view path, int mode) {
    std::string native = native_path(path);
    int fd = -1;
    do {
        fd = ::open(native.c_str(), open_flags(mode) | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    struct stat st;
    // A folder opens for reading on Linux; it is not a file.
    bool ok = fd >= 0 && fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    if (ok && mode == MODE_APPEND) ok = lseek(fd, 0, SEEK_END) >= 0;
    if (!ok) {
        if (fd >= 0) ::close(fd);
        add_error(u"can't open file");
        return;
    }
    fd_ = fd;
    write_budget_ = short_write_budget(native);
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
    if (write_budget_ >= 0) allowed = static_cast<int>(std::min<int64_t>(n, write_budget_));
    auto* bytes = static_cast<const char*>(buffer);
    int done = 0;
    while (done < allowed) {
        ssize_t put = ::write(fd_, bytes + done, static_cast<size_t>(allowed - done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        done += static_cast<int>(put);
    }
    if (write_budget_ >= 0) write_budget_ -= done;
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
    return rc == 0;
}

void File::flush() {
    if (is_open()) fsync(fd_);
}

}  // namespace os

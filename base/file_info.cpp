/*
 * Implements FileInfo and the path helpers over POSIX calls, each path first passed through
 * native(), which expands the macros and converts to UTF-8. FileInfo takes its snapshot once in
 * the constructor; each later operation ends in done(), which stores errno into last_error_.
 * rename goes through rename_no_replace and, on EXDEV, through copy_file followed by an unlink of
 * the source. Two atomics act as test seams: one forces the copy path, the other fixes the answer
 * of get_free_space.
 */
#include "base/file_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/path.h"
#include "base/utf.h"

namespace os {

namespace {

// While set, rename_no_replace fails with EXDEV, so every rename takes the copy path.
std::atomic<bool> g_force_copy_on_rename{false};

std::string native(std::u16string_view path) {
    return liba::to_utf8(expand_path_macros(path));
}

// A write may store fewer bytes than asked, so the loop advances past each part; EINTR retries and
// any other error returns false.
bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies a regular file to a new name (never over an existing one), with its
// permissions and times; a partial copy is removed. errno tells why on failure.
bool copy_file(const std::string& from, const std::string& to) {
    // O_NOFOLLOW makes a symbolic-link source fail the open instead of copying its target.
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return false;
    struct stat st {};
    int error = 0;
    if (::fstat(in, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = EXDEV;  // only plain files move by copying
    if (error) {
        ::close(in);
        errno = error;
        return false;
    }
    // O_EXCL makes the open fail when the target already exists, which keeps the never-replace
    // rule; only the permission bits of the source are passed.
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        error = errno;
        ::close(in);
        errno = error;
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || !write_all(out, buffer, static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    // Times are set after the data, because the writes would otherwise move the modification time;
    // fsync runs before close.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ok = ok && ::futimens(out, times) == 0 && ::fsync(out) == 0;
    // Captured before close, which may overwrite errno.
    error = errno;
    // close comes first in the expression, so it runs even when ok is already false.
    ok = ::close(out) == 0 && ok;
    ::close(in);
    if (!ok) {
        ::unlink(to.c_str());
        errno = error ? error : EIO;
    }
    return ok;
}

// The rename that never replaces: where the file system cannot refuse by
// itself, an existing target is checked first.
int rename_no_replace(const std::string& from, const std::string& to) {
    if (g_force_copy_on_rename) {
        errno = EXDEV;
        return -1;
    }
    // RENAME_NOREPLACE refuses an existing target in one step; EINVAL or ENOSYS mean the file
    // system or kernel lacks the flag, and the code falls back to checking and then renaming.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.c_str(), to.c_str());
}

}  // namespace

FileInfo::FileInfo(std::u16string_view path) : path_(path) {
    const std::string name = native(path);
    struct statx st;
    // AT_SYMLINK_NOFOLLOW describes a link as itself. On failure attributes_ stays -1, so exists()
    // is false and the size stays 0.
    if (::statx(AT_FDCWD, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
        last_error_ = static_cast<uint32_t>(errno);
        return;
    }
    attributes_ = 0;
    symbolic_link_ = S_ISLNK(st.stx_mode);
    if (S_ISDIR(st.stx_mode)) attributes_ |= FILE_ATTRIBUTE_DIRECTORY;
    if (!(st.stx_mode & S_IWUSR)) attributes_ |= FILE_ATTRIBUTE_READONLY;
    if (is_hidden_name(get_file_name(remove_trailing_separator(expand_path_macros(path)))))
        attributes_ |= FILE_ATTRIBUTE_HIDDEN;
    size_ = static_cast<int64_t>(st.stx_size);
    // stx_btime counts only when the file system set STATX_BTIME in the returned mask.
    const statx_timestamp& stamp = (st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_mtime;
    platform::FileTime utc, local;
    // If either conversion fails, time_ keeps its default value.
    if (platform::unix_time_to_file_time(stamp.tv_sec, stamp.tv_nsec, utc) &&
        platform::file_time_to_local_file_time(utc, local))
        time_.set_file_time(local);
    last_error_ = 0;
}

// Must run straight after the call it judges, before anything else can change errno.
bool FileInfo::done(bool ok) {
    last_error_ = ok ? 0 : static_cast<uint32_t>(errno);
    return ok;
}

bool FileInfo::create_folder(std::u16string_view name) {
    if (name.empty() || name == u"." || name == u".." ||
        name.find_first_of(u"/\\") != std::u16string_view::npos ||
        name.find(u'\0') != std::u16string_view::npos) {
        errno = EINVAL;
        return done(false);
    }
    // Mode 0777 is further narrowed by the process umask.
    return done(::mkdir(native(combine_path(path_, name)).c_str(), 0777) == 0);
}

bool FileInfo::remove() {
    const std::string name = native(path_);
    return done((is_folder() ? ::rmdir(name.c_str()) : ::unlink(name.c_str())) == 0);
}

bool FileInfo::rename(std::u16string_view new_path) {
    const std::string from = native(path_), to = native(new_path);
    if (rename_no_replace(from, to) == 0) return done(true);
    if (errno != EXDEV) return done(false);
    // Another file system: a file is copied, then the original deleted; a folder
    // does not move (the handheld's move call refuses the same).
    if (!copy_file(from, to)) return done(false);
    // If the source cannot be removed, the copy is deleted so the file exists only once, and the
    // unlink's errno is restored.
    if (::unlink(from.c_str()) != 0) {
        int error = errno;
        ::unlink(to.c_str());
        errno = error;
        return done(false);
    }
    return done(true);
}

bool FileInfo::set_read_only(bool on) {
    if (!exists()) {
        errno = ENOENT;  // not "already in that state": there is nothing to change
        return done(false);
    }
    const int attributes =
        on ? (attributes_ | FILE_ATTRIBUTE_READONLY) : (attributes_ & ~FILE_ATTRIBUTE_READONLY);
    // Returns without a system call and leaves last_error_ as it was; for example, on=true with
    // attributes_ 0x1 returns true at once.
    if (attributes == attributes_) return true;
    const std::string name = native(path_);
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0) return done(false);
    if (S_ISLNK(st.st_mode)) {
        errno = EPERM;  // a link has no permissions of its own to change
        return done(false);
    }
    // Read-only takes every write permission away; writable gives the owner's back.
    mode_t mode = st.st_mode & 07777;
    // For example, 0644 with on becomes 0444, and 0444 with off becomes 0644.
    mode = on ? (mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    if (!done(::chmod(name.c_str(), mode) == 0)) return false;
    // The snapshot changes only after chmod succeeds.
    attributes_ = attributes;
    return true;
}

namespace {

// Device plus inode identifies one file, whatever name reaches it.
bool same_id(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool is_same_file(std::u16string_view a, std::u16string_view b) {
    struct stat sa, sb;
    // stat follows links, whereas is_same_entry below uses lstat.
    return ::stat(native(a).c_str(), &sa) == 0 && ::stat(native(b).c_str(), &sb) == 0 && same_id(sa, sb);
}

bool is_same_entry(std::u16string_view a, std::u16string_view b) {
    struct stat sa, sb;
    return ::lstat(native(a).c_str(), &sa) == 0 && ::lstat(native(b).c_str(), &sb) == 0 && same_id(sa, sb);
}

std::u16string resolve_folder_part(std::u16string_view path) {
    const std::u16string normal = normalize_path(path);
    const std::u16string name = get_file_name(normal);
    const std::u16string folder = get_folder_or_current(normal);
    // An empty last component, ".", or ".." is returned as normalised, because splitting it off
    // and resolving the rest would change what it names.
    if (name.empty() || name == u"." || name == u"..") return normal;
    // realpath with a null buffer allocates the result, which is freed below.
    char* resolved = ::realpath(liba::to_utf8(folder).c_str(), nullptr);
    if (!resolved) return normal;
    std::u16string result = combine_path(liba::from_utf8(resolved), name);
    std::free(resolved);
    return result;
}

bool leads_to_folder(std::u16string_view path) {
    struct stat st;
    return ::stat(native(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::u16string resolve_path(std::u16string_view path) {
    const std::u16string normal = normalize_path(path);
    // An empty path resolves as the current folder.
    char* resolved = ::realpath(liba::to_utf8(normal.empty() ? u"." : normal).c_str(), nullptr);
    if (!resolved) return normal;
    std::u16string result = liba::from_utf8(resolved);
    std::free(resolved);
    return result;
}

void force_copy_on_rename(bool on) {
    g_force_copy_on_rename = on;
}

namespace {
// -1 means no injected value.
std::atomic<double> g_injected_free_space{-1.0};
}  // namespace

void inject_free_space(double bytes) {
    // Any negative value is stored as -1, which ends the injection.
    g_injected_free_space.store(bytes < 0 ? -1.0 : bytes, std::memory_order_relaxed);
}

double get_free_space(std::u16string_view path) {
    const double injected = g_injected_free_space.load(std::memory_order_relaxed);
    if (injected >= 0) return injected;
    struct statvfs st;
    if (::statvfs(native(path).c_str(), &st) != 0) return 0;
    // Blocks free to unprivileged callers times the fragment size, computed in double to avoid
    // overflow; 1000 blocks of 4096 bytes give 4096000.
    return static_cast<double>(st.f_bavail) * static_cast<double>(st.f_frsize);
}

}  // namespace os

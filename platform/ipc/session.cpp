// The session folder and the names of things inside it.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/ipc.h"
#include "platform/ipc/internal.h"
#include "platform/utf.h"

namespace platform {

namespace {

// Picks the folder in order: TOLVANE_SESSION_DIR as given when set and not empty, else "tolvane"
// under XDG_RUNTIME_DIR, else "/tmp/tolvane-" plus the effective uid, e.g. "/tmp/tolvane-1000".
std::string default_folder() {
    if (const char* dir = std::getenv("TOLVANE_SESSION_DIR"); dir && *dir) return dir;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) return std::string(run) + "/tolvane";
    return "/tmp/tolvane-" + std::to_string(geteuid());
}

}  // namespace

// Returns the folder, or an empty string when it cannot be made or fails a check; a non-null why
// then gets the folder and the reason.
std::string session_folder(std::string* why) {
    const std::string folder = default_folder();
    auto refuse = [&](const std::string& reason) {
        if (why) *why = folder + ": " + reason;
        return std::string();
    };
    // Created 0700 outright, so there is no moment in which it is open to others.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return refuse(std::strerror(errno));
    // lstat rather than stat, so a symbolic link at the path is seen and refused instead of
    // followed.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return refuse(std::strerror(errno));
    if (S_ISLNK(st.st_mode)) return refuse("is a symbolic link");
    if (!S_ISDIR(st.st_mode)) return refuse("is not a folder");
    if (st.st_uid != geteuid()) return refuse("belongs to another user");
    // Any group or other bit refuses the folder, e.g. 0755 leaves 055 after the mask.
    if ((st.st_mode & 077) != 0) return refuse("is open to other users (mode must be 0700)");
    return folder;
}

namespace ipc {

// Keeps ASCII letters, digits, '_' and '-' and writes every other UTF-8 byte as '%' plus two
// upper-case hex digits, so "a b" becomes "a%20b"; empty input, or output longer than limit, gives
// an empty string.
std::string encode_name(std::u16string_view name, size_t limit) {
    if (name.empty()) return {};
    const std::string utf8 = to_utf8(name);
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : utf8) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
            c == '-') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        if (out.size() > limit) return {};
    }
    return out;
}

int open_session_file(const std::string& folder, const std::string& file_name) {
    const std::string path = folder + "/" + file_name;
    // O_NOFOLLOW fails the open when the last part of the path is a symbolic link; a newly made
    // file gets 0600 less the umask.
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

uint64_t monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t monotonic_ms() {
    return monotonic_ns() / 1000000u;
}

namespace {
// -1 means no uid has been set, so allowed_uid answers the effective uid.
std::atomic<int64_t> g_allowed_uid{-1};
}

uint32_t allowed_uid() {
    const int64_t uid = g_allowed_uid.load();
    return uid < 0 ? static_cast<uint32_t>(geteuid()) : static_cast<uint32_t>(uid);
}

}  // namespace ipc

// Widened to int64_t, every uint32_t is at least 0, so from then on it replaces the default.
void set_ipc_allowed_uid(uint32_t uid) {
    ipc::g_allowed_uid.store(uid);
}

}  // namespace platform

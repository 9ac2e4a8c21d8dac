// Windows and messages across processes. Each taking part process has an entry in
// the session folder under a base name "p<pid>-<nonce>":
//   <base>.lock  held (flock) for the life of the process: a lock that can be taken
//                means the process is gone and its entry may be removed;
//   <base>.sock  the Unix socket (SOCK_SEQPACKET) it answers sent messages on;
//   <base>.win   its top-level windows, rewritten whole (temporary file + rename).
// Other processes' windows get handles of this process with kForeignWindowBit set.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <unordered_map>

#include "platform/ipc.h"
#include "platform/ipc/internal.h"

namespace platform {

namespace {

// ---- wire formats (little-endian) -------------------------------------------------------

constexpr uint32_t kRequestMagic = 0x314D5654;  // "TVM1"
constexpr uint32_t kReplyMagic = 0x31525654;    // "TVR1"
constexpr uint32_t kListMagic = 0x31575654;     // "TVW1"
// Request header bytes: magic, window handle, message and flags at 4 bytes each (16), wparam and
// lparam at 8 each (32), then tag and data length at 4 each, 4+4+4+4+8+8+4+4 = 40; the copied data
// follow.
constexpr size_t kRequestHeader = 40;
// Reply: magic, status and the 8-byte result, 4 + 4 + 8 = 16 bytes.
constexpr size_t kReplySize = 16;
constexpr uint32_t kMaxWindows = 4096;
constexpr uint32_t kMaxClassName = 256;
// Largest window list read: a 16-byte header (magic, count, 8-byte stamp) plus, per window, 12
// bytes of handle, owner and name length and up to 256 UTF-16 units: 16 + 4096 × (12 + 512) =
// 2,146,320 bytes.
constexpr size_t kMaxListBytes = 16 + kMaxWindows * (12 + 2 * kMaxClassName);
// Reply statuses; the sender treats any other value as refused.
constexpr uint32_t kStatusHandled = 0;
constexpr uint32_t kStatusNoWindow = 1;
// Connections accepted while this many are being served are closed unanswered, which the sender
// sees as refused.
constexpr int kMaxWorkers = 16;
constexpr int kRequestWaitMs = 2000;  // a peer that connects must send at once

// Appends the least significant byte first: 0x01020304 becomes the bytes 04 03 02 01.
void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>(v >> (8 * i) & 0xFF);
}
void put64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>(v >> (8 * i) & 0xFF);
}
// Reads four little-endian bytes at p; the caller has checked that they are there.
uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
// The low 32-bit word comes first.
uint64_t get64(const uint8_t* p) {
    return static_cast<uint64_t>(get32(p)) | static_cast<uint64_t>(get32(p + 4)) << 32;
}

// ---- process state ----------------------------------------------------------------------

struct Proxy {
    // Ties a foreign handle to the entry of the process that owns the window.
    std::string base;  // the owning process's entry
    // The window's handle as its own process knows it; this is what a request names.
    uint32_t remote = 0;
    ForeignWindow window;
};

// Process-wide state shared by callers, the accept thread and its workers; `mutex` guards every
// field but the two atomics.
struct State {
    std::mutex mutex;
    std::string folder;
    std::string base;  // this process's entry; empty until it is made
    int lock_fd = -1;
    int listen_fd = -1;
    pid_t pid = 0;  // the process that made the entry (a forked child must not remove it)
    bool have_published = false;
    bool closed = false;  // the entry went with the process's exit: nothing is published again
    std::vector<PublishedWindow> published;
    // (entry, remote handle) to foreign handle, so a window keeps its foreign handle across
    // enumerations.
    std::map<std::pair<std::string, uint32_t>, uint32_t> proxy_ids;
    // Foreign handle to what is known of its window; filled by ipc_foreign_windows, read by
    // ipc_foreign_window and ipc_send_message.
    std::unordered_map<uint32_t, Proxy> proxies;
    // Only grows, so a foreign handle is never handed out twice; starting at 1 keeps every handle
    // non-zero.
    uint32_t next_proxy = 1;
    IncomingHandler handler;
    // Read by the window layer through ipc_send_timeout; ipc_send_message itself uses the time-out
    // it is given.
    std::atomic<uint32_t> send_timeout{10000};
    // Workers serving a connection now; only the accept thread increments it.
    std::atomic<int> workers{0};
};

// Never destroyed: the listener and its workers may outlive static objects.
State& state() {
    static State* s = new State();
    return *s;
}

std::string path_of(const std::string& folder, const std::string& base, const char* suffix) {
    return folder + "/" + base + suffix;
}

// Removes the socket and list before the lock, so while either remains the lock still tells
// whether the process lives; unlink errors (a file already gone) are ignored.
void remove_entry(const std::string& folder, const std::string& base) {
    for (const char* suffix : {".sock", ".win", ".lock"})
        ::unlink(path_of(folder, base, suffix).c_str());
}

// At exit. Windows that static destructors destroy afterwards change the list
// again, which must not bring the entry back.
void remove_own_entry() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // A forked child shares the base but is not its maker, so it leaves the parent's entry alone;
    // `closed` is set either way so that ensure_entry_locked never makes a new entry after exit.
    if (!s.base.empty() && s.pid == ::getpid()) remove_entry(s.folder, s.base);
    s.closed = true;
}

// True when some process holds the file's lock.
bool is_locked(const std::string& path) {
    // A missing or unopenable file counts as unlocked, so its entry is taken for dead.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // A shared non-blocking flock fails with EWOULDBLOCK only while an exclusive lock is held;
    // flock works per open file, so this fresh descriptor conflicts even with this process's own
    // lock. Other errors count as unlocked.
    const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

// True when the process of the entry still holds its lock file.
bool is_alive(const std::string& folder, const std::string& base) {
    return is_locked(path_of(folder, base, ".lock"));
}

// False when the path and its NUL do not fit sun_path; nothing is then bound or connected.
bool fill_address(sockaddr_un* addr, const std::string& path) {
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    if (path.size() >= sizeof addr->sun_path) return false;
    std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// SO_PEERCRED gives the peer's credentials as of the connection; only a peer of the allowed uid
// passes.
bool peer_is_allowed(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred &&
           cred.uid == ipc::allowed_uid();
}

// Waits for `events` on fd until the deadline; false on time-out or error.
bool wait_for(int fd, short events, uint64_t deadline_ms) {
    // Recomputes the remaining time after each EINTR; poll waits at most 60 s per turn so the cast
    // to int cannot overflow. Any ready event, hang-up or error included, returns true and the
    // caller's send or recv then reports it.
    for (;;) {
        const uint64_t now = ipc::monotonic_ms();
        if (now >= deadline_ms) return false;
        pollfd p{fd, events, 0};
        const int rc = ::poll(&p, 1, static_cast<int>(std::min<uint64_t>(deadline_ms - now, 60000)));
        if (rc > 0) return true;
        if (rc < 0 && errno != EINTR) return false;
    }
}

// ---- serving ------------------------------------------------------------------------------

void serve_connection(int fd) {
    // Room for the largest valid request; anything bigger arrives with MSG_TRUNC and is dropped.
    std::vector<uint8_t> buffer(kRequestHeader + kMaxCopyData);
    ssize_t n = -1;
    int flags = 0;
    // A peer that sends nothing within kRequestWaitMs is closed without a reply, so a worker is
    // never held for long.
    if (wait_for(fd, POLLIN, ipc::monotonic_ms() + kRequestWaitMs)) {
        iovec iov{buffer.data(), buffer.size()};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        // SOCK_SEQPACKET keeps message bounds: one recvmsg takes exactly one request.
        n = ::recvmsg(fd, &msg, MSG_DONTWAIT);
        flags = msg.msg_flags;
    }
    IncomingMessage in;
    // A failed, truncated or malformed request is closed unanswered; the sender reads no reply and
    // returns refused.
    if (n < 0 || (flags & MSG_TRUNC) ||
        !ipc::parse_request(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n)), &in)) {
        ::close(fd);
        return;
    }
    // The handler is copied under the lock and called outside it, so a slow handler blocks neither
    // other workers nor set_ipc_incoming_handler.
    IncomingHandler handler;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        handler = s.handler;
    }
    int64_t result = 0;
    // A handle with kForeignWindowBit never names one of this process's windows, so it is answered
    // "no window" without asking the handler, as is any request when no handler is set.
    const bool handled = (in.handle & kForeignWindowBit) == 0 && handler && handler(in, &result);
    std::string reply;
    put32(reply, kReplyMagic);
    put32(reply, handled ? kStatusHandled : kStatusNoWindow);
    put64(reply, static_cast<uint64_t>(handled ? result : 0));
    (void)!::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
}

// Runs on its own thread for the life of the process. Running out of descriptors or memory pauses
// 50 ms and retries; any other accept error ends the loop and the process stops answering.
void accept_loop(int listen_fd) {
    for (;;) {
        const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            return;
        }
        // Commands are taken only from the user's own processes.
        State& s = state();
        // The count cannot pass kMaxWorkers because only this thread raises it.
        if (!peer_is_allowed(fd) || s.workers.load() >= kMaxWorkers) {
            ::close(fd);
            continue;
        }
        ++s.workers;
        // Each worker owns its descriptor and closes it in serve_connection.
        std::thread([fd] {
            serve_connection(fd);
            --state().workers;
        }).detach();
    }
}

// 64 random bits as 16 hex digits, so a reused pid still gives a new base.
std::string random_nonce() {
    std::random_device device;
    char text[17];
    std::snprintf(text, sizeof text, "%08x%08x", device(), device());
    return text;
}

// Makes this process's entry (lock, socket, listener). The caller holds the lock.
bool ensure_entry_locked(State& s) {
    // Once the process has exited its entry stays gone; while an entry exists it is reused.
    if (s.closed) return false;
    if (!s.base.empty()) return true;
    const std::string folder = session_folder();
    if (folder.empty()) return false;
    std::string base("p");
    base += std::to_string(::getpid());
    base += '-';
    base += random_nonce();

    // The lock is taken under a temporary name and then renamed, so nobody ever
    // sees the entry unlocked and takes it for a dead one.
    const std::string temporary = folder + "/t" + base + ".lock";
    // O_EXCL: the temporary name must be new; a failure here only returns false.
    const int lock_fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock_fd < 0) return false;
    // rename keeps the same open file, so the exclusive lock taken on the temporary name carries
    // over to the .lock name.
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0 ||
        ::rename(temporary.c_str(), path_of(folder, base, ".lock").c_str()) != 0) {
        ::unlink(temporary.c_str());
        ::close(lock_fd);
        return false;
    }
    sockaddr_un addr{};
    const int listen_fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    // A socket path too long for sun_path, or a bind or listen failure, undoes the entry:
    // remove_entry takes the renamed lock file.
    if (listen_fd < 0 || !fill_address(&addr, path_of(folder, base, ".sock")) ||
        ::bind(listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd, 32) != 0) {
        if (listen_fd >= 0) ::close(listen_fd);
        remove_entry(folder, base);
        ::close(lock_fd);
        return false;
    }
    s.folder = folder;
    s.base = base;
    s.lock_fd = lock_fd;
    s.listen_fd = listen_fd;
    s.pid = ::getpid();
    // The accept thread owns listen_fd, which is never closed.
    std::thread(accept_loop, listen_fd).detach();
    // Registered once per process, even when an entry is made again after a failure.
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(remove_own_entry);
    }
    return true;
}

// Truncates and rewrites the file, looping over short writes and EINTR; true only when every byte
// went out and close succeeded.
bool write_whole(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return ::close(fd) == 0 && done == bytes.size();
}

// The whole file, or empty when it is missing, unreadable or longer than `limit`; an empty result
// then fails parse_window_list.
std::vector<uint8_t> read_whole(const std::string& path, size_t limit) {
    std::vector<uint8_t> bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return bytes;
    uint8_t chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (bytes.size() > limit) {
            bytes.clear();
            break;
        }
    }
    ::close(fd);
    return bytes;
}

// A window with its list's stamp and its position in that list, the two sort keys of
// ipc_foreign_windows.
struct ListedWindow {
    PublishedWindow window;
    uint64_t stamp = 0;
    uint32_t order = 0;
};

// Drops every handle of the entry from both maps; since next_proxy only grows, those handles are
// never given again.
void forget_peer_locked(State& s, const std::string& base) {
    for (auto it = s.proxy_ids.begin(); it != s.proxy_ids.end();) {
        if (it->first.first == base) {
            s.proxies.erase(it->second);
            it = s.proxy_ids.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

namespace ipc {

bool parse_request(std::span<const uint8_t> bytes, IncomingMessage* in) {
    // Everything is checked before use: the size, the magic, and a data length that
    // must match what arrived exactly.
    if (bytes.size() < kRequestHeader || get32(bytes.data()) != kRequestMagic) return false;
    const uint8_t* p = bytes.data();
    // Offsets follow the 40-byte header; flag bit 0 says data are present.
    in->handle = get32(p + 4);
    in->message = get32(p + 8);
    in->has_data = (get32(p + 12) & 1) != 0;
    in->wparam = get64(p + 16);
    in->lparam = static_cast<int64_t>(get64(p + 24));
    in->tag = get32(p + 32);
    const uint32_t length = get32(p + 36);
    // The data length must match what arrived exactly: with length 10 the request is 50 bytes.
    // Data without the flag are refused; the flag with length 0 is allowed.
    if (length > kMaxCopyData || bytes.size() != kRequestHeader + length || (!in->has_data && length))
        return false;
    // Empty when length is 0; otherwise a view into `bytes`, valid only as long as they are.
    in->data = bytes.subspan(kRequestHeader);
    return true;
}

bool parse_window_list(std::span<const uint8_t> bytes, std::vector<PublishedWindow>* out, uint64_t* stamp) {
    out->clear();
    // *stamp is written before the records are checked, so it may be set even when false is
    // returned.
    if (bytes.size() < 16 || get32(bytes.data()) != kListMagic) return false;
    const uint32_t count = get32(bytes.data() + 4);
    *stamp = get64(bytes.data() + 8);
    if (count > kMaxWindows) return false;
    size_t at = 16;
    for (uint32_t i = 0; i < count; ++i) {
        // `at` never passes the size, so this subtraction cannot wrap.
        if (bytes.size() - at < 12) return false;
        PublishedWindow w;
        w.handle = get32(bytes.data() + at);
        w.owner = get32(bytes.data() + at + 4);
        const uint32_t length = get32(bytes.data() + at + 8);
        at += 12;
        // The class name is `length` little-endian UTF-16 units.
        if (length > kMaxClassName || bytes.size() - at < 2 * static_cast<size_t>(length)) return false;
        for (uint32_t k = 0; k < length; ++k, at += 2)
            w.class_name += static_cast<char16_t>(bytes[at] | bytes[at + 1] << 8);
        // A process lists only its own windows.
        if (w.handle == 0 || ((w.handle | w.owner) & kForeignWindowBit)) return false;
        out->push_back(std::move(w));
    }
    // Trailing bytes after the last record make the whole list malformed.
    if (at != bytes.size()) out->clear();
    return at == bytes.size();
}

}  // namespace ipc

bool ipc_publish_windows(const std::vector<PublishedWindow>& windows) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // The first publish makes the entry; after exit, or when the session folder is refused,
    // nothing is published.
    if (!ensure_entry_locked(s)) return false;
    const auto same = [](const PublishedWindow& a, const PublishedWindow& b) {
        return a.handle == b.handle && a.class_name == b.class_name && a.owner == b.owner;
    };
    // An unchanged list is not rewritten and keeps its old stamp, so a process moves to the top
    // only when its list changes.
    if (s.have_published &&
        std::equal(windows.begin(), windows.end(), s.published.begin(), s.published.end(), same))
        return true;
    std::string bytes;
    put32(bytes, kListMagic);
    uint32_t count = 0;
    std::string records;
    for (const auto& w : windows) {
        // Drops what parse_window_list would reject (handle 0, foreign bits) and anything past
        // kMaxWindows; class names are cut to 256 units.
        if (count == kMaxWindows || w.handle == 0 || ((w.handle | w.owner) & kForeignWindowBit)) continue;
        const size_t length = std::min<size_t>(w.class_name.size(), kMaxClassName);
        put32(records, w.handle);
        put32(records, w.owner);
        put32(records, static_cast<uint32_t>(length));
        for (size_t k = 0; k < length; ++k) {
            records += static_cast<char>(w.class_name[k] & 0xFF);
            records += static_cast<char>(w.class_name[k] >> 8);
        }
        ++count;
    }
    put32(bytes, count);
    // The stamp by which ipc_foreign_windows ranks processes: a later publication sorts first.
    put64(bytes, ipc::monotonic_ns());
    bytes += records;
    // Written under a temporary name and renamed, so a reader sees the old list or the new one,
    // never part of one.
    const std::string temporary = s.folder + "/t" + s.base + ".win";
    if (!write_whole(temporary, bytes) ||
        ::rename(temporary.c_str(), path_of(s.folder, s.base, ".win").c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Remembered only after a successful write, so a failed one is retried by the next call even
    // with the same list.
    s.published = windows;
    s.have_published = true;
    return true;
}

std::vector<ForeignWindow> ipc_foreign_windows() {
    const std::string folder = session_folder();
    std::vector<ForeignWindow> result;
    if (folder.empty()) return result;
    std::string own;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        own = s.base;
    }
    std::vector<std::string> live;
    std::vector<std::string> dead;
    std::vector<std::string> stale_temporaries;
    std::set<std::string> bases;
    // Scans the folder once, collecting other processes' bases and temporaries left behind;
    // liveness is judged after the scan.
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            // "t<base>.lock" or "t<base>.win", left when a process died while writing
            // it (a process still making its entry holds the temporary lock).
            if (name.size() > 2 && name[0] == 't' && name[1] == 'p' && name.find('.') != std::string::npos) {
                // The base lies between the leading 't' and the first dot.
                const std::string base = name.substr(1, name.find('.') - 1);
                if (base != own && !is_alive(folder, base) && !is_locked(folder + "/t" + base + ".lock"))
                    stale_temporaries.push_back(name);
                continue;
            }
            // Every file of an entry counts: a window list or socket whose lock is
            // gone (its process died between removing the two) is as dead as one
            // whose lock is free.
            if (name.size() < 3 || name[0] != 'p') continue;
            const size_t dot = name.rfind('.');
            if (dot == std::string::npos) continue;
            const std::string suffix = name.substr(dot);
            if (suffix != ".lock" && suffix != ".sock" && suffix != ".win") continue;
            // Every suffix maps to the same base, so an entry is judged once.
            const std::string base = name.substr(0, dot);
            if (base != own) bases.insert(base);
        }
        ::closedir(dir);
    }
    for (const auto& base : bases)
        (is_alive(folder, base) ? live : dead).push_back(base);
    // Dead entries are removed before any list is read.
    for (const auto& base : dead)
        remove_entry(folder, base);
    for (const auto& name : stale_temporaries)
        ::unlink((folder + "/" + name).c_str());

    struct Found {
        std::string base;
        ListedWindow listed;
    };
    std::vector<Found> found;
    for (const auto& base : live) {
        std::vector<PublishedWindow> windows;
        uint64_t stamp = 0;
        // A live entry whose list is missing, too large or malformed contributes no windows.
        if (!ipc::parse_window_list(read_whole(path_of(folder, base, ".win"), kMaxListBytes), &windows,
                                    &stamp))
            continue;
        for (uint32_t i = 0; i < windows.size(); ++i)
            found.push_back({base, {std::move(windows[i]), stamp, i}});
    }
    // Highest stamp first, then each process's own order; stable_sort keeps equal stamps in base
    // order.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.listed.stamp != b.listed.stamp ? a.listed.stamp > b.listed.stamp
                                                : a.listed.order < b.listed.order;
    });

    State& s = state();
    std::lock_guard lock(s.mutex);
    for (const auto& base : dead)
        forget_peer_locked(s, base);
    // Gives a (base, remote) pair its foreign handle on first sight; 0 once the handle space is
    // used up.
    const auto proxy_of = [&s](const std::string& base, uint32_t remote) -> uint32_t {
        const auto key = std::make_pair(base, remote);
        auto it = s.proxy_ids.find(key);
        if (it == s.proxy_ids.end()) {
            if (s.next_proxy >= kForeignWindowBit) return 0;  // two thousand million windows seen
            it = s.proxy_ids.emplace(key, kForeignWindowBit | s.next_proxy++).first;
        }
        return it->second;
    };
    for (const auto& f : found) {
        const uint32_t handle = proxy_of(f.base, f.listed.window.handle);
        // An owner gets a foreign handle even when the owner window itself is not listed.
        const uint32_t owner = f.listed.window.owner ? proxy_of(f.base, f.listed.window.owner) : 0;
        if (!handle) continue;
        Proxy& proxy = s.proxies[handle];
        proxy.base = f.base;
        proxy.remote = f.listed.window.handle;
        proxy.window.handle = handle;
        proxy.window.class_name = f.listed.window.class_name;
        proxy.window.owner = owner;
        // The pid is the digits after 'p'; atoi stops at the '-'.
        proxy.window.pid = std::atoi(f.base.c_str() + 1);
        result.push_back(proxy.window);
    }
    return result;
}

// The window is copied before the liveness check, so on a dead process *window holds the last
// known data while false is returned.
bool ipc_foreign_window(uint32_t handle, ForeignWindow* window) {
    if (!(handle & kForeignWindowBit)) return false;
    State& s = state();
    std::string base;
    {
        std::lock_guard lock(s.mutex);
        auto it = s.proxies.find(handle);
        if (it == s.proxies.end()) return false;
        base = it->second.base;
        if (window) *window = it->second.window;
    }
    const std::string folder = session_folder();
    return !folder.empty() && is_alive(folder, base);
}

IpcSend ipc_send_message(uint32_t handle, uint32_t message, uint64_t wparam, int64_t lparam,
                         const CopyData* data, uint32_t timeout_ms, int64_t* result) {
    // Zeroed first so every failure leaves *result at 0.
    if (result) *result = 0;
    // Refused before any socket is made, so nothing is sent.
    if (data && data->bytes.size() > kMaxCopyData) return IpcSend::too_large;
    State& s = state();
    std::string base;
    uint32_t remote = 0;
    {
        std::lock_guard lock(s.mutex);
        auto it = s.proxies.find(handle);
        if (it == s.proxies.end()) return IpcSend::no_window;
        base = it->second.base;
        remote = it->second.remote;
    }
    const std::string folder = session_folder();
    if (folder.empty()) return IpcSend::failed;
    // One deadline covers connecting, sending and the reply together.
    const uint64_t deadline = ipc::monotonic_ms() + timeout_ms;

    sockaddr_un addr{};
    if (!fill_address(&addr, path_of(folder, base, ".sock"))) return IpcSend::failed;
    // Non-blocking, so a full backlog shows as EAGAIN instead of blocking connect.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return IpcSend::failed;
    struct Closer {
        int fd;
        // Closes the socket on every return below.
        ~Closer() { ::close(fd); }
    } closer{fd};
    for (;;) {
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) break;
        if (errno == EAGAIN || errno == EINTR) {  // its backlog is full: a busy peer
            if (ipc::monotonic_ms() >= deadline) return IpcSend::timeout;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        // Any other connect failure means no window; when the entry's lock is also free the entry
        // is removed and its handles forgotten here.
        if (!is_alive(folder, base)) {
            remove_entry(folder, base);
            std::lock_guard lock(s.mutex);
            forget_peer_locked(s, base);
        }
        return IpcSend::no_window;
    }
    // Checks the listener's uid too, so a socket planted by another user is not sent the data.
    if (!peer_is_allowed(fd)) return IpcSend::refused;

    std::string request;
    // Laid out exactly as parse_request reads it.
    put32(request, kRequestMagic);
    put32(request, remote);
    put32(request, message);
    put32(request, data ? 1 : 0);
    put64(request, wparam);
    put64(request, static_cast<uint64_t>(lparam));
    put32(request, data ? data->tag : 0);
    put32(request, data ? static_cast<uint32_t>(data->bytes.size()) : 0);
    if (data) request.append(reinterpret_cast<const char*>(data->bytes.data()), data->bytes.size());
    for (;;) {
        // A SOCK_SEQPACKET send goes whole or not at all; EAGAIN waits for room until the
        // deadline.
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()))
            break;
        if (errno != EAGAIN && errno != EINTR) return IpcSend::refused;
        if (!wait_for(fd, POLLOUT, deadline)) return IpcSend::timeout;
    }
    // One byte beyond the reply size, so an over-long reply shows as a wrong length.
    uint8_t reply[kReplySize + 1];
    for (;;) {
        if (!wait_for(fd, POLLIN, deadline)) return IpcSend::timeout;
        const ssize_t n = ::recv(fd, reply, sizeof reply, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        // A peer that closes without an answer refused us (or died while handling).
        if (n != static_cast<ssize_t>(kReplySize) || get32(reply) != kReplyMagic) return IpcSend::refused;
        break;
    }
    const uint32_t status = get32(reply + 4);
    if (status == kStatusNoWindow) return IpcSend::no_window;
    // An unknown status counts as refused.
    if (status != kStatusHandled) return IpcSend::refused;
    if (result) *result = static_cast<int64_t>(get64(reply + 8));
    return IpcSend::ok;
}

uint32_t ipc_send_timeout() {
    return state().send_timeout.load();
}

void set_ipc_send_timeout(uint32_t timeout_ms) {
    state().send_timeout.store(timeout_ms);
}

IncomingHandler set_ipc_incoming_handler(IncomingHandler handler) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // The old handler comes back through `handler`, so a caller can restore it later.
    std::swap(s.handler, handler);
    return handler;
}

}  // namespace platform

// The infrared stand-in over TCP: peers from TOLVANE_IRDA_PEERS, non-blocking
// sockets waited on together with an eventfd that a cancel makes readable for good.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/irda.h"

namespace platform {
namespace {

struct Peer {
    std::string name;
    std::string host;
    int port = IRDA_DEFAULT_PORT;
};

// Accepts one to five ASCII digits worth 1..65535. The length cap comes first, so the sum stays at
// most 99999 and cannot overflow an int. "0", "70000" and "" are refused, and *port is written
// only on success.
bool parse_port(std::string_view text, int* port) {
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return false;
    *port = value;
    return true;
}

// The configured peers; false (nothing kept) when an entry is malformed, so a
// typing slip is reported instead of silently sending elsewhere.
bool read_peers(std::vector<Peer>* peers) {
    peers->clear();
    const char* env = std::getenv("TOLVANE_IRDA_PEERS");
    if (!env) return true;
    std::string_view rest(env);
    while (!rest.empty()) {
        size_t end = rest.find(';');
        std::string_view entry = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Empty entries, as from ";;" or a trailing ';', are skipped rather than refused.
        if (entry.empty()) continue;
        size_t eq = entry.find('=');
        // No '=' or an empty name is malformed; the name is everything before the first '=', and
        // only the text after it is searched for a port.
        if (eq == std::string_view::npos || eq == 0) return false;
        Peer peer;
        peer.name = std::string(entry.substr(0, eq));
        std::string_view host = entry.substr(eq + 1);
        // The last ':' splits off the port: "pc=box:7000" gives host "box" and port 7000, while
        // "pc=box" keeps 650. A bad port fails the whole list.
        size_t colon = host.rfind(':');
        if (colon != std::string_view::npos) {
            if (!parse_port(host.substr(colon + 1), &peer.port)) return false;
            host = host.substr(0, colon);
        }
        if (host.empty()) return false;
        peer.host = std::string(host);
        peers->push_back(std::move(peer));
    }
    return true;
}

// Rereads the environment on every call, so an id is the 1-based place in the list as it stands
// now. EINVAL for a malformed list comes before ENODEV for id 0 or one past the end.
bool find_peer(uint32_t device_id, Peer* out) {
    std::vector<Peer> peers;
    if (!read_peers(&peers)) {
        errno = EINVAL;
        return false;
    }
    if (device_id == 0 || device_id > peers.size()) {
        errno = ENODEV;
        return false;
    }
    *out = peers[device_id - 1];
    return true;
}

// The selector of "LSAP-SEL<n>"; false for anything else.
bool parse_service(const char (&name)[IRDA_SERVICE_NAME_SIZE], int* port) {
    // strnlen keeps the read inside the 25-char array even without a terminating zero.
    // "LSAP-SEL650" gives 650; "LSAP-SEL" alone leaves an empty selector that parse_port refuses.
    std::string_view text(name, strnlen(name, IRDA_SERVICE_NAME_SIZE));
    constexpr std::string_view prefix = "LSAP-SEL";
    if (text.substr(0, prefix.size()) != prefix) return false;
    return parse_port(text.substr(prefix.size()), port);
}

void close_fd(int* fd) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
}

std::atomic<int> g_idle_timeout_ms{IRDA_IDLE_TIMEOUT_MS};

// One host name lookup, shared by the stream that waits for it and the detached
// thread that makes it: the resolver cannot be interrupted, so a stream that is
// cancelled or gives up leaves, and whichever side lets go last frees the result.
struct Lookup {
    std::string host;
    std::string service;
    int done_fd = -1;  // an eventfd, readable once the lookup has finished
    std::mutex mutex;
    int rc = 0;
    int error = 0;
    addrinfo* result = nullptr;

    ~Lookup() {
        if (result) freeaddrinfo(result);
        close_fd(&done_fd);
    }
};

void* run_lookup(void* argument) {
    // The thread owns the heap shared_ptr it was given, and dropping it on return releases the
    // thread's reference. If the stream has already left, that frees the Lookup and any result.
    std::unique_ptr<std::shared_ptr<Lookup>> held(static_cast<std::shared_ptr<Lookup>*>(argument));
    Lookup& lookup = **held;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(lookup.host.c_str(), lookup.service.c_str(), &hints, &found);
    // errno is kept at once because getaddrinfo reports EAI_SYSTEM failures through it.
    const int error = errno;
    {
        std::lock_guard hold(lookup.mutex);
        lookup.rc = rc;
        lookup.error = error;
        lookup.result = found;
    }
    // Signalled only after the results are stored under the lock, so a waiter woken by done_fd
    // finds them set.
    uint64_t one = 1;
    (void)!::write(lookup.done_fd, &one, sizeof one);
    return nullptr;
}

}  // namespace

int irda_idle_timeout() { return g_idle_timeout_ms.load(); }

void set_irda_idle_timeout(int milliseconds) {
    if (milliseconds > 0) g_idle_timeout_ms.store(milliseconds);
}

IrdaDeadline irda_deadline() {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(irda_idle_timeout());
}

int irda_enum_devices(std::span<IrdaDeviceInfo> out) {
    std::vector<Peer> peers;
    if (!read_peers(&peers)) {
        errno = EINVAL;
        return -1;
    }
    // Fills at most the span's size: 5 peers into a span of 3 gives ids 1..3 and returns 3.
    size_t count = std::min(peers.size(), out.size());
    for (size_t i = 0; i < count; ++i) {
        IrdaDeviceInfo& info = out[i];
        // Reset first so the name is all zeros: copying at most 21 bytes leaves the 22nd as the
        // terminator.
        info = IrdaDeviceInfo{};
        info.id = static_cast<uint32_t>(i + 1);
        // Bounded as the device record's name: longer names are cut, always terminated.
        size_t n = std::min(peers[i].name.size(), size_t(IRDA_DEVICE_NAME_SIZE - 1));
        std::memcpy(info.name, peers[i].name.data(), n);
    }
    return static_cast<int>(count);
}

bool irda_query_ias(uint32_t device_id, const char* class_name, const char* attribute, int* value) {
    Peer peer;
    // The device is checked before the entry, so an unknown id gives ENODEV whatever is asked, and
    // a malformed list gives EINVAL.
    if (!find_peer(device_id, &peer)) return false;
    if (std::strcmp(class_name, "OBEX") != 0 || std::strcmp(attribute, "IrDA:TinyTP:LsapSel") != 0) {
        errno = ENOENT;
        return false;
    }
    *value = peer.port;
    return true;
}

IrdaStream::IrdaStream() { wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

IrdaStream::~IrdaStream() {
    close_fd(&socket_fd_);
    close_fd(&wake_fd_);
}

void IrdaStream::cancel() {
    if (wake_fd_ < 0) return;
    uint64_t one = 1;
    // Never read back: the eventfd stays readable, so every wait ends at once.
    ssize_t written = ::write(wake_fd_, &one, sizeof one);
    (void)written;
}

bool IrdaStream::wait(int fd, short events, IrdaDeadline deadline) {
    if (wake_fd_ < 0) {
        errno = EBADF;
        return false;
    }
    // Slot 0 is the wake-up and slot 1 the socket. With fd -1 only slot 0 is polled, so the wait
    // becomes a cancellable sleep.
    pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {fd, events, 0}};
    const nfds_t count = fd >= 0 ? 2 : 1;
    for (;;) {
        // A deadline already passed still looks once: what is ready now is taken.
        auto rest = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // ceil turns a remainder of 0.3 ms into 1 ms rather than 0, which would count as timed
        // out; far deadlines are clamped to INT_MAX ms.
        const int left = int(std::clamp<int64_t>(rest.count(), 0, std::numeric_limits<int>::max()));
        int n = ::poll(fds, count, left);
        // EINTR falls through every test below and loops with the time left recomputed.
        if (n < 0 && errno != EINTR) return false;
        // A cancel wins over a ready socket when one poll sees both.
        if (n > 0 && fds[0].revents) {
            errno = ECANCELED;
            return false;
        }
        if (n > 0) return true;
        // Only a zero-time poll that found nothing is a timeout; an empty return with time still
        // left loops again.
        if (n == 0 && left == 0) {
            errno = ETIMEDOUT;
            return false;
        }
    }
}

bool IrdaStream::is_cancelled() {
    // A zero-length wait never blocks: true only when the eventfd is already readable. A failed
    // poll also yields false here.
    return !wait(-1, 0, std::chrono::steady_clock::now()) && errno == ECANCELED;
}

bool IrdaStream::pause(int milliseconds) {
    // Running out the time is the normal end. False only for a cancel or a failed wait (EBADF when
    // the stream has no eventfd).
    return wait(-1, 0, std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds)) ||
           errno == ETIMEDOUT;
}

addrinfo* IrdaStream::look_up(const char* host, const char* service, IrdaDeadline deadline) {
    auto lookup = std::make_shared<Lookup>();
    lookup->host = host;
    lookup->service = service;
    lookup->done_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (lookup->done_fd < 0) return nullptr;
    auto* argument = new (std::nothrow) std::shared_ptr<Lookup>(lookup);
    if (!argument) {
        errno = ENOMEM;
        return nullptr;
    }
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int rc = pthread_create(&thread, &attributes, run_lookup, argument);
    pthread_attr_destroy(&attributes);
    if (rc != 0) {
        delete argument;
        errno = rc;
        return nullptr;
    }
    // On a cancel or timeout the stream leaves at once; the detached thread finishes getaddrinfo,
    // and the last reference frees its result.
    if (!wait(lookup->done_fd, POLLIN, deadline)) return nullptr;
    std::lock_guard hold(lookup->mutex);
    if (lookup->rc != 0) {
        // Only EAI_SYSTEM carries an errno; every other resolver failure becomes EHOSTUNREACH.
        errno = lookup->rc == EAI_SYSTEM ? lookup->error : EHOSTUNREACH;
        return nullptr;
    }
    // Taking the result out keeps ~Lookup from freeing it. The caller now owns it and must
    // freeaddrinfo it.
    return std::exchange(lookup->result, nullptr);
}

bool IrdaStream::connect(const IrdaAddress& address, IrdaDeadline deadline) {
    // Closed first, so a failed connect leaves the stream unconnected and send and receive fail
    // with ENOTCONN.
    close_fd(&socket_fd_);
    if (is_cancelled()) return false;
    int port = 0;
    if (address.family != IRDA_ADDRESS_FAMILY || !parse_service(address.service_name, &port)) {
        errno = EINVAL;
        return false;
    }
    Peer peer;
    if (!find_peer(address.device_id, &peer)) return false;

    addrinfo* found = look_up(peer.host.c_str(), std::to_string(port).c_str(), deadline);
    if (!found) return false;
    int error = ECONNREFUSED;
    for (addrinfo* a = found; a; a = a->ai_next) {
        socket_fd_ = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (socket_fd_ < 0) {
            error = errno;
            continue;
        }
        if (::connect(socket_fd_, a->ai_addr, a->ai_addrlen) == 0) {
            error = 0;
            break;
        }
        // A non-blocking connect completes later: the socket turns writable, and SO_ERROR then
        // says whether it succeeded.
        if (errno == EINPROGRESS) {
            if (!wait(socket_fd_, POLLOUT, deadline)) {
                error = errno;
                close_fd(&socket_fd_);
                // A cancel stops the walk. A timeout moves on, but the deadline has passed, so
                // each further address gets only one zero-time poll.
                if (error == ECANCELED) break;
                continue;
            }
            int so_error = 0;
            socklen_t len = sizeof so_error;
            if (getsockopt(socket_fd_, SOL_SOCKET, SO_ERROR, &so_error, &len) == 0 && so_error == 0) {
                error = 0;
                break;
            }
            error = so_error ? so_error : errno;
        } else {
            error = errno;
        }
        close_fd(&socket_fd_);
    }
    freeaddrinfo(found);
    if (error != 0) {
        errno = error;
        return false;
    }
    int one = 1;
    setsockopt(socket_fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

int IrdaStream::send(const void* data, int n, IrdaDeadline deadline) {
    if (socket_fd_ < 0) {
        errno = ENOTCONN;
        return -1;
    }
    const char* p = static_cast<const char*>(data);
    int done = 0;
    while (done < n) {
        if (!wait(socket_fd_, POLLOUT, deadline)) return -1;
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of a SIGPIPE that would
        // end the process.
        ssize_t k = ::send(socket_fd_, p + done, size_t(n - done), MSG_NOSIGNAL);
        if (k < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            return -1;
        }
        done += int(k);
    }
    return n;
}

int IrdaStream::receive(void* data, int n, IrdaDeadline deadline) {
    if (socket_fd_ < 0) {
        errno = ENOTCONN;
        return -1;
    }
    char* p = static_cast<char*>(data);
    int done = 0;
    while (done < n) {
        if (!wait(socket_fd_, POLLIN, deadline)) return -1;
        ssize_t k = ::recv(socket_fd_, p + done, size_t(n - done), 0);
        if (k < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            return -1;
        }
        // A recv of 0 is the peer's orderly close: with n 10 and 4 bytes received, the call fails
        // with ECONNRESET and those 4 stay in data.
        if (k == 0) {
            errno = ECONNRESET;
            return -1;
        }
        done += int(k);
    }
    return n;
}

}  // namespace platform

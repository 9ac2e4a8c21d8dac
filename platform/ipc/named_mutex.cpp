// Named mutexes as file locks in the session folder: the kernel frees a lock when
// its holder dies, so a crashed holder never blocks the others for good.
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/ipc.h"
#include "platform/ipc/internal.h"

namespace platform {

std::unique_ptr<NamedMutex> NamedMutex::create(std::u16string_view name) {
    const std::string folder = session_folder();
    const std::string encoded = ipc::encode_name(name);
    if (folder.empty() || encoded.empty()) return nullptr;
    const int fd = ipc::open_session_file(folder, "mutex." + encoded);
    if (fd < 0) return nullptr;
    return std::unique_ptr<NamedMutex>(new NamedMutex(fd));
}

NamedMutex::~NamedMutex() {
    ::close(fd_);  // drops the lock with the descriptor
}

NamedMutex::Wait NamedMutex::wait(uint32_t timeout_ms) {
    if (holds_ > 0) {
        ++holds_;
        return Wait::acquired;
    }
    if (timeout_ms == INFINITE) {
        int rc;
        while ((rc = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (rc != 0) return Wait::failed;
        holds_ = 1;
        return Wait::acquired;
    }
    // flock has no time-out: poll, briefly at first, then at most every 10 ms.
    const uint64_t deadline = ipc::monotonic_ms() + timeout_ms;
    int pause_us = 200;
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            holds_ = 1;
            return Wait::acquired;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) return Wait::failed;
        if (ipc::monotonic_ms() >= deadline) return Wait::timeout;
        std::this_thread::sleep_for(std::chrono::microseconds(pause_us));
        pause_us = std::min(pause_us * 2, 10000);
    }
}

bool NamedMutex::release() {
    if (holds_ == 0) return false;
    if (--holds_ == 0) ::flock(fd_, LOCK_UN);
    return true;
}

}  // namespace platform

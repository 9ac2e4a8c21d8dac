// Named shared memory over POSIX shm. Two lock files in the session folder give it
// the lifetime the program expects: "<name>.guard" serialises opening and closing,
// and every user holds a shared lock on "<name>.users" while the block is open, so
// the last one out (or the next one in, after a crash) can tell that nobody else
// holds it and start afresh. A block still open when the process exits (a library
// global that lives as long as the process) is let go at exit all the same, so the
// system's shm folder keeps nothing of a session that ended cleanly.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/ipc.h"
#include "platform/ipc/internal.h"

namespace platform {

namespace {

// The shm name space is one for the whole machine: the user and the session
// folder go into the name, so sessions of tests running side by side never meet.
std::string shm_name_for(const std::string& folder, const std::string& encoded) {
    uint64_t hash = 1469598103934665603ull;  // FNV-1a, 64 bits
    for (unsigned char c : folder)
        hash = (hash ^ c) * 1099511628211ull;
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "/tolvane.%u.%016llx.", static_cast<unsigned>(geteuid()),
                  static_cast<unsigned long long>(hash));
    return prefix + encoded;
}

void lock_blocking(int fd, int how) {
    while (::flock(fd, how) != 0 && errno == EINTR) {
    }
}

// A new block of `size` zero bytes; -1 when the name is taken (by another user).
int create_block(const std::string& name, uint32_t size) {
    ::shm_unlink(name.c_str());  // left by a process that died while holding it
    const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (::ftruncate(fd, size) != 0) {
        ::close(fd);
        ::shm_unlink(name.c_str());
        return -1;
    }
    return fd;
}

// The existing block when it is the user's own, private and large enough; else -1.
int open_block(const std::string& name, uint32_t size) {
    const int fd = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0 ||
        st.st_size < static_cast<off_t>(size)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The blocks of this process that are open, for the exit.
struct OpenBlocks {
    std::mutex mutex;
    std::vector<SharedMemory*> blocks;
    pid_t pid = 0;  // the process that registered the exit handler
};

OpenBlocks& open_blocks() {
    static OpenBlocks* blocks = new OpenBlocks();  // never destroyed: used at exit
    return *blocks;
}

}  // namespace

void SharedMemory::release_all_at_exit() {
    OpenBlocks& open = open_blocks();
    std::lock_guard lock(open.mutex);
    if (open.pid != ::getpid()) return;  // a forked child leaves its parent's blocks be
    for (SharedMemory* block : open.blocks) block->release();
    open.blocks.clear();
}

void SharedMemory::track() {
    OpenBlocks& open = open_blocks();
    std::lock_guard lock(open.mutex);
    if (open.pid == 0) {
        open.pid = ::getpid();
        std::atexit(release_all_at_exit);
    }
    open.blocks.push_back(this);
}

std::unique_ptr<SharedMemory> SharedMemory::open(std::u16string_view name, uint32_t size) {
    const std::string folder = session_folder();
    const std::string encoded = ipc::encode_name(name);
    if (folder.empty() || encoded.empty() || size == 0) return nullptr;

    std::unique_ptr<SharedMemory> memory(new SharedMemory());
    memory->shm_name_ = shm_name_for(folder, encoded);
    memory->guard_path_ = "shm." + encoded + ".guard";
    memory->users_path_ = "shm." + encoded + ".users";
    const int guard = ipc::open_session_file(folder, memory->guard_path_);
    if (guard < 0) return nullptr;
    lock_blocking(guard, LOCK_EX);
    memory->guard_path_ = folder + "/" + memory->guard_path_;

    const int users = ipc::open_session_file(folder, memory->users_path_);
    memory->users_path_ = folder + "/" + memory->users_path_;
    int fd = -1;
    if (users >= 0) {
        // Everyone holds the guard while touching the users lock, so this test and
        // the change from exclusive to shared below cannot race with another opener.
        const bool others = ::flock(users, LOCK_EX | LOCK_NB) != 0;
        if (others) {
            fd = open_block(memory->shm_name_, size);
            memory->existed_ = fd >= 0;
        } else {
            fd = create_block(memory->shm_name_, size);
        }
        lock_blocking(users, LOCK_SH);
    }
    if (fd >= 0) {
        void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        if (view != MAP_FAILED) {
            memory->data_ = static_cast<uint8_t*>(view);
            memory->size_ = size;
        }
    }
    if (!memory->data_) {
        if (users >= 0) ::close(users);
        ::close(guard);
        return nullptr;
    }
    memory->users_fd_ = users;
    ::close(guard);
    memory->track();
    return memory;
}

SharedMemory::~SharedMemory() {
    {
        OpenBlocks& open = open_blocks();
        std::lock_guard lock(open.mutex);
        std::erase(open.blocks, this);
    }
    release();
    ::munmap(data_, size_);
}

void SharedMemory::release() {
    if (users_fd_ < 0) return;
    const int guard = ::open(guard_path_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (guard >= 0) lock_blocking(guard, LOCK_EX);
    ::close(users_fd_);
    users_fd_ = -1;
    const int users = ::open(users_path_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (users >= 0) {
        if (::flock(users, LOCK_EX | LOCK_NB) == 0) ::shm_unlink(shm_name_.c_str());
        ::close(users);
    }
    if (guard >= 0) ::close(guard);
}

}  // namespace platform

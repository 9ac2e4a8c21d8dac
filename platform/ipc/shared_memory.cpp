// Named shared memory over POSIX shm. Two lock files in the session folder give it
// the lifetime the program expects: "<name>.guard" serialises opening and closing,
// and every user holds a shared lock on "<name>.users" while the block is open, so
// the last one out (or the next one in, after a crash) can tell that nobody else
// holds it and start afresh. A block still open when the process exits (a library
// global that lives as long as the process) is let go at exit all the same, so the
// system's shm folder keeps nothing of a session that ended cleanly.
//
// The shm name space is one for the whole machine and open to every user, so a
// block's name there carries a random key of the session ("shm.key" in the session
// folder): another user can neither guess it nor take it first.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/ipc.h"
#include "platform/ipc/internal.h"

namespace platform {

namespace {

constexpr const char* kKeyFile = "shm.key";
constexpr size_t kKeyBytes = 16;  // 32 hex digits in the file
constexpr const char* kShmFolder = "/dev/shm";

std::string fail(std::string* why, const std::string& reason) {
    if (why) *why = reason;
    return {};
}

bool refuse(std::string* why, const std::string& reason) {
    (void)fail(why, reason);
    return false;
}

bool is_key(const std::string& text) {
    return text.size() == 2 * kKeyBytes &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The key file's text (a little more than a key at most); false, with errno, when it
// cannot be opened.
bool read_key_file(const std::string& path, std::string* text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[2 * kKeyBytes + 2];
    size_t got = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer + got, sizeof buffer - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
        if (got == sizeof buffer) break;
    }
    ::close(fd);
    text->assign(buffer, got);
    return true;
}

// Writes a new random key under a name of this process and links it into place:
// the link fails when another opener was first, and nobody ever sees half a key.
bool make_key_file(const std::string& folder, const std::string& path, std::string* why) {
    uint8_t random[kKeyBytes];
    size_t got = 0;
    while (got < sizeof random) {
        const ssize_t n = ::getrandom(random + got, sizeof random - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return refuse(why, std::string("no random bytes for the key: ") + std::strerror(errno));
        got += static_cast<size_t>(n);
    }
    std::string key;
    char digits[3];
    for (uint8_t b : random) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        key += digits;
    }
    static std::atomic<unsigned> serial{0};
    const std::string temporary =
        folder + "/" + kKeyFile + "." + std::to_string(::getpid()) + "." + std::to_string(serial++);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return refuse(why, temporary + ": " + std::strerror(errno));
    const bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
    const int closed = ::close(fd);
    bool placed = false;
    int error = 0;
    if (written && closed == 0) {
        placed = ::link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST;
        error = errno;
    }
    ::unlink(temporary.c_str());
    if (!written || closed != 0) return refuse(why, temporary + ": the key could not be written");
    if (!placed) return refuse(why, path + ": " + std::strerror(error));
    return true;
}

// The session's key, made by its first opener and read by every later one.
std::string session_key(const std::string& folder, std::string* why) {
    const std::string path = folder + "/" + kKeyFile;
    std::string text;
    if (!read_key_file(path, &text)) {
        if (errno != ENOENT) return fail(why, path + ": " + std::strerror(errno));
        if (!make_key_file(folder, path, why)) return {};
        if (!read_key_file(path, &text)) return fail(why, path + ": " + std::strerror(errno));
    }
    if (!is_key(text)) return fail(why, path + ": not a key of " + std::to_string(2 * kKeyBytes) + " hex digits");
    return text;
}

// "tolvane.<uid>.<key>.": the start of the session's block names.
std::string block_prefix(const std::string& key) {
    return "tolvane." + std::to_string(geteuid()) + "." + key + ".";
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
        const int error = errno;
        ::close(fd);
        ::shm_unlink(name.c_str());
        errno = error;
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

void SharedMemory::release_all() {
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
        std::atexit(release_all);
    }
    open.blocks.push_back(this);
}

std::unique_ptr<SharedMemory> SharedMemory::open(std::u16string_view name, uint32_t size, std::string* why) {
    const std::string folder = session_folder(why);
    if (folder.empty()) return nullptr;
    const std::string encoded = ipc::encode_name(name);
    if (encoded.empty() || size == 0) {
        (void)fail(why, "the block's name is empty or too long, or its size is 0");
        return nullptr;
    }
    const std::string key = session_key(folder, why);
    if (key.empty()) return nullptr;

    std::unique_ptr<SharedMemory> memory(new SharedMemory());
    memory->shm_name_ = std::string("/").append(block_prefix(key)).append(encoded);
    memory->guard_path_ = "shm." + encoded + ".guard";
    memory->users_path_ = "shm." + encoded + ".users";
    const int guard = ipc::open_session_file(folder, memory->guard_path_);
    if (guard < 0) {
        (void)fail(why, folder + "/" + memory->guard_path_ + ": " + std::strerror(errno));
        return nullptr;
    }
    lock_blocking(guard, LOCK_EX);
    memory->guard_path_ = folder + "/" + memory->guard_path_;

    const int users = ipc::open_session_file(folder, memory->users_path_);
    memory->users_path_ = folder + "/" + memory->users_path_;
    std::string reason = memory->users_path_ + ": " + std::strerror(errno);
    int fd = -1;
    if (users >= 0) {
        // Everyone holds the guard while touching the users lock, so this test and
        // the change from exclusive to shared below cannot race with another opener.
        const bool others = ::flock(users, LOCK_EX | LOCK_NB) != 0;
        if (others) {
            fd = open_block(memory->shm_name_, size);
            memory->existed_ = fd >= 0;
            reason = memory->shm_name_ + ": the block there is not this user's, is open to others or is smaller than " +
                     std::to_string(size) + " bytes";
        } else {
            fd = create_block(memory->shm_name_, size);
            reason = memory->shm_name_ + ": " + std::strerror(errno);
        }
        lock_blocking(users, LOCK_SH);
    }
    if (fd >= 0) {
        void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        reason = memory->shm_name_ + ": " + std::strerror(errno);
        ::close(fd);
        if (view != MAP_FAILED) {
            memory->data_ = static_cast<uint8_t*>(view);
            memory->size_ = size;
        }
    }
    if (!memory->data_) {
        (void)fail(why, reason);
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

std::vector<std::string> shared_memory_files() {
    std::vector<std::string> files;
    const std::string folder = session_folder();
    std::string key;
    if (folder.empty() || !read_key_file(folder + "/" + kKeyFile, &key) || !is_key(key)) return files;
    const std::string prefix = block_prefix(key);
    DIR* dir = ::opendir(kShmFolder);
    if (!dir) return files;
    while (const dirent* entry = ::readdir(dir))
        if (std::string_view(entry->d_name).starts_with(prefix) && entry->d_name[prefix.size()] != '\0')
            files.emplace_back(entry->d_name);
    ::closedir(dir);
    std::sort(files.begin(), files.end());
    return files;
}

size_t remove_unheld_shared_memory() {
    const std::string folder = session_folder();
    std::string key;
    if (folder.empty() || !read_key_file(folder + "/" + kKeyFile, &key) || !is_key(key)) return 0;
    const size_t prefix = block_prefix(key).size();
    size_t removed = 0;
    for (const std::string& file : shared_memory_files()) {
        const std::string lock_name = folder + "/shm." + file.substr(prefix);
        // As the last user's close does: under the guard, and only when nobody holds
        // the users lock. A block without lock files was never opened in this session.
        const int guard = ::open((lock_name + ".guard").c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (guard >= 0) lock_blocking(guard, LOCK_EX);
        const int users = ::open((lock_name + ".users").c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (users < 0 || ::flock(users, LOCK_EX | LOCK_NB) == 0)
            removed += ::shm_unlink(("/" + file).c_str()) == 0 ? 1 : 0;
        if (users >= 0) ::close(users);
        if (guard >= 0) ::close(guard);
    }
    return removed;
}

}  // namespace platform

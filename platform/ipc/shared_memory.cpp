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
// folder), which keeps other sessions' blocks apart and stops nobody from taking a
// name ahead: anyone can list the folder and so learn the key. What guards a block
// is its mode 0600 and the owner check of every opener; a name that something not
// ours has taken gets the session a fresh key, and the key each block was made
// under is recorded in its users file, so later openers find it all the same.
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
#include <utility>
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

// The key file's text when it is a plain file of this user, private as it is
// made (mode 0600; anything wider was put there by something else): opened without
// following a link and without waiting (a FIFO there would block the open), and
// read only when fstat shows a regular file. False when it is missing (errno
// ENOENT) or is something else (errno 0, or the open's error).
bool read_key_file(const std::string& path, std::string* text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        ::close(fd);
        errno = 0;
        return false;
    }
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

// Writes a new random key under a name of this process and moves it into place,
// so nobody ever sees half a key. `replace` false links it there, which fails when
// another opener was first (that key is then the session's); true puts it in place
// of whatever is there: a damaged key, or one whose block name was taken.
bool make_key_file(const std::string& folder, const std::string& path, bool replace, std::string* why) {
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
        if (replace) {
            // rename() cannot put a file in place of a folder; an empty one goes first.
            placed = ::rename(temporary.c_str(), path.c_str()) == 0 ||
                     (errno == EISDIR && ::rmdir(path.c_str()) == 0 &&
                      ::rename(temporary.c_str(), path.c_str()) == 0);
        } else {
            placed = ::link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST;
        }
        error = errno;
    }
    ::unlink(temporary.c_str());
    if (!written || closed != 0) return refuse(why, temporary + ": the key could not be written");
    if (!placed) return refuse(why, path + ": " + std::strerror(error));
    return true;
}

// The key for a new block, made by the session's first opener and read by every
// later one. One that is not a plain file of this user holding a well-formed key
// (a crash can leave it empty) is replaced, so that it never stops the link.
std::string session_key(const std::string& folder, std::string* why) {
    const std::string path = folder + "/" + kKeyFile;
    std::string text;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const bool read = read_key_file(path, &text);
        if (read && is_key(text)) return text;
        const bool missing = !read && errno == ENOENT;
        if (!make_key_file(folder, path, !missing, why)) return {};
    }
    return fail(why, path + ": no key could be made");
}

std::string block_name(const std::string& key, const std::string& encoded) {
    return "tolvane." + std::to_string(geteuid()) + "." + key + "." + encoded;
}

void lock_blocking(int fd, int how) {
    while (::flock(fd, how) != 0 && errno == EINTR) {
    }
}

// The key a block of this name was last made under, as its maker wrote it in the
// users file; empty when there is none.
std::string recorded_key(int users) {
    char buffer[2 * kKeyBytes + 1];
    const ssize_t n = ::pread(users, buffer, sizeof buffer, 0);
    std::string key(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    return is_key(key) ? key : std::string();
}

bool record_key(int users, const std::string& key) {
    return ::pwrite(users, key.data(), key.size(), 0) == static_cast<ssize_t>(key.size()) &&
           ::ftruncate(users, static_cast<off_t>(key.size())) == 0;
}

// What is at a name in the system's shm folder: nothing, a block this user made
// (a plain file of the user, closed to others), or something else, which is left be.
enum class AtName { nothing, ours, foreign };

AtName at_name(const std::string& name) {
    struct stat st {};
    if (::lstat((std::string(kShmFolder) + "/" + name).c_str(), &st) != 0) return AtName::nothing;
    return S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0 ? AtName::ours
                                                                                    : AtName::foreign;
}

// A new block of `size` zero bytes; -1 with errno, EEXIST when the name is taken
// by something that is not ours. A block of ours there was left by a process
// that died while holding it.
int create_block(const std::string& name, uint32_t size) {
    const std::string path = "/" + name;
    const AtName there = at_name(name);
    if (there == AtName::foreign) {
        errno = EEXIST;
        return -1;
    }
    if (there == AtName::ours) ::shm_unlink(path.c_str());
    const int fd = ::shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (::ftruncate(fd, size) != 0) {
        const int error = errno;
        ::close(fd);
        ::shm_unlink(path.c_str());
        errno = error;
        return -1;
    }
    return fd;
}

// The existing block when it is the user's own, private and large enough; else -1.
int open_block(const std::string& name, uint32_t size) {
    const int fd = ::shm_open(("/" + name).c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0 ||
        st.st_size < static_cast<off_t>(size)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Makes the block of a name for its first opener, under the guard and with the
// users lock held alone: any block left under an earlier key goes, and a name
// taken by someone else gets a fresh key. The key made under is recorded in the
// users file, where later openers find it whatever shm.key says by then.
int make_session_block(const std::string& folder, int users, const std::string& encoded, uint32_t size,
                       std::string* shm_name, std::string* why) {
    if (const std::string earlier = recorded_key(users); !earlier.empty()) {
        const std::string name = block_name(earlier, encoded);
        if (at_name(name) == AtName::ours) ::shm_unlink(("/" + name).c_str());
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::string key = session_key(folder, why);
        if (key.empty()) return -1;
        const std::string name = block_name(key, encoded);
        shm_name->assign(1, '/').append(name);  // g++ 12 warns falsely of an overlap in "/" + name
        const int fd = create_block(name, size);
        if (fd >= 0) {
            if (record_key(users, key)) return fd;
            (void)fail(why, folder + ": the block's key could not be recorded: " + std::strerror(errno));
            ::close(fd);
            ::shm_unlink(shm_name->c_str());
            return -1;
        }
        if (errno != EEXIST) {
            (void)fail(why, *shm_name + ": " + std::strerror(errno));
            return -1;
        }
        if (!make_key_file(folder, folder + "/" + kKeyFile, true, why)) return -1;
    }
    (void)fail(why, *shm_name + ": the name is taken, also under fresh keys");
    return -1;
}

// The session's blocks: for every name opened in the session folder, the block
// under the key its users file records (or, for none, the session's key) when
// that block is there and ours. Pairs of (lock-file stem "<folder>/shm.<name>",
// block name).
std::vector<std::pair<std::string, std::string>> session_blocks() {
    std::vector<std::pair<std::string, std::string>> blocks;
    const std::string folder = session_folder();
    if (folder.empty()) return blocks;
    std::string session;
    if (!read_key_file(folder + "/" + kKeyFile, &session) || !is_key(session)) session.clear();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return blocks;
    constexpr std::string_view kStart = "shm.", kEnd = ".users";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view file = entry->d_name;
        if (!file.starts_with(kStart) || !file.ends_with(kEnd) || file.size() <= kStart.size() + kEnd.size())
            continue;
        const std::string encoded(file.substr(kStart.size(), file.size() - kStart.size() - kEnd.size()));
        if (encoded.find('.') != std::string::npos) continue;
        const std::string stem = folder + "/shm." + encoded;
        const int users = ::open((stem + ".users").c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (users < 0) continue;
        std::string key = recorded_key(users);
        ::close(users);
        if (key.empty()) key = session;
        if (!key.empty() && at_name(block_name(key, encoded)) == AtName::ours)
            blocks.emplace_back(stem, block_name(key, encoded));
    }
    ::closedir(dir);
    std::sort(blocks.begin(), blocks.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return blocks;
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
    std::unique_ptr<SharedMemory> memory(new SharedMemory());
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
            // The block is there under the key its maker recorded, which shm.key
            // may no longer hold.
            std::string key = recorded_key(users);
            if (key.empty()) key = session_key(folder, &reason);
            if (!key.empty()) {
                const std::string block = block_name(key, encoded);
                memory->shm_name_ = "/" + block;
                fd = open_block(block, size);
                memory->existed_ = fd >= 0;
                reason = memory->shm_name_ +
                         ": the block there is not this user's, is open to others or is smaller than " +
                         std::to_string(size) + " bytes";
            }
        } else {
            fd = make_session_block(folder, users, encoded, size, &memory->shm_name_, &reason);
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
    for (const auto& block : session_blocks())
        files.push_back(block.second);
    return files;
}

size_t remove_unheld_shared_memory() {
    size_t removed = 0;
    for (const auto& [stem, file] : session_blocks()) {
        // As the last user's close does: under the guard, and only when nobody holds
        // the users lock.
        const int guard = ::open((stem + ".guard").c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (guard >= 0) lock_blocking(guard, LOCK_EX);
        const int users = ::open((stem + ".users").c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (users >= 0 && ::flock(users, LOCK_EX | LOCK_NB) == 0)
            removed += ::shm_unlink(("/" + file).c_str()) == 0 ? 1 : 0;
        if (users >= 0) ::close(users);
        if (guard >= 0) ::close(guard);
    }
    return removed;
}

}  // namespace platform

/*
 * Mounts a size-limited tmpfs on a new temporary folder, so tests can run out of space or meet a
 * read-only place. The mount is made only after the process has moved into its own mount namespace
 * with private propagation. Any failure is kept as text in failure_, with mounted_ left false.
 * fill writes zeros until little room is left, and set_read_only remounts with the same flags plus
 * or minus read-only.
 */
#include "small_card.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "test_support.h"

namespace test {

namespace {

// Once per process: the mounts made from here on stay in this process.
std::string own_mount_namespace() {
    // A function-local static, so the namespace is set up once and every later card gets the same
    // result. An empty string means success.
    static const std::string failure = []() -> std::string {
        // Low byte first, so 0xRRGGBB lands as blue, green, red.
        if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
        // Shared mounts would pass ours on to the system's namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("making the mounts private: ") + std::strerror(errno);
        return {};
    }();
    return failure;
}

int64_t free_bytes(const std::filesystem::path& folder) {
    struct statvfs st;
    if (::statvfs(folder.c_str(), &st) != 0) return -1;
    // Blocks free to unprivileged users times the fragment size, or -1 when statvfs fails.
    return int64_t(st.f_bavail) * int64_t(st.f_frsize);
}

}  // namespace

SmallCard::SmallCard(const std::string& name, int64_t bytes) : path_(make_temp_subdir(name)) {
    failure_ = own_mount_namespace();
    if (!failure_.empty()) return;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tolvane-test-card", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        failure_ = std::string("mount: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

SmallCard::~SmallCard() {
    if (mounted_) (void)::umount2(path_.c_str(), MNT_DETACH);
}

bool SmallCard::fill(int64_t left) {
    const std::filesystem::path filler = path_ / "filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) return false;
    const std::vector<char> zeros(4096, 0);
    // A page at a time while there is room beyond `left`, then byte by byte.
    for (int64_t room = free_bytes(path_); room > left; room = free_bytes(path_)) {
        // For example, with left 1000 and room 6000 a 4096-byte page is written, and with room
        // 1100 one byte is written.
        const size_t n = room - left >= int64_t(zeros.size()) ? zeros.size() : 1;
        if (::write(fd, zeros.data(), n) <= 0) break;
    }
    ::close(fd);
    const int64_t room = free_bytes(path_);
    return room >= 0 && room <= left;
}

bool SmallCard::set_read_only(bool read_only) {
    // A remount replaces the mount's flags, so NOSUID and NODEV are passed again to keep them.
    const unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV | (read_only ? MS_RDONLY : 0);
    return mounted_ && ::mount(nullptr, path_.c_str(), nullptr, flags, nullptr) == 0;
}

}  // namespace test

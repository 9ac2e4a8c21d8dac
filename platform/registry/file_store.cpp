/*
 * Keeps the registry's XML document in memory in step with one file on disk. Reads go through
 * document() and stamp(), which call refresh: it stats the file and reloads it when its device,
 * inode, size or modification time differ from what was last read or saved. Each reload and each
 * save takes a new stamp. Changes go through modify, which takes an exclusive flock on a ".lock"
 * file beside the registry file, refreshes, applies the change and saves when the change reports
 * one. The descriptor of the file last read or saved stays open until the next load or save
 * replaces it.
 */
#include "platform/registry/file_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace platform::registry_detail {

namespace {

constexpr const char* kRootElement = "registry";

// Stamps are unique across every store of the process, so a caller that cached
// a stamp never mistakes a store pointed at another file for the one it read.
uint64_t next_stamp() {
    static std::atomic<uint64_t> counter{0};
    return ++counter;
}

// Attributes keep their white space and line ends exactly: values are texts.
constexpr unsigned kParseOptions = pugi::parse_default & ~pugi::parse_wconv_attribute & ~pugi::parse_eol;

struct StringWriter : pugi::xml_writer {
    std::string data;
    void write(const void* bytes, size_t size) override {
        data.append(static_cast<const char*>(bytes), size);
    }
};

// Appends until end of file and retries on EINTR. On any other error it returns false, and `out`
// may already hold part of the data.
bool read_all(int fd, std::string& out) {
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
}

// Loops because a write may take fewer bytes than asked.
bool write_all(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Creates the missing folders above the file, private to the user.
void create_parent_folders(const std::filesystem::path& file) {
    std::filesystem::path folder;
    for (const auto& part : file.parent_path()) {
        folder /= part;
        // Folders that already exist are passed over, and the 0700 mode applies only to folders
        // made here. At the first folder that cannot be made it stops, and modify's open of the
        // lock file then fails.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
}

}  // namespace

bool FileStore::Identity::operator==(const Identity& other) const {
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

FileStore::Identity FileStore::identity_of(const struct stat& st) {
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

FileStore::FileStore(std::filesystem::path file) : file_(std::move(file)) {
    reset_document();
}

FileStore::~FileStore() {
    if (held_fd_ >= 0) ::close(held_fd_);
}

void FileStore::set_file(std::filesystem::path file) {
    file_ = std::move(file);
    loaded_ = false;
    hold(-1, {});
    reset_document();
}

const pugi::xml_document& FileStore::document() {
    refresh();
    return document_;
}

uint64_t FileStore::stamp() {
    refresh();
    return stamp_;
}

void FileStore::reset_document() {
    document_.reset();
    document_.append_child(kRootElement);
}

void FileStore::hold(int fd, const Identity& identity) {
    if (held_fd_ >= 0) ::close(held_fd_);
    held_fd_ = fd;
    identity_ = identity;
}

// A file still missing after it was missing gives two default identities, which compare equal, so
// nothing reloads. A file that appeared or vanished differs and is reloaded.
void FileStore::refresh() {
    if (!loaded_) return load();
    struct stat st;
    Identity now;
    if (::stat(file_.c_str(), &st) == 0) {
        now = identity_of(st);
    } else if (errno != ENOENT && errno != ENOTDIR) {
        return;  // cannot tell whether it changed: keep what was read
    }
    if (!(now == identity_)) load();
}

// The stamp changes even when the read then fails. The document starts as an empty root, so a
// missing, unreadable or corrupt file reads as an empty registry.
void FileStore::load() {
    loaded_ = true;
    stamp_ = next_stamp();
    reset_document();
    int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Identity id;
        struct stat st;
        if (errno == ENOENT || errno == ENOTDIR) {
            state_ = State::missing;
        } else {
            state_ = State::unreadable;
            // The unreadable file's identity is kept, so refresh does not reopen it on every call
            // until the file changes.
            if (::stat(file_.c_str(), &st) == 0) id = identity_of(st);
        }
        hold(-1, id);
        return;
    }
    struct stat st;
    std::string data;
    if (::fstat(fd, &st) != 0 || !read_all(fd, data)) {
        ::close(fd);
        state_ = State::unreadable;
        hold(-1, {});
        return;
    }
    hold(fd, identity_of(st));
    pugi::xml_document parsed;
    if (parsed.load_buffer(data.data(), data.size(), kParseOptions, pugi::encoding_utf8) &&
        parsed.child(kRootElement)) {
        document_.reset(parsed);
        state_ = State::good;
    } else {
        // The document stays the empty root, and the next save moves the unparsed file aside as
        // ".bad".
        state_ = State::corrupt;
    }
}

bool FileStore::save() {
    StringWriter writer;
    document_.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);

    // The temporary file lies in the registry file's own folder, so both are on one filesystem, as
    // rename needs.
    std::string temporary = file_.string() + ".XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (!write_all(fd, writer.data) || (durable_ && ::fsync(fd) != 0) || ::fstat(fd, &st) != 0) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    // A file we could not parse is kept aside rather than silently replaced.
    if (state_ == State::corrupt) ::rename(file_.c_str(), (file_.string() + ".bad").c_str());
    if (::rename(temporary.c_str(), file_.c_str()) != 0) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    int folder = !durable_ ? -1
                           : ::open(file_.parent_path().empty() ? "." : file_.parent_path().c_str(),
                                    O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);  // makes the rename itself durable
        ::close(folder);
    }
    // The identity comes from the temporary file's fstat, which is the registry file after the
    // rename. The next refresh therefore sees this save as already loaded and does not re-read it.
    hold(fd, identity_of(st));
    state_ = State::good;
    stamp_ = next_stamp();
    return true;
}

// The lock is on a separate file because save replaces the registry file's inode by rename, and a
// lock on the old inode would not cover the new one.
bool FileStore::modify(const std::function<Change(pugi::xml_document&)>& change) {
    create_parent_folders(file_);
    std::string lock_path = file_.string() + ".lock";
    int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) return false;
    while (::flock(lock, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(lock);
            return false;
        }
    }
    refresh();
    bool ok = false;
    // An unreadable file is never changed, since saving would replace it with a document built
    // from an empty one.
    if (state_ != State::unreadable) {
        switch (change(document_)) {
            case Change::failed:
                break;
            case Change::unchanged:
                ok = true;
                break;
            case Change::changed:
                ok = save();
                if (!ok) loaded_ = false;  // drop the unsaved change: the next use re-reads the file
                break;
        }
    }
    ::close(lock);  // releases the lock
    return ok;
}

}  // namespace platform::registry_detail

// An XML document kept in one file that several processes read and change:
// changes are made under an exclusive lock on a side file ("<file>.lock") after
// re-reading the file, and saved atomically (temporary file, fsync, rename);
// readers notice another process's save by the file's identity and re-read it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>

#include <pugixml.hpp>

namespace platform::registry_detail {

enum class Change { failed, unchanged, changed };

class FileStore {
  public:
    explicit FileStore(std::filesystem::path file);
    ~FileStore();
    FileStore(const FileStore&) = delete;
    FileStore& operator=(const FileStore&) = delete;

    // The store lock: callers hold it around every use of the document.
    std::mutex& mutex() { return mutex_; }

    const std::filesystem::path& file() const { return file_; }

    // Forgets what was read and uses another file from now on. Caller holds mutex().
    void set_file(std::filesystem::path file);

    // Whether saves fsync the file and its folder (on by default). Caller holds mutex().
    void set_durable(bool durable) { durable_ = durable; }

    // The document, re-read first when the file changed since it was read.
    // Caller holds mutex().
    const pugi::xml_document& document();

    // Under the file lock, re-reads the file and runs `change` on the document;
    // saves when it reports a change. False when it failed or the file could not
    // be locked or written (the document then reverts to the file). Caller holds mutex().
    bool modify(const std::function<Change(pugi::xml_document&)>& change);

    // See platform::registry_change_stamp. Caller holds mutex().
    uint64_t stamp();
    uint64_t seen_stamp() const { return loaded_ ? stamp_ : 0; }

  private:
    // What tells one version of the file from another. The last file read or
    // written stays open, so its inode number cannot be reused by a later save.
    struct Identity {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        bool operator==(const Identity& other) const;
    };
    static Identity identity_of(const struct stat& st);
    enum class State { missing, good, corrupt, unreadable };

    void refresh();
    void load();
    void reset_document();
    bool save();
    void hold(int fd, const Identity& identity);

    std::mutex mutex_;
    std::filesystem::path file_;
    pugi::xml_document document_;
    bool loaded_ = false;
    bool durable_ = true;
    State state_ = State::missing;
    Identity identity_;
    int held_fd_ = -1;
    uint64_t stamp_ = 0;
};

}  // namespace platform::registry_detail

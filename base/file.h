// Byte access to one file: read, create, append or read-write, at 64-bit
// positions (a recording passes 2 GiB after a few hours).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "base/nocopy.h"
#include "base/resource.h"

namespace os {

// Writes the bytes as the whole file at path (macros expanded) through a
// temporary file beside it, flushed to the disk and renamed over it, so a crash
// leaves the old file or the new one, never half of one. A rewritten file keeps
// its permissions. False (the old file untouched) when any step fails. Any thread.
[[nodiscard]] bool write_file_atomically(std::u16string_view path, const std::string& bytes);

// Removes from folder the temporary files of write_file_atomically that a
// process no longer running left (killed mid-save), for files whose names end
// in one of the suffixes (".bm"). Another running process's are never touched.
void remove_abandoned_saves(std::u16string_view folder, std::initializer_list<std::u16string_view> suffixes);

// Open from construction to destruction, or failed from construction on (error
// "can't open file"; every operation then does nothing and returns 0 or false).
// Only a regular file opens (a folder, FIFO or device is refused without
// blocking), and an existing file without the owner's write permission never
// opens for writing, also for root. One thread at a time.
class File : private liba::Nocopy, public liba::ResourceReaderWriterBase {
  public:
    static constexpr int MODE_READ = 0;        // existing file only, position 0
    static constexpr int MODE_WRITE = 1;       // created or truncated
    static constexpr int MODE_APPEND = 2;      // created or kept, position at the end
    static constexpr int MODE_READ_WRITE = 3;  // created or kept, position 0 (any other mode too)

    // Expands the path macros of the path, then opens it.
    File(std::u16string_view path, int mode);
    ~File() override;

    int read(void* buffer, int n) override;
    int write(const void* buffer, int n) override;
    // Moving past the end is allowed (a later write fills the gap with zeros).
    int64_t skip(int64_t n) override;
    int64_t get_size() override;
    bool seek(int64_t position) override;
    int64_t tell() override;

    // Cuts or extends the file to `size` bytes and leaves the position there.
    bool set_size(int64_t size);
    // Forces the written bytes to the disk. False when they may not be there
    // (a full or failing disk, a network file system that lost them): a file
    // that is to replace another must then not.
    [[nodiscard]] bool flush();

    // The file this one has open, opened again in mode (read-write, say, for a
    // change to a file first only read): never a file put in its place since,
    // nor a new one by its name. Fails as an open does (a read-only file
    // system, no write permission). Null when this file is not open.
    std::unique_ptr<File> reopen(int mode);

    // What tells this file's present contents apart from another file's or its
    // own after a change: device, inode, size and change times. Equal stamps
    // mean the same bytes for a file that is rewritten or replaced as files are.
    // All zero when the file is not open.
    struct Stamp {
        uint64_t device = 0, inode = 0;
        int64_t size = 0, modified_ns = 0, changed_ns = 0;
        bool operator==(const Stamp&) const = default;
    };
    Stamp stamp();

  private:
    bool is_open() const { return fd_ >= 0 && is_ok(); }

    int fd_ = -1;
    int64_t write_budget_ = -1;  // bytes still accepted before writes go short; -1: no limit
    int64_t stored_end_ = 0;     // with a budget: the end of the bytes stored so far
    bool flush_fails_ = false;   // injected: flush reports what a failing fsync does
};

// Test seam: a file opened on `path` (after macro expansion) from now on accepts
// `bytes` bytes of writes that grow it, in total, then writes short, as a full
// disk does; bytes written over the file's own still go in. write_file_atomically
// to the path takes as many bytes into its temporary file, then fails. The failure
// paths of the writers are tested with it. Any thread.
void inject_short_write(std::u16string_view path, int64_t bytes);
// Test seam: a file opened on `path` from now on fails its flushes, as fsync
// does on a disk that lost the bytes (EIO, or ENOSPC on a network file system);
// write_file_atomically to the path fails at that step. clear_short_writes
// clears these too.
void inject_flush_failure(std::u16string_view path);
void clear_short_writes();

}  // namespace os

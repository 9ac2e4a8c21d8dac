// Reads the stored (uncompressed) entries of a zip archive by walking its local
// headers from the start of the file, and gives the bytes of the selected entry
// through the same reader interface as a plain file. Never decompresses, never
// reads the central directory, cannot write. One thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/file.h"
#include "base/nocopy.h"
#include "base/resource.h"

namespace liba {

class ZipFile : private Nocopy, public ResourceReaderWriterBase {
  public:
    // Opens the archive (path macros allowed). A missing archive has no entries
    // and reads nothing.
    explicit ZipFile(std::u16string_view path);
    ~ZipFile() override;

    // Reads the next local header and selects its entry; returns the entry's
    // name, or an empty text at the end: not a header, a truncated header, a
    // compressed entry, or an entry that does not fit in the file. At the end
    // the previous selection stays.
    std::u16string next_entry();
    // Scans from the first header for an entry whose name is the same path
    // (os::is_same_path: "\" and "/" alike) and selects it; false when none is.
    bool open_entry(std::u16string_view name);

    // The selected entry (size 0 while none is selected).
    int read(void* buffer, int n) override;  // min(n, bytes left); 0 at the end
    int64_t skip(int64_t n) override;        // min(n, bytes left)
    int64_t get_size() override;
    bool seek(int64_t position) override;  // from the entry's start; false when negative
    int64_t tell() override;
    int write(const void* buffer, int n) override;  // does nothing; 0

  private:
    os::File archive_;
    int64_t archive_size_ = 0;
    int64_t next_header_ = 0;
    int64_t position_ = 0;
    int64_t data_offset_ = 0;
    int64_t entry_size_ = 0;
};

}  // namespace liba

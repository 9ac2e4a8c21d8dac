// Reads the stored (uncompressed) entries of a zip archive by walking its local
// headers from the start of the file, and gives the bytes of the selected entry
// through the same reader interface as a plain file. The walk is made once, when
// the archive opens, into an index of the entries; names are then found from it.
// A skin opens its archive once for every picture, so the index of an unchanged
// archive (same file stamp) is kept and shared by later opens.
// Never decompresses, never reads the central directory, cannot write. One thread
// at a time for each object; any number of objects on any threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/file.h"
#include "base/nocopy.h"
#include "base/resource.h"

namespace liba {

class ZipFile : private Nocopy, public ResourceReaderWriterBase {
  public:
    // Opens the archive (path macros allowed) and indexes its entries. A missing
    // archive has no entries and reads nothing.
    explicit ZipFile(std::u16string_view path);
    ~ZipFile() override;

    // Selects the next entry in archive order and returns its name, or an empty
    // text at the end. The entries end before the first local header that is not
    // one, is truncated, is compressed, or whose entry does not fit in the file.
    // At the end the previous selection stays.
    std::u16string next_entry();
    // Selects the first entry whose name is the same path (os::is_same_path: "\"
    // and "/" alike) in any ASCII letter case, as a skin made on a case-blind
    // system expects; the next entry follows it. False when none is: then the
    // walk is at the end, with the last entry selected.
    bool open_entry(std::u16string_view name);

    // The selected entry (size 0 while none is selected).
    int read(void* buffer, int n) override;  // min(n, bytes left); 0 at the end
    int64_t skip(int64_t n) override;        // min(n, bytes left)
    int64_t get_size() override;
    bool seek(int64_t position) override;  // from the entry's start; false when negative
    int64_t tell() override;
    int write(const void* buffer, int n) override;  // does nothing; 0

    // For tests: how long after its last change an archive counts as settled
    // and its index is shared (2 seconds unless set). Not thread-safe.
    static void set_settled_age_ns(int64_t ns);

  private:
    struct Entry {
        std::u16string name;
        int64_t data_offset = 0;
        int64_t size = 0;
    };

    struct Index {
        std::vector<Entry> entries;
        // Each entry's name as matched (normalized, ASCII lower case) to the first
        // entry of that name.
        std::unordered_map<std::u16string, size_t> by_name;
    };

    static std::shared_ptr<const Index> index_of(os::File& archive);
    static Index index_entries(os::File& archive);
    void select(size_t index);

    os::File archive_;
    std::shared_ptr<const Index> index_;
    const std::vector<Entry>& entries_;
    size_t next_ = 0;  // the entry that next_entry selects
    int64_t position_ = 0;
    int64_t data_offset_ = 0;
    int64_t entry_size_ = 0;
};

}  // namespace liba

#include "base/zip_file.h"

#include <time.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>

#include "base/byte_order.h"
#include "base/path.h"
#include "base/text.h"

namespace liba {

namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr int64_t kLocalHeaderSize = 30;

// Skins hold many small pictures, so the walk reads the archive in blocks and
// most headers come from a block already read.
class BlockReader {
  public:
    explicit BlockReader(os::File& file) : file_(file) {}

    // The `n` bytes at `offset`, or null when the file ends before them.
    const uint8_t* at(int64_t offset, int64_t n) {
        if (offset < start_ || offset + n > start_ + int64_t(block_.size())) {
            block_.resize(size_t(std::max(n, kBlockSize)));
            int got = file_.seek(offset) ? file_.read(block_.data(), int(block_.size())) : 0;
            block_.resize(size_t(std::max(got, 0)));
            start_ = offset;
        }
        return offset + n <= start_ + int64_t(block_.size()) ? block_.data() + (offset - start_) : nullptr;
    }

  private:
    static constexpr int64_t kBlockSize = 16 * 1024;
    os::File& file_;
    int64_t start_ = 0;
    std::vector<uint8_t> block_;
};

// The form in which names are matched: as paths, ASCII letters in lower case.
std::u16string name_key(std::u16string_view name) {
    std::u16string key = os::normalize_path(name);
    for (char16_t& c : key)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return key;
}

int64_t settled_age_ns = 2'000'000'000;

}  // namespace

void ZipFile::set_settled_age_ns(int64_t ns) {
    settled_age_ns = ns;
}

ZipFile::ZipFile(std::u16string_view path)
    : archive_(path, os::File::MODE_READ), index_(index_of(archive_)), entries_(index_->entries) {}

ZipFile::~ZipFile() = default;

std::shared_ptr<const ZipFile::Index> ZipFile::index_of(os::File& archive) {
    // The few archives a process reads (its skins); the oldest gives way.
    constexpr size_t kKept = 8;
    static std::mutex mutex;
    static std::vector<std::pair<os::File::Stamp, std::shared_ptr<const Index>>> kept;
    if (!archive.is_ok()) return std::make_shared<const Index>();
    const os::File::Stamp stamp = archive.stamp();
    // A file changed within the last seconds may change again under the same
    // stamp (times are kept coarsely), so only a settled archive's index is kept.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t now_ns = int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    if (now_ns - std::max(stamp.modified_ns, stamp.changed_ns) < settled_age_ns)
        return std::make_shared<const Index>(index_entries(archive));
    {
        std::lock_guard lock(mutex);
        for (const auto& [kept_stamp, index] : kept)
            if (kept_stamp == stamp) return index;
    }
    auto index = std::make_shared<const Index>(index_entries(archive));
    std::lock_guard lock(mutex);
    if (kept.size() == kKept) kept.erase(kept.begin());
    kept.emplace_back(stamp, index);
    return index;
}

ZipFile::Index ZipFile::index_entries(os::File& archive) {
    Index index;
    const int64_t archive_size = archive.get_size();
    BlockReader reader(archive);
    for (int64_t header = 0;;) {
        const uint8_t* h = reader.at(header, kLocalHeaderSize);
        if (!h || load_le32(h) != kLocalHeaderSignature) return index;
        // Version, flags, method, time, date and CRC (bytes 4-17) play no part.
        uint32_t compressed_size = load_le32(h + 18);
        uint32_t size = load_le32(h + 22);
        uint16_t name_length = load_le16(h + 26);
        uint16_t extra_length = load_le16(h + 28);
        const uint8_t* name_bytes = reader.at(header + kLocalHeaderSize, name_length);
        if (!name_bytes) return index;
        int64_t data_offset = header + kLocalHeaderSize + name_length + extra_length;
        if (compressed_size != size) return index;
        // A size from the file is trusted only as far as the file reaches.
        if (data_offset > archive_size || size > archive_size - data_offset) return index;
        std::string_view raw(reinterpret_cast<const char*>(name_bytes), name_length);
        std::u16string name;
        string_to_wstring(raw.substr(0, raw.find('\0')), name);  // the name ends at a NUL, as a C text would
        index.by_name.emplace(name_key(name), index.entries.size());
        index.entries.push_back({std::move(name), data_offset, size});
        header = data_offset + size;
    }
}

void ZipFile::select(size_t index) {
    data_offset_ = entries_[index].data_offset;
    entry_size_ = entries_[index].size;
    position_ = 0;
    next_ = index + 1;
}

std::u16string ZipFile::next_entry() {
    if (next_ >= entries_.size()) return {};
    select(next_);
    return entries_[next_ - 1].name;
}

bool ZipFile::open_entry(std::u16string_view name) {
    auto found = index_->by_name.find(name_key(name));
    if (found != index_->by_name.end()) {
        select(found->second);
        return true;
    }
    // A search that finds nothing has walked every entry, as next_entry does.
    if (!entries_.empty()) select(entries_.size() - 1);
    return false;
}

// Every read starts by moving to the entry's position, so the archive's own
// position never matters between calls.
int ZipFile::read(void* buffer, int n) {
    int64_t left = entry_size_ - position_;
    if (n <= 0 || left <= 0 || !archive_.seek(data_offset_ + position_)) return 0;
    int got = archive_.read(buffer, static_cast<int>(std::min<int64_t>(n, left)));
    position_ += got;
    return got;
}

int64_t ZipFile::skip(int64_t n) {
    int64_t left = entry_size_ - position_;
    if (n <= 0 || left <= 0) return 0;
    int64_t moved = std::min(n, left);
    position_ += moved;
    return moved;
}

int64_t ZipFile::get_size() {
    return entry_size_;
}

bool ZipFile::seek(int64_t position) {
    if (position < 0 || !archive_.is_ok()) return false;
    position_ = position;
    return true;
}

int64_t ZipFile::tell() {
    return position_;
}

int ZipFile::write(const void*, int) {
    return 0;
}

}  // namespace liba

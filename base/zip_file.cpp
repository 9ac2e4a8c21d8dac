#include "base/zip_file.h"

#include <algorithm>
#include <string>

#include "base/byte_order.h"
#include "base/path.h"
#include "base/text.h"

namespace liba {

namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034b50;

// Little-endian numbers; a short read gives 0.
uint32_t read_u32(os::File& file) {
    uint8_t b[4] = {};
    if (file.read(b, 4) != 4) return 0;
    return load_le32(b);
}

uint16_t read_u16(os::File& file) {
    uint8_t b[2] = {};
    if (file.read(b, 2) != 2) return 0;
    return load_le16(b);
}

}  // namespace

ZipFile::ZipFile(std::u16string_view path) : archive_(path, os::File::MODE_READ) {
    archive_size_ = archive_.get_size();
}

ZipFile::~ZipFile() = default;

std::u16string ZipFile::next_entry() {
    if (!archive_.seek(next_header_)) return {};
    if (read_u32(archive_) != kLocalHeaderSignature) return {};
    // Version, flags, method, time, date and CRC play no part.
    if (archive_.skip(14) != 14) return {};
    uint32_t compressed_size = read_u32(archive_);
    uint32_t size = read_u32(archive_);
    uint16_t name_length = read_u16(archive_);
    uint16_t extra_length = read_u16(archive_);
    std::string name_bytes(name_length, '\0');
    if (archive_.read(name_bytes.data(), name_length) != name_length) return {};
    // The skip may pass the end of the file, so the position is checked as well.
    if (archive_.skip(extra_length) != extra_length) return {};
    int64_t data_offset = archive_.tell();
    if (compressed_size != size) return {};
    // A size from the file is trusted only as far as the file reaches.
    if (data_offset > archive_size_ || size > archive_size_ - data_offset) return {};
    std::u16string name;
    string_to_wstring(std::string_view(name_bytes.c_str()),
                      name);  // the name ends at a NUL, as a C text would
    data_offset_ = data_offset;
    entry_size_ = size;
    position_ = 0;
    next_header_ = data_offset + size;
    return name;
}

bool ZipFile::open_entry(std::u16string_view name) {
    next_header_ = 0;
    for (std::u16string entry = next_entry(); !entry.empty(); entry = next_entry())
        if (os::is_same_path(entry, name)) return true;
    return false;
}

// Every read starts by moving to the entry's position, so a scan that ended
// elsewhere in the archive (a failed next_entry) never hands out foreign bytes.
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

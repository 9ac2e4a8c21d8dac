#include "audio/codecs/id3v1_tag.h"

#include <algorithm>
#include <cstring>

#include "base/file.h"
#include "base/text.h"

namespace audio {

namespace {

constexpr int kTagBytes = 128;
constexpr int kBodyBytes = 125;  // after "TAG"

// Field offsets and widths within the 125 bytes after "TAG".
struct Field {
    std::u16string ID3Tag::*text;
    int offset;
    int read_width;
    int write_width;
};
constexpr Field kFields[] = {
    {&ID3Tag::title, 0, 30, 30}, {&ID3Tag::artist, 30, 30, 30},  {&ID3Tag::album, 60, 30, 30},
    {&ID3Tag::year, 90, 4, 4},   {&ID3Tag::comment, 94, 30, 28},
};
constexpr int kTrackFlag = 122;  // 0 when byte 123 holds a track number
constexpr int kTrack = 123;
constexpr int kGenre = 124;

}  // namespace

int64_t find_id3v1_tag(os::File& file) {
    const int64_t size = file.get_size();
    if (size < kTagBytes || !file.seek(size - kTagBytes)) return -1;
    char head[3];
    if (file.read(head, 3) != 3 || std::memcmp(head, "TAG", 3) != 0) return -1;
    return size - kBodyBytes;
}

ID3Tag read_id3v1_tag(std::u16string_view path) {
    ID3Tag tag;
    os::File file(path, os::File::MODE_READ);
    if (!file.is_ok()) return tag;
    const int64_t at = find_id3v1_tag(file);
    uint8_t body[kBodyBytes] = {};
    if (at < 0 || !file.seek(at) || file.read(body, kBodyBytes) != kBodyBytes) return tag;
    return parse_id3v1_body(body);
}

ID3Tag parse_id3v1_body(const uint8_t* body) {
    ID3Tag tag;
    if (body[kTrackFlag] == 0 && body[kTrack] != 0) tag.track = body[kTrack];
    for (const Field& f : kFields) {
        const char* first = reinterpret_cast<const char*>(body + f.offset);
        const char* last = std::find(first, first + f.read_width, '\0');
        if (!liba::convert_to_wide(tag.*f.text, first, last)) (tag.*f.text).clear();
    }
    tag.genre = body[kGenre];
    tag.present = true;
    return tag;
}

bool write_id3v1_tag(const ID3Tag& tag, std::u16string_view path) {
    os::File file(path, os::File::MODE_READ_WRITE);
    if (!file.is_ok()) return false;
    uint8_t bytes[kTagBytes] = {'T', 'A', 'G'};
    uint8_t* body = bytes + 3;
    for (const Field& f : kFields) {
        const std::string narrow = liba::wide_to_cp1252(tag.*f.text);
        std::memcpy(body + f.offset, narrow.data(), std::min<size_t>(narrow.size(), size_t(f.write_width)));
    }
    // A track the byte cannot hold is no track, never another number.
    body[kTrack] = uint8_t(tag.track >= 0 && tag.track <= 255 ? tag.track : 0);
    body[kGenre] = uint8_t(tag.genre & 0xFF);
    const int64_t at = find_id3v1_tag(file);
    // A file without a tag gets the whole 128 bytes at its end in one write.
    if (at >= 0) return file.seek(at) && file.write(body, kBodyBytes) == kBodyBytes;
    return file.seek(file.get_size()) && file.write(bytes, kTagBytes) == kTagBytes;
}

}  // namespace audio

#include "audio/codecs/id3v1_tag.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include <vector>

#include "audio/codecs/mp3_stream_info.h"
#include "audio/codecs/mpeg_header.h"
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

namespace {

constexpr int64_t kSearchBytes = 1000;  // a tag followed by other data lies within these last bytes
// Enough before the search to hold the two frames (the longest is 2881 bytes)
// that show a frame there belongs to the audio.
constexpr int64_t kFrameLookBack = 6000;

bool agree(const MPEGAudioHeader& a, const MPEGAudioHeader& b) {
    return a.version == b.version && a.layer == b.layer && a.rate == b.rate && a.channels == b.channels;
}

// Where the audio ends in the bytes: the end of the last frame of it (a header
// whose frame the next agreeing header follows, or that follows an agreeing
// frame); 0 when there is none.
size_t audio_end(const std::vector<uint8_t>& bytes) {
    const size_t n = bytes.size();
    std::vector<MPEGAudioHeader> headers(n);
    std::vector<bool> valid(n, false), followed(n + 1, false);
    for (size_t i = 0; i + 4 <= n; ++i)
        valid[i] = parse_mpeg_audio_header(bytes.data() + i, headers[i]);
    size_t last = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!valid[i]) continue;
        const size_t end = i + size_t(headers[i].frame_bytes);
        const bool next = end < n && valid[end] && agree(headers[i], headers[end]);
        if (next) followed[end] = true;
        if (next || followed[i]) last = std::max(last, end);
    }
    return last;
}

// The bytes the search looks at: the final ones and, before them, the frames
// that show whether audio runs there.
struct Tail {
    int64_t start = 0;  // file offset of bytes[0]
    int64_t size = 0;   // the file's size
    std::vector<uint8_t> bytes;
};

bool read_tail(os::File& file, Tail& tail) {
    tail.size = file.get_size();
    if (tail.size < 0) return false;
    tail.start = std::max<int64_t>(0, tail.size - kSearchBytes - kFrameLookBack);
    tail.bytes.resize(size_t(tail.size - tail.start));
    return file.seek(tail.start) && file.read(tail.bytes.data(), int(tail.bytes.size())) == int(tail.bytes.size());
}

bool holds(const std::vector<uint8_t>& bytes, size_t at, std::string_view text) {
    return at + text.size() <= bytes.size() && std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

// Whether a tag can start at `at`: "TAG", and not the middle of the
// "APETAGEX" that starts an APEv2 block's header and footer.
bool starts_tag(const std::vector<uint8_t>& bytes, size_t at) {
    return starts_id3v1_tag(bytes.data(), int64_t(bytes.size()), int64_t(at));
}

// Whether the bytes before `at` end an APEv2 block (its 32-byte footer) or a
// Lyrics3 block, which sit just before a tag.
bool follows_block(const std::vector<uint8_t>& bytes, size_t at) {
    return (at >= 32 && holds(bytes, at - 32, "APETAGEX")) ||
           (at >= 9 && (holds(bytes, at - 9, "LYRICS200") || holds(bytes, at - 9, "LYRICSEND")));
}

int64_t find_in_tail(const Tail& tail) {
    const std::vector<uint8_t>& bytes = tail.bytes;
    if (tail.size < kTagBytes) return -1;
    if (starts_tag(bytes, bytes.size() - kTagBytes)) return tail.size - kBodyBytes;
    // A tag that other data follows, with room for its 128 bytes, after the
    // audio (so that writing the tag never overwrites audio). A title such as
    // "STAGE FRIGHT" holds a "TAG" of its own: scanning forward, a "TAG" within
    // the 128 bytes of the tag before it is that tag's text, not a tag. The
    // last tag so found is the one. A block's text can hold a "TAG" too
    // ("BACKSTAGE"): one right after a block is a tag whatever "TAG" lies
    // before it. A copy of the tag cut short at the end (a crash while it was
    // moved) has no room and is none.
    const size_t last = bytes.size() - kTagBytes;
    size_t at = std::max(size_t(tail.size - std::min(tail.size, kSearchBytes) - tail.start), audio_end(bytes));
    int64_t found = -1;
    size_t text_end = 0;  // the end of the last tag found
    for (; at < last; ++at) {
        if (!starts_tag(bytes, at) || (at < text_end && !follows_block(bytes, at))) continue;
        found = tail.start + int64_t(at) + 3;
        text_end = at + kTagBytes;
    }
    return found;
}

}  // namespace

int64_t find_id3v1_tag(os::File& file) {
    Tail tail;
    return read_tail(file, tail) ? find_in_tail(tail) : -1;
}

bool ends_in_tag_block(os::File& file) {
    // A tag and an APEv2 footer before it.
    constexpr int64_t kLook = kTagBytes + 32;
    const int64_t size = file.get_size();
    const int64_t n = std::min(size, kLook);
    if (n <= 0) return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    if (!file.seek(size - n) || file.read(bytes.data(), int(n)) != int(n)) return false;
    const size_t end = bytes.size();
    return follows_block(bytes, end) ||
           (end >= size_t(kTagBytes) && starts_tag(bytes, end - kTagBytes) && follows_block(bytes, end - kTagBytes));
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

namespace {

// The 125 bytes after "TAG" that hold the record.
void store_body(const ID3Tag& tag, uint8_t* body) {
    std::fill(body, body + kBodyBytes, uint8_t(0));
    for (const Field& f : kFields) {
        const std::string narrow = liba::wide_to_cp1252(tag.*f.text);
        std::memcpy(body + f.offset, narrow.data(), std::min<size_t>(narrow.size(), size_t(f.write_width)));
    }
    // A track the byte cannot hold is no track, never another number.
    body[kTrack] = uint8_t(tag.track >= 0 && tag.track <= 255 ? tag.track : 0);
    body[kGenre] = uint8_t(tag.genre & 0xFF);
}

// Whether the tag written at `at` is found there again, at this save and at
// every later one. The new bytes can mislead the search: a "TAG" in the text
// can land 128 bytes from the end, where the search looks first, or right
// after what ends a block, or "APE" before the tag and "EX" at its start can
// hide it; a 30-byte
// comment stored as 28 and a track changes bytes that frame headers may span,
// so that the tag looks like audio. And a later save writes the text read back,
// which need not give these bytes again: Windows-1252 bytes that happen to be
// valid UTF-8 read back as other, shorter text. Each such save shortens the
// text or gives the same bytes, so a few rounds reach bytes that stay.
bool stays_in_place(Tail& tail, int64_t at, const uint8_t* body) {
    constexpr int kRounds = 8;
    uint8_t* in_tail = tail.bytes.data() + (at - tail.start);
    std::copy(body, body + kBodyBytes, in_tail);
    for (int round = 0; round < kRounds; ++round) {
        if (find_in_tail(tail) != at) return false;
        uint8_t next[kBodyBytes];
        store_body(parse_id3v1_body(in_tail), next);
        if (std::equal(next, next + kBodyBytes, in_tail)) return true;
        std::copy(next, next + kBodyBytes, in_tail);
    }
    return false;
}

}  // namespace

bool write_id3v1_tag(const ID3Tag& tag, std::u16string_view path) {
    os::File file(path, os::File::MODE_READ_WRITE);
    if (!file.is_ok()) return false;
    uint8_t bytes[kTagBytes] = {'T', 'A', 'G'};
    uint8_t* body = bytes + 3;
    store_body(tag, body);
    Tail tail;
    const int64_t at = read_tail(file, tail) ? find_in_tail(tail) : -1;
    // A tag that would be lost in place goes to the end instead, where the
    // search looks first.
    if (at >= 0 && stays_in_place(tail, at, body))
        return file.seek(at) && file.write(body, kBodyBytes) == kBodyBytes;
    // A file without a tag gets the whole 128 bytes at its end in one write.
    return file.seek(file.get_size()) && file.write(bytes, kTagBytes) == kTagBytes;
}

}  // namespace audio

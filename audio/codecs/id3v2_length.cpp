#include "audio/codecs/id3v2_length.h"

#include <cstring>
#include <string>
#include <vector>

#include "audio/codecs/file_reader_mp3.h"
#include "audio/codecs/mp3_stream_info.h"
#include "base/file.h"

namespace audio {

namespace {

constexpr int kHeaderBytes = 10;
// A length needs few characters: a longer frame is no length lame or a tagger wrote.
constexpr int64_t kMostTextBytes = 64;
constexpr char kParkedId[] = "XLEN";

// Tag flags: unsynchronisation, an extended header.
constexpr uint8_t kUnsynchronised = 0x80, kExtendedHeader = 0x40;
// Frame format flags that change how the frame's bytes read: 2.3 compression,
// encryption, grouping; 2.4 grouping, compression, encryption,
// unsynchronisation, data length.
constexpr uint8_t kFormatFlags23 = 0xE0, kFormatFlags24 = 0x4F;

int64_t load_be32(const uint8_t* p) {
    return int64_t(p[0]) << 24 | int64_t(p[1]) << 16 | int64_t(p[2]) << 8 | p[3];
}

// A syncsafe number (7 bits a byte); -1 when a byte has its top bit set.
int64_t load_syncsafe(const uint8_t* p) {
    int64_t v = 0;
    for (int i = 0; i < 4; ++i) {
        if (p[i] & 0x80) return -1;
        v = v << 7 | p[i];
    }
    return v;
}

bool is_frame_id(const uint8_t* p) {
    for (int i = 0; i < 4; ++i)
        if (!((p[i] >= 'A' && p[i] <= 'Z') || (p[i] >= '0' && p[i] <= '9'))) return false;
    return true;
}

bool read_at(os::File& file, int64_t at, uint8_t* into, int n) {
    return file.seek(at) && file.read(into, n) == n;
}

// The bytes a TLEN frame's body must hold to tell ms, from the body it holds
// (encoding byte, then the text); empty when the text cannot tell it in place
// (its digits too few, or it is not a plain number, perhaps ended by NULs).
std::vector<uint8_t> length_text(const std::vector<uint8_t>& body, int64_t ms) {
    if (body.empty() || ms < 0) return {};
    int start = 1, unit = 1;
    bool big_endian = true;
    switch (body[0]) {
        case 0:  // ISO-8859-1
        case 3:  // UTF-8
            break;
        case 1:  // UTF-16 after a byte order mark
            if (body.size() < 3 ||
                !((body[1] == 0xFF && body[2] == 0xFE) || (body[1] == 0xFE && body[2] == 0xFF)))
                return {};
            start = 3, unit = 2, big_endian = body[1] == 0xFE;
            break;
        case 2:  // UTF-16 big-endian
            unit = 2;
            break;
        default:
            return {};
    }
    if ((body.size() - size_t(start)) % size_t(unit) != 0) return {};
    const size_t chars = (body.size() - size_t(start)) / size_t(unit);
    auto char_at = [&](size_t i) {
        const uint8_t* c = body.data() + start + i * size_t(unit);
        return unit == 1    ? unsigned(c[0])
               : big_endian ? unsigned(c[0] << 8 | c[1])
                            : unsigned(c[1] << 8 | c[0]);
    };
    size_t digits = 0;
    while (digits < chars && char_at(digits) >= '0' && char_at(digits) <= '9')
        ++digits;
    for (size_t i = digits; i < chars; ++i)
        if (char_at(i) != 0) return {};
    std::string text = std::to_string(ms);
    if (digits == 0 || text.size() > digits) return {};
    text.insert(0, digits - text.size(), '0');
    std::vector<uint8_t> out = body;
    for (size_t i = 0; i < digits; ++i) {
        uint8_t* c = out.data() + start + i * size_t(unit);
        if (unit == 1) {
            c[0] = uint8_t(text[i]);
        } else {
            c[big_endian ? 0 : 1] = 0;
            c[big_endian ? 1 : 0] = uint8_t(text[i]);
        }
    }
    return out;
}

// Writes the bytes from the first that differs from what the file holds at at
// to the last, in one write: a crash never leaves a length made of two.
bool write_changes(os::File& file, int64_t at, const uint8_t* now, const uint8_t* wanted, int n) {
    int first = 0, last = n;
    while (first < n && now[first] == wanted[first])
        ++first;
    while (last > first && now[last - 1] == wanted[last - 1])
        --last;
    return first == last ||
           (file.seek(at + first) && file.write(wanted + first, last - first) == last - first);
}

}  // namespace

std::vector<Id3v2LengthFrame> find_id3v2_length_frames(os::File& file) {
    std::vector<Id3v2LengthFrame> found;
    const int64_t file_size = file.get_size();
    uint8_t header[kHeaderBytes];
    if (file_size < kHeaderBytes || !read_at(file, 0, header, kHeaderBytes)) return found;
    const int64_t tag_bytes = id3v2_tag_bytes(header);
    const int version = header[3];
    if (tag_bytes <= kHeaderBytes || (version != 3 && version != 4) || (header[5] & kUnsynchronised))
        return found;
    // The frames end where the tag's size says (a 2.4 footer follows them).
    const int64_t end = kHeaderBytes + load_syncsafe(header + 6);
    if (end > file_size) return found;
    int64_t at = kHeaderBytes;
    if (header[5] & kExtendedHeader) {
        uint8_t size[4];
        if (!read_at(file, at, size, 4)) return found;
        // 2.3 counts the bytes after the size; 2.4 the whole extended header.
        const int64_t n = version == 3 ? 4 + load_be32(size) : load_syncsafe(size);
        if (n < 4 || at + n > end) return found;
        at += n;
    }
    while (at + kHeaderBytes <= end) {
        uint8_t frame[kHeaderBytes];
        if (!read_at(file, at, frame, kHeaderBytes) || !is_frame_id(frame)) break;  // padding, or no frame
        const int64_t size = version == 3 ? load_be32(frame + 4) : load_syncsafe(frame + 4);
        if (size < 0 || at + kHeaderBytes + size > end) break;
        const uint8_t format_flags = frame[9] & (version == 3 ? kFormatFlags23 : kFormatFlags24);
        if (std::memcmp(frame, "TLEN", 4) == 0 && format_flags == 0 && size <= kMostTextBytes)
            found.push_back({at, int(size)});
        at += kHeaderBytes + size;
    }
    return found;
}

bool id3v2_tells_length(os::File& file, int64_t ms) {
    const std::vector<Id3v2LengthFrame> frames = find_id3v2_length_frames(file);
    for (const auto& [at, size] : frames) {
        std::vector<uint8_t> body(static_cast<size_t>(size));
        if (size > 0 && !read_at(file, at + kHeaderBytes, body.data(), size)) return false;
        // A text that tells ms keeps its bytes when ms is written in its place.
        const std::vector<uint8_t> text = length_text(body, ms);
        if (text.empty() || text != body) return false;
    }
    return !frames.empty();
}

TagLength set_id3v2_length(os::File& file, int64_t ms) {
    TagLength result = TagLength::unchanged;
    if (ms < 0) return result;
    for (const auto& [at, size] : find_id3v2_length_frames(file)) {
        std::vector<uint8_t> body(static_cast<size_t>(size));
        if (size > 0 && !read_at(file, at + kHeaderBytes, body.data(), size)) return TagLength::failed;
        const std::vector<uint8_t> text = length_text(body, ms);
        if (text.empty()) {
            // Renamed, the frame keeps its place and size and tells no length.
            if (!file.seek(at) || file.write(kParkedId, 4) != 4) return TagLength::failed;
            result = TagLength::updated;
        } else if (text != body) {
            if (!write_changes(file, at + kHeaderBytes, body.data(), text.data(), int(body.size())))
                return TagLength::failed;
            result = TagLength::updated;
        }
    }
    return result;
}

int64_t mp3_audio_milliseconds(std::u16string_view path, FrameCount count) {
    FileReaderMP3 reader(path);
    if (!reader.is_open()) return -1;
    const MPEGAudioHeader& h = reader.get_first_header();
    if (h.rate <= 0) return -1;
    int64_t frames = count == FrameCount::told ? reader.get_frame_count() : 0;
    if (frames <= 0) {
        // No count the reader believes: the frames it serves are the audio.
        for (MP3Data block; reader.get_data(block, 1), block.data.size() > 0; block = MP3Data())
            ++frames;
    }
    return mp3_frames_milliseconds(frames, h.samples, h.rate);
}

TagLength update_id3v2_length(std::u16string_view path) {
    {
        os::File look(path, os::File::MODE_READ);
        if (!look.is_ok() || find_id3v2_length_frames(look).empty()) return TagLength::unchanged;
    }
    const int64_t ms = mp3_audio_milliseconds(path, FrameCount::counted);
    if (ms < 0) return TagLength::unchanged;
    // Opened for writing only as the file just read (opening for writing would
    // make a missing file), and only that file is changed.
    os::File look(path, os::File::MODE_READ);
    if (!look.is_ok()) return TagLength::unchanged;
    os::File file(path, os::File::MODE_READ_WRITE);
    const os::File::Stamp was = look.stamp(), is = file.stamp();
    if (!file.is_ok() || was.device != is.device || was.inode != is.inode) return TagLength::unchanged;
    return set_id3v2_length(file, ms);
}

}  // namespace audio

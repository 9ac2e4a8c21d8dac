// Bytes as a file that a recording left when a crash cut it off, mended as the
// next start does, with a note's mark made of the input's first bytes. Whatever
// they hold: a file that is not mended stays as it was; a mended one grows by
// no more than a tag it moves, keeps every byte before where the mark says the
// recording began (but the header's sizes, the Info frame's counts and the
// tag's length, in place, and the old ID3v1 tag the writer moved), keeps every
// APEv2 and Lyrics3 block (and in an MP3 file every ID3v2 tag after the first
// byte) where it was, ends with the ID3v1 tag that ended it or that the writer
// moved (whatever text it holds), and a second mend changes nothing more. A
// mark's print, made from the file, tells the file whatever its inode.
//
// Input: a flags byte (bit 0: a mark; bit 1: an ID3v1 tag ended the file at
// the start; bit 2: the mark knows a synced point; bit 3: the mark has a print,
// and the inode of a copy), the start (2 bytes, little-endian, taken modulo the
// file's size + 1), the synced point (2 bytes, the same), the frames before it
// (2 bytes), then the file's bytes.
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/codecs/file_reader_mp3.h"
#include "audio/codecs/mp3_stream_info.h"
#include "audio/codecs/mpeg_header.h"
#include "audio/codecs/recording_mend.h"
#include "base/utf.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Range {
    int64_t start = 0, end = 0;
    bool overlaps(const Range& o) const { return start < o.end && o.start < end; }
};

// The APEv2 and Lyrics3 blocks the bytes hold, by their headers, footers and ends.
std::vector<Range> tag_blocks(const Bytes& b) {
    std::vector<Range> blocks;
    const int64_t n = int64_t(b.size());
    for (int64_t at = 0; at + 15 <= n; ++at) {
        audio::TagBlock block;
        if (at + 32 <= n && audio::ape_block_at(b.data() + at, at, n, block))
            blocks.push_back({block.start, block.end});
        if (audio::lyrics3_block_ending_at(b.data() + at, at, block) &&
            std::memcmp(b.data() + block.start, "LYRICSBEGIN", 11) == 0)
            blocks.push_back({block.start, block.end});
    }
    return blocks;
}

// Where a mend may change bytes in place: a WAV file's header, or an MP3
// file's ID3v2 tag (its length) and first frame (its Info frame's counts);
// first: the stream's first frame header, as the reader finds it.
std::vector<Range> rewritten_in_place(const Bytes& b, const std::u16string& path, audio::MPEGAudioHeader& first) {
    if (b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0) {
        for (size_t at = 12; at + 8 <= b.size();) {
            const uint32_t size = uint32_t(b[at + 4]) | uint32_t(b[at + 5]) << 8 | uint32_t(b[at + 6]) << 16 |
                                  uint32_t(b[at + 7]) << 24;
            if (std::memcmp(b.data() + at, "data", 4) == 0) return {{0, int64_t(at) + 8}};
            at += 8 + size_t(size) + (size & 1);
        }
        return {{0, int64_t(b.size())}};
    }
    std::vector<Range> ranges;
    if (b.size() >= 10) ranges.push_back({0, audio::id3v2_tag_bytes(b.data())});
    audio::FileReaderMP3 reader(path);
    if (reader.is_open()) {
        first = reader.get_first_header();
        const int64_t at = reader.get_info_offset() >= 0 ? reader.get_info_offset() : reader.get_position();
        ranges.push_back({at, at + first.frame_bytes});
    }
    return ranges;
}

// The ID3v2 tags among the bytes after the first (of version 2.2 to 2.4, no
// unknown flags, within the file), as `cat` leaves them between files; one
// that starts inside another is none.
std::vector<Range> id3v2_tags(const Bytes& b) {
    std::vector<Range> tags;
    const int64_t n = int64_t(b.size());
    for (int64_t at = 1; at + 10 <= n; ++at) {
        const uint8_t* p = b.data() + at;
        const int64_t bytes = p[3] >= 2 && p[3] <= 4 && (p[5] & 0x0F) == 0 ? audio::id3v2_tag_bytes(p) : 0;
        if (bytes <= 10 || at + bytes > n) continue;
        tags.push_back({at, at + bytes});
        at += bytes - 1;
    }
    return tags;
}

// Whether the bytes end with the 128 bytes at `at`, an ID3v1 tag there.
bool ends_with_tag_at(const Bytes& end_of, const Bytes& b, int64_t at) {
    return at >= 0 && at + 128 <= int64_t(b.size()) && audio::starts_id3v1_tag(b.data(), int64_t(b.size()), at) &&
           end_of.size() >= 128 && std::equal(b.begin() + at, b.begin() + at + 128, end_of.end() - 128);
}

// Whether a frame of the stream whose first header is `first` ends at `at`.
bool frame_ends_at(const Bytes& b, int64_t at, const audio::MPEGAudioHeader& first) {
    constexpr int64_t kLargestFrame = 2881;  // Layer II at 160 kbit/s and 8000 Hz, padded
    for (int64_t from = std::max<int64_t>(at - kLargestFrame, 0); from + 4 <= at; ++from) {
        audio::MPEGAudioHeader h;
        if (audio::parse_mpeg_audio_header(b.data() + from, h) && from + h.frame_bytes == at &&
            h.version == first.version && h.layer == first.layer && h.rate == first.rate &&
            h.samples == first.samples && h.channels == first.channels)
            return true;
    }
    return false;
}

int64_t number(const uint8_t* p, int64_t modulo) {
    return (int64_t(p[0]) | int64_t(p[1]) << 8) % modulo;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 7) return 0;
    const Bytes before(data + 7, data + size);
    const std::filesystem::path path = fuzz::temp_folder() / "take";
    const std::u16string path16 = liba::from_utf8(path.string());
    fuzz::write_file(path, before.data(), before.size());
    const int64_t file_size = int64_t(before.size());
    audio::RecordingMark mark;
    int64_t kept = 0;
    if (data[0] & 1) {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) abort();
        mark.device = st.st_dev;
        mark.inode = st.st_ino;
        mark.start = number(data + 1, file_size + 1);
        mark.audio_end = (data[0] & 2) && mark.start >= 128 ? mark.start - 128 : mark.start;
        if (data[0] & 4) {
            mark.synced = number(data + 3, file_size + 1);
            mark.synced_frames = number(data + 5, 65536);
        }
        kept = mark.start - mark.audio_end == 128 ? mark.audio_end : mark.start;
        // The print tells the file, not its inode: the mark is of a copy.
        if ((data[0] & 8) && audio::print_recording(path16, mark) && mark.print != 0) {
            if (!audio::is_recording_file(path16, mark)) abort();
            ++mark.inode;
        }
    }
    audio::MPEGAudioHeader first;
    const std::vector<Range> in_place = rewritten_in_place(before, path16, first);
    std::vector<Range> blocks = tag_blocks(before);
    // In a WAV file the bytes after its header are audio or chunks, whatever they read as.
    const bool riff = before.size() >= 4 && std::memcmp(before.data(), "RIFF", 4) == 0;
    if (!riff)
        for (const Range& tag : id3v2_tags(before)) blocks.push_back(tag);

    const audio::Mend mend = audio::mend_recording(path16, mark);
    const Bytes after = fuzz::read_file(path);
    if (mend != audio::Mend::mended) {
        if (mend != audio::Mend::failed && after != before) abort();
        return 0;
    }
    if (after.size() > before.size() + 128) abort();
    // Every byte before the recording's start, but those rewritten in place.
    if (int64_t(after.size()) < kept) abort();
    for (int64_t at = 0; at < kept; ++at) {
        const Range byte{at, at + 1};
        if (after[size_t(at)] != before[size_t(at)] &&
            std::none_of(in_place.begin(), in_place.end(), [&](const Range& r) { return r.overlaps(byte); }))
            abort();
    }
    // Every block of other programs' tags and every ID3v2 tag among the
    // frames or after them where it was (one that a synced point, which lies
    // between the recording's frames, cuts is none).
    for (const Range& block : blocks) {
        if (std::any_of(in_place.begin(), in_place.end(), [&](const Range& r) { return r.overlaps(block); }) ||
            (mark.synced > block.start && mark.synced < block.end))
            continue;
        if (int64_t(after.size()) < block.end ||
            !std::equal(before.begin() + block.start, before.begin() + block.end, after.begin() + block.start))
            abort();
    }
    // An ID3v1 tag that ended the file still does; so does the one the
    // writer moved from where the recording began, or a copy of it that a
    // write-out left after it. (A tag whose bytes hold a block of other tags
    // is that block's, kept where it was.)
    auto tag_at = [&](int64_t at) {
        const Range tag{at, at + 128};
        return at >= 0 && audio::starts_id3v1_tag(before.data(), file_size, at) &&
               std::none_of(blocks.begin(), blocks.end(), [&](const Range& b) { return b.overlaps(tag); });
    };
    auto ends_with_a_tag_from = [&](int64_t from) {
        for (int64_t at = from; at + 128 <= file_size; ++at)
            if (ends_with_tag_at(after, before, at)) return true;
        return false;
    };
    if (tag_at(file_size - 128) && !ends_with_tag_at(after, before, file_size - 128)) abort();
    if (mark.start - mark.audio_end == 128 && tag_at(mark.audio_end) && !ends_with_a_tag_from(mark.audio_end))
        abort();
    // So does a tag where a frame of the stream ends after the kept bytes
    // (the user's where the recording began, the one a write-out left where
    // it began), or a later one, unless its bytes are still in the file.
    const int64_t recorded_from = std::max(kept, mark.synced);
    for (int64_t at = recorded_from; at + 128 <= file_size; ++at) {
        const Range tag{at, at + 128};
        if (!tag_at(at) || !frame_ends_at(before, at, first) ||
            std::any_of(in_place.begin(), in_place.end(), [&](const Range& r) { return r.overlaps(tag); }) ||
            std::search(after.begin(), after.end(), before.begin() + at, before.begin() + at + 128) != after.end())
            continue;
        if (!ends_with_a_tag_from(recorded_from)) abort();
    }
    // Mended once, a file is left as it is by every later start.
    const audio::Mend again = audio::mend_recording(path16, mark);
    if (again == audio::Mend::mended || again == audio::Mend::failed || fuzz::read_file(path) != after) abort();
    return 0;
}

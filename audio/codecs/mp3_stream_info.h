// What an MPEG audio file says of itself before its audio: the ID3v2 tag at its
// start (skipped by its size) and the Info / Xing or VBRI frame that most
// encoders write as the first frame (a frame count, a stream size and a table
// of contents for seeking). Everything here comes from the file and is checked
// against the bytes at hand; the reader bounds the numbers by the file.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/codecs/mpeg_header.h"

namespace audio {

// Bytes of the ID3v2 tag that starts at bytes[0..9] ("ID3", version, flags,
// syncsafe size; a footer adds 10), or 0 when the ten bytes are not such a header.
int64_t id3v2_tag_bytes(const uint8_t* bytes);

// Bytes at the end of a file of file_size bytes that are tags, not audio: an
// ID3v1 tag in the last 128 and an APEv2 block (by its footer's size) before
// it or last. tail holds the file's last n bytes; 160 are enough.
int64_t trailing_tag_bytes(const uint8_t* tail, int n, int64_t file_size);

// Whether bytes[at..] (of n) start an ID3v1 tag: "TAG", but not the "TAG" in
// the "APETAGEX" that starts an APEv2 block's header and footer.
bool starts_id3v1_tag(const uint8_t* bytes, int64_t n, int64_t at);

// Where a block of tags that other programs keep among or after the frames
// lies in the file: [start, end).
struct TagBlock {
    int64_t start = 0;
    int64_t end = 0;
};

// An APEv1 or APEv2 block by the 32 bytes of its header or its footer
// ("APETAGEX", version, size, count, flags) found at the file offset at; false
// when they are neither, or the block would not lie within file_size bytes.
bool ape_block_at(const uint8_t* bytes32, int64_t at, int64_t file_size, TagBlock& out);

// A Lyrics3 block by its 15-byte end found at the file offset at: six digits
// that count the bytes from its "LYRICSBEGIN" on, then "LYRICS200"; false when
// they are not such an end. (The caller checks "LYRICSBEGIN" at out.start.)
bool lyrics3_block_ending_at(const uint8_t* bytes15, int64_t at, TagBlock& out);

struct MP3StreamInfo {
    enum class Kind { none, info, xing, vbri };
    Kind kind = Kind::none;
    int64_t frames = 0;  // audio frames after this one; 0 when not given
    int64_t bytes = 0;   // bytes of the stream from this frame on; 0 when not given
    // Seek points: a fraction of the time and the fraction of the stream's
    // bytes (from this frame's first byte) where it lies, both 0..1 and
    // non-decreasing, from (0, 0) to (1, 1); empty when no table is given.
    struct Point {
        double time;
        double bytes;
    };
    std::vector<Point> table;
    // Where the fields lie in the frame, for keeping it current; -1 when the
    // frame has none. lame_at: a LAME-style extension (its CRC right).
    int id_at = -1, frames_at = -1, bytes_at = -1, toc_at = -1, lame_at = -1;
};

// Reads an Info / Xing (Layer III, after the side information) or VBRI frame
// (32 bytes after the header) from the frame at frame[0..frame_bytes); false
// (out unchanged) when the frame is an ordinary audio frame. A table that goes
// backwards or lies outside the frame is left out.
[[nodiscard]] bool parse_mp3_stream_info(const uint8_t* frame, int frame_bytes, const MPEGAudioHeader& h,
                                         MP3StreamInfo& out);

// Brings the frame that info was read from up to date: its frame count, its
// byte count and, given (100 entries), its table, in the fields it has. A
// LAME-style extension's end padding becomes 0 (it described the old end)
// unless same_end (the stream still ends in the frames it described), its
// music length becomes the byte count and its CRC is made right again.
void rewrite_mp3_stream_info(uint8_t* frame, const MP3StreamInfo& info, int64_t frames, int64_t bytes,
                             const uint8_t* table, bool same_end = false);

// The CRC-16 (reflected, polynomial 0xA001, from 0) that a LAME extension
// keeps of the frame's bytes before it.
uint16_t lame_crc16(const uint8_t* bytes, int n);

// The name of the kind for people: "Info", "Xing", "VBRI" or "none".
const char* mp3_stream_info_name(MP3StreamInfo::Kind kind);

}  // namespace audio

/*
 * Reads and rewrites what an MPEG audio file holds besides its audio: the size of a leading ID3v2
 * tag, the trailing ID3v1, APE and Lyrics3 blocks, and the Info / Xing or VBRI frame.
 * parse_mp3_stream_info tries the Xing / Info layout first and VBRI only after it, and records
 * where each field lies in the frame. rewrite_mp3_stream_info later uses those offsets to write
 * new counts in place, and recomputes the LAME CRC with lame_crc16. parse_xing and parse_vbri
 * check every offset they read against frame_bytes.
 */
#include "audio/codecs/mp3_stream_info.h"

#include <algorithm>
#include <cstdint>

#include "base/byte_order.h"

namespace audio {

namespace {

uint32_t load_be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint16_t load_be16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

bool has_id(const uint8_t* p, const char* id) {
    return p[0] == id[0] && p[1] == id[1] && p[2] == id[2] && p[3] == id[3];
}

// Xing flags: which fields follow, in this order.
constexpr uint32_t kXingFrames = 1, kXingBytes = 2, kXingToc = 4, kXingQuality = 8;

// A LAME-style extension after the Xing fields: 36 bytes; the end padding in
// the low 12 bits of the 3 bytes at 21, the music length at 28 and the CRC
// of the frame's bytes before the CRC at 34.
constexpr int kLameBytes = 36, kLamePadding = 21, kLameMusicLength = 28, kLameCrc = 34;

void store_be32(uint8_t* p, int64_t v) {
    // Saturates instead of wrapping: a negative count becomes 0, and 5000000000 becomes
    // 4294967295.
    const uint32_t u = uint32_t(std::clamp<int64_t>(v, 0, UINT32_MAX));
    p[0] = uint8_t(u >> 24), p[1] = uint8_t(u >> 16), p[2] = uint8_t(u >> 8), p[3] = uint8_t(u);
}

bool parse_xing(const uint8_t* frame, int frame_bytes, const MPEGAudioHeader& h, MP3StreamInfo& out) {
    if (h.layer != 3) return false;
    // The tag lies as far after the header as the side information reaches in
    // a frame without a CRC, even in one with a CRC: lame writes it there, and
    // decoders look for it there alone.
    const bool mono = h.channels == 1;
    // Side information bytes: 32 for stereo and 17 for mono when version is 1, otherwise 17 and 9.
    // For a version-1 stereo frame the id is looked for at 4 + 32 = 36.
    const int side = h.version == 1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    int at = 4 + side;
    // The id and its 32-bit flags word need 8 bytes.
    if (at + 8 > frame_bytes) return false;
    MP3StreamInfo r;
    r.id_at = at;
    if (has_id(frame + at, "Xing"))
        r.kind = MP3StreamInfo::Kind::xing;
    else if (has_id(frame + at, "Info"))
        r.kind = MP3StreamInfo::Kind::info;
    else
        return false;
    // Each flag set means one field follows, in the fixed order frames, bytes, TOC, quality; each
    // present field moves at past itself.
    const uint32_t flags = load_be32(frame + at + 4);
    at += 8;
    if (flags & kXingFrames) {
        if (at + 4 > frame_bytes) return false;
        r.frames = load_be32(frame + at);
        r.frames_at = at;
        at += 4;
    }
    if (flags & kXingBytes) {
        if (at + 4 > frame_bytes) return false;
        r.bytes = load_be32(frame + at);
        r.bytes_at = at;
        at += 4;
    }
    // Kept so that the TOC can be read after at has moved past TOC and quality to look for the
    // extension.
    const int toc_at = at;
    if (flags & kXingToc) at += 100;
    // These skips are not bounds-checked here; a short frame fails the extension's own bound check
    // below instead of being read past frame_bytes.
    if (flags & kXingQuality) at += 4;
    // The extension counts only with its CRC right: then its fields are known.
    if (at + kLameBytes <= frame_bytes && lame_crc16(frame, at + kLameCrc) == load_be16(frame + at + kLameCrc))
        r.lame_at = at;
    at = toc_at;
    if ((flags & kXingToc) && at + 100 <= frame_bytes) {
        r.toc_at = at;
        // Entry i: the byte at i percent of the time, in 256ths of the stream.
        bool rising = true;
        // Entries must never decrease. A falling table leaves r.table empty, but toc_at is still
        // set, so a rewrite can still replace those bytes.
        for (int i = 1; i < 100; ++i)
            rising = rising && frame[at + i] >= frame[at + i - 1];
        if (rising) {
            for (int i = 0; i < 100; ++i)
                r.table.push_back({i / 100.0, frame[at + i] / 256.0});
            r.table.push_back({1.0, 1.0});
        }
    }
    out = r;
    return true;
}

bool parse_vbri(const uint8_t* frame, int frame_bytes, MP3StreamInfo& out) {
    // "VBRI", version, delay, quality, bytes, frames, entries, scale, entry
    // size, frames per entry, then the entries: the bytes of each stretch.
    constexpr int at = 4 + 32;
    // VBRI sits at a fixed offset of 36 from the frame start, and its fixed fields take 26 bytes.
    if (at + 26 > frame_bytes || !has_id(frame + at, "VBRI")) return false;
    MP3StreamInfo r;
    r.kind = MP3StreamInfo::Kind::vbri;
    r.id_at = at;
    r.bytes_at = at + 10;
    r.frames_at = at + 14;
    r.bytes = load_be32(frame + at + 10);
    r.frames = load_be32(frame + at + 14);
    const int entries = load_be16(frame + at + 18);
    const int scale = load_be16(frame + at + 20);
    const int entry_bytes = load_be16(frame + at + 22);
    const int frames_per_entry = load_be16(frame + at + 24);
    const int table_at = at + 26;
    // The table is built only when dividing by frames and bytes is possible, an entry fits a
    // uint32_t, and every entry lies in the frame. Otherwise the frame is still accepted as VBRI,
    // with an empty table.
    if (r.frames > 0 && r.bytes > 0 && entries > 0 && entry_bytes >= 1 && entry_bytes <= 4 &&
        frames_per_entry > 0 && table_at + int64_t(entries) * entry_bytes <= frame_bytes) {
        int64_t offset = 0;
        r.table.push_back({0.0, 0.0});
        for (int i = 0; i < entries; ++i) {
            uint32_t size = 0;
            for (int k = 0; k < entry_bytes; ++k)
                size = size << 8 | frame[table_at + i * entry_bytes + k];
            // Each entry adds its scaled size to a running byte offset, and time is the share of
            // frames covered so far. With frames_per_entry 100 and frames 1000, entry 0 gives time
            // 0.1.
            offset += int64_t(size) * scale;
            const double time = double(int64_t(i + 1) * frames_per_entry) / double(r.frames);
            // An entry that reaches the end of the time ends the loop, because the closing (1, 1)
            // covers it.
            if (time >= 1.0) break;
            r.table.push_back({time, std::min(1.0, double(offset) / double(r.bytes))});
        }
        r.table.push_back({1.0, 1.0});
    }
    out = r;
    return true;
}

}  // namespace

int64_t id3v2_tag_bytes(const uint8_t* b) {
    // A version or revision byte of 0xFF rules the header out; so does a size byte with its top
    // bit set.
    if (b[0] != 'I' || b[1] != 'D' || b[2] != '3' || b[3] == 0xFF || b[4] == 0xFF) return 0;
    int64_t size = 0;
    for (int i = 6; i < 10; ++i) {
        if (b[i] & 0x80) return 0;  // not syncsafe
        size = size << 7 | b[i];
    }
    const bool footer = (b[5] & 0x10) != 0;
    // Size bytes 00 00 02 01 give 2 * 128 + 1 = 257, so the tag takes 267 bytes, or 277 with the
    // footer flag 0x10.
    return 10 + size + (footer ? 10 : 0);
}

int64_t trailing_tag_bytes(const uint8_t* tail, int n, int64_t file_size) {
    int64_t cut = 0;
    // The ID3v1 tag is taken off first; the 32-byte APE footer is then looked for just before it.
    if (n >= 128 && starts_id3v1_tag(tail, n, n - 128)) cut = 128;
    const int64_t footer = n - cut - 32;
    TagBlock block;
    // An APE block counts only when it ends exactly where the ID3v1 tag, or the file, begins.
    if (footer >= 0 && ape_block_at(tail + footer, file_size - cut - 32, file_size, block) &&
        block.end == file_size - cut)
        cut += block.end - block.start;
    return cut;
}

bool starts_id3v1_tag(const uint8_t* bytes, int64_t n, int64_t at) {
    auto holds = [&](int64_t from, const char* text, int len) {
        return from >= 0 && from + len <= n && std::equal(text, text + len, bytes + from);
    };
    // "TAG" 3 bytes into "APETAGEX" belongs to an APE header or footer, not to ID3v1.
    return holds(at, "TAG", 3) && !holds(at - 3, "APETAGEX", 8);
}

bool ape_block_at(const uint8_t* b, int64_t at, int64_t file_size, TagBlock& out) {
    if (!std::equal(b, b + 8, "APETAGEX")) return false;
    // The size counts the items and the footer; a header before them adds 32.
    const int64_t size = liba::load_le32(b + 12), flags = liba::load_le32(b + 20);
    // Flag 0x20000000 marks these 32 bytes as the header; flag 0x80000000 says the block has a
    // header.
    const bool is_header = (flags & 0x20000000) != 0, has_header = (flags & 0x80000000) != 0;
    if (size < 32) return false;
    // A footer's size includes the footer itself, so the items start at at + 32 - size, and a
    // header moves the start back another 32. For a footer at 1000 with size 132 and a header, the
    // block is [868, 1032).
    const TagBlock block = is_header ? TagBlock{at, at + 32 + size}
                                     : TagBlock{at + 32 - size - (has_header ? 32 : 0), at + 32};
    if (block.start < 0 || block.end > file_size) return false;
    out = block;
    return true;
}

bool lyrics3_block_ending_at(const uint8_t* b, int64_t at, TagBlock& out) {
    if (!std::equal(b + 6, b + 15, "LYRICS200")) return false;
    int64_t size = 0;
    for (int i = 0; i < 6; ++i) {
        if (b[i] < '0' || b[i] > '9') return false;
        size = size * 10 + (b[i] - '0');
    }
    // Fewer than 11 bytes cannot hold "LYRICSBEGIN", and more than at would start before the file.
    // The block runs through its 15-byte end.
    if (size < 11 || size > at) return false;
    out = {at - size, at + 15};
    return true;
}

bool parse_mp3_stream_info(const uint8_t* frame, int frame_bytes, const MPEGAudioHeader& h, MP3StreamInfo& out) {
    // VBRI is tried only when the frame is not Layer III Xing / Info.
    return parse_xing(frame, frame_bytes, h, out) || parse_vbri(frame, frame_bytes, out);
}

uint16_t lame_crc16(const uint8_t* bytes, int n) {
    uint16_t crc = 0;
    for (int i = 0; i < n; ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

void rewrite_mp3_stream_info(uint8_t* frame, const MP3StreamInfo& info, int64_t frames, int64_t bytes,
                             const uint8_t* table, bool same_end) {
    // Only fields the frame holds are written; a table must supply 100 bytes.
    if (info.frames_at >= 0) store_be32(frame + info.frames_at, frames);
    if (info.bytes_at >= 0) store_be32(frame + info.bytes_at, bytes);
    if (info.toc_at >= 0 && table) std::copy(table, table + 100, frame + info.toc_at);
    if (info.lame_at < 0) return;
    uint8_t* lame = frame + info.lame_at;
    // Clears the low 12 bits of the 3 padding bytes: the low nibble of byte 22 and all of byte 23.
    if (!same_end) {
        lame[kLamePadding + 1] &= 0xF0;
        lame[kLamePadding + 2] = 0;
    }
    // The CRC comes last because it covers every byte written before it, the music length
    // included.
    store_be32(lame + kLameMusicLength, bytes);
    const uint16_t crc = lame_crc16(frame, info.lame_at + kLameCrc);
    // Stored big-endian, matching how parse_xing reads it with load_be16.
    lame[kLameCrc] = uint8_t(crc >> 8);
    lame[kLameCrc + 1] = uint8_t(crc);
}

const char* mp3_stream_info_name(MP3StreamInfo::Kind kind) {
    switch (kind) {
        case MP3StreamInfo::Kind::info:
            return "Info";
        case MP3StreamInfo::Kind::xing:
            return "Xing";
        case MP3StreamInfo::Kind::vbri:
            return "VBRI";
        case MP3StreamInfo::Kind::none:
            break;
    }
    return "none";
}

}  // namespace audio

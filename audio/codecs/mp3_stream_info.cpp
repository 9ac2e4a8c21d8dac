#include "audio/codecs/mp3_stream_info.h"

#include <algorithm>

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
constexpr uint32_t kXingFrames = 1, kXingBytes = 2, kXingToc = 4;

bool parse_xing(const uint8_t* frame, int frame_bytes, const MPEGAudioHeader& h, MP3StreamInfo& out) {
    if (h.layer != 3) return false;
    // The tag follows the side information (and the CRC when the frame has one).
    const bool mono = h.channels == 1;
    const int side = h.version == 1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const bool crc = (frame[1] & 1) == 0;
    int at = 4 + side + (crc ? 2 : 0);
    if (at + 8 > frame_bytes) return false;
    MP3StreamInfo r;
    if (has_id(frame + at, "Xing"))
        r.kind = MP3StreamInfo::Kind::xing;
    else if (has_id(frame + at, "Info"))
        r.kind = MP3StreamInfo::Kind::info;
    else
        return false;
    const uint32_t flags = load_be32(frame + at + 4);
    at += 8;
    if (flags & kXingFrames) {
        if (at + 4 > frame_bytes) return false;
        r.frames = load_be32(frame + at);
        at += 4;
    }
    if (flags & kXingBytes) {
        if (at + 4 > frame_bytes) return false;
        r.bytes = load_be32(frame + at);
        at += 4;
    }
    if ((flags & kXingToc) && at + 100 <= frame_bytes) {
        // Entry i: the byte at i percent of the time, in 256ths of the stream.
        bool rising = true;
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
    if (at + 26 > frame_bytes || !has_id(frame + at, "VBRI")) return false;
    MP3StreamInfo r;
    r.kind = MP3StreamInfo::Kind::vbri;
    r.bytes = load_be32(frame + at + 10);
    r.frames = load_be32(frame + at + 14);
    const int entries = load_be16(frame + at + 18);
    const int scale = load_be16(frame + at + 20);
    const int entry_bytes = load_be16(frame + at + 22);
    const int frames_per_entry = load_be16(frame + at + 24);
    const int table_at = at + 26;
    if (r.frames > 0 && r.bytes > 0 && entries > 0 && entry_bytes >= 1 && entry_bytes <= 4 &&
        frames_per_entry > 0 && table_at + int64_t(entries) * entry_bytes <= frame_bytes) {
        int64_t offset = 0;
        r.table.push_back({0.0, 0.0});
        for (int i = 0; i < entries; ++i) {
            uint32_t size = 0;
            for (int k = 0; k < entry_bytes; ++k)
                size = size << 8 | frame[table_at + i * entry_bytes + k];
            offset += int64_t(size) * scale;
            const double time = double(int64_t(i + 1) * frames_per_entry) / double(r.frames);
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
    if (b[0] != 'I' || b[1] != 'D' || b[2] != '3' || b[3] == 0xFF || b[4] == 0xFF) return 0;
    int64_t size = 0;
    for (int i = 6; i < 10; ++i) {
        if (b[i] & 0x80) return 0;  // not syncsafe
        size = size << 7 | b[i];
    }
    const bool footer = (b[5] & 0x10) != 0;
    return 10 + size + (footer ? 10 : 0);
}

bool parse_mp3_stream_info(const uint8_t* frame, int frame_bytes, const MPEGAudioHeader& h, MP3StreamInfo& out) {
    return parse_xing(frame, frame_bytes, h, out) || parse_vbri(frame, frame_bytes, out);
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

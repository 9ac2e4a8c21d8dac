#include "audio/codecs/mpeg_header.h"

namespace audio {

namespace {

// kbit/s by bit-rate index 0..14 (index 0, free format, is refused before the
// look-up). Rows: MPEG-1 Layers I, II, III (ISO/IEC 11172-3, 2.4.2.3), then
// MPEG-2 Layer I and Layers II/III (ISO/IEC 13818-3, 2.4.2.3); MPEG-2.5 uses
// the MPEG-2 rows.
constexpr int kBitrates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};

// Hz by sampling index 0..2, one row per version (MPEG-1, MPEG-2, MPEG-2.5).
constexpr int kRates[3][3] = {
    {44100, 48000, 32000},
    {22050, 24000, 16000},
    {11025, 12000, 8000},
};

}  // namespace

bool is_valid_mpeg_audio_header(uint32_t h) {
    if (h <= 0xFFDFFFFFu) return false;  // the 11 sync bits
    if (((h >> 17) & 3) == 0) return false;
    const uint32_t bitrate_index = (h >> 12) & 15;
    if (bitrate_index == 0 || bitrate_index == 15) return false;
    return ((h >> 10) & 3) != 3;
}

bool parse_mpeg_audio_header(const uint8_t* bytes, MPEGAudioHeader& out) {
    const uint32_t h =
        uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    if (!is_valid_mpeg_audio_header(h)) return false;
    MPEGAudioHeader r;
    // The reserved version value 01 reads as MPEG-2.5, like 00.
    r.version = (h & (1u << 20)) ? ((h & (1u << 19)) ? 1 : 2) : 3;
    r.layer = 4 - int((h >> 17) & 3);
    const int row = r.version == 1 ? r.layer - 1 : (r.layer == 1 ? 3 : 4);
    r.bitrate = kBitrates[row][(h >> 12) & 15];
    r.rate = kRates[r.version - 1][(h >> 10) & 3];
    r.channels = ((h >> 6) & 3) == 3 ? 1 : 2;
    const int p = int((h >> 9) & 1);
    if (r.layer == 1) {
        r.frame_bytes = (r.bitrate * 12000 / r.rate + p) * 4;
        r.samples = 384;
    } else if (r.layer == 3 && r.version != 1) {
        r.frame_bytes = r.bitrate * 72000 / r.rate + p;
        r.samples = 576;
    } else {
        r.frame_bytes = r.bitrate * 144000 / r.rate + p;
        r.samples = 1152;
    }
    if (r.rate == 0 || r.bitrate == 0) return false;
    out = r;
    return true;
}

namespace {

// Bits from bit position at of bytes, most significant first.
uint32_t bits_at(const uint8_t* bytes, int at, int n) {
    uint32_t v = 0;
    for (int i = at; i < at + n; ++i)
        v = v << 1 | ((bytes[i >> 3] >> (7 - (i & 7))) & 1u);
    return v;
}

}  // namespace

bool parse_layer3_main_data(const uint8_t* bytes, int size, const MPEGAudioHeader& h, Layer3MainData& out) {
    if (h.layer != 3 || size < 4) return false;
    const bool mpeg1 = h.version == 1, mono = h.channels == 1;
    const int crc = (bytes[1] & 1) == 0 ? 2 : 0;
    const int side = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    if (size < 4 + crc + side || h.frame_bytes < 4 + crc + side) return false;
    const uint8_t* s = bytes + 4 + crc;
    // ISO/IEC 11172-3 2.4.1.7 and 13818-3 2.4.1.7: main_data_begin, the private
    // bits, the MPEG-1 scfsi, then per granule and channel a record that starts
    // with part2_3_length.
    const int begin_bits = mpeg1 ? 9 : 8;
    const int first = begin_bits + (mpeg1 ? (mono ? 5 : 3) + 4 * h.channels : (mono ? 1 : 2));
    const int record = mpeg1 ? 59 : 63;
    Layer3MainData r;
    r.space_at = 4 + crc + side;
    r.begin = int(bits_at(s, 0, begin_bits));
    for (int g = 0; g < (mpeg1 ? 2 : 1) * h.channels; ++g)
        r.bits += int(bits_at(s, first + g * record, 12));
    out = r;
    return true;
}

uint16_t mpeg_audio_crc(const uint8_t* frame, int side_info_bytes) {
    uint32_t crc = 0xFFFF;
    auto feed = [&](uint8_t byte) {
        for (int i = 7; i >= 0; --i) {
            const bool top = ((crc >> 15) ^ (byte >> i)) & 1;
            crc = (crc << 1) & 0xFFFF;
            if (top) crc ^= 0x8005;
        }
    };
    feed(frame[2]);
    feed(frame[3]);
    for (int i = 0; i < side_info_bytes; ++i)
        feed(frame[6 + i]);
    return uint16_t(crc);
}

}  // namespace audio

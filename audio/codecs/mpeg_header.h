// The MPEG audio frame header (MPEG-1, MPEG-2, MPEG-2.5; layers I to III): the
// validity test and the values derived from the four header bytes, shared by
// the MP3 file reader and the MP3 decoder stage.
#pragma once

#include <cstdint>

namespace audio {

struct MPEGAudioHeader {
    int version = 0;      // 1 MPEG-1, 2 MPEG-2, 3 MPEG-2.5
    int layer = 0;        // 1, 2 or 3
    int channels = 0;     // 1 for single channel, else 2
    int rate = 0;         // Hz
    int bitrate = 0;      // kbit/s
    int frame_bytes = 0;  // the whole frame, header and padding included
    int samples = 0;      // per channel
};

// True when h (the four header bytes, big-endian) has all sync bits, a layer, a
// bit-rate index other than free format (0) and 15, and a sampling index below 3.
bool is_valid_mpeg_audio_header(uint32_t h);

// Derives the header at bytes[0..3]; false (out unchanged) when it is not valid.
[[nodiscard]] bool parse_mpeg_audio_header(const uint8_t* bytes, MPEGAudioHeader& out);

}  // namespace audio

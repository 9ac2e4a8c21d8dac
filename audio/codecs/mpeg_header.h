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

// Where a Layer III frame keeps its main data (the bit reservoir): its own bytes
// after the header, CRC and side information (the space), and where its granules
// start, main_data_begin bytes before that space in the frames before it.
struct Layer3MainData {
    int space_at = 0;     // offset of the space in the frame
    int begin = 0;        // main_data_begin
    int bits = 0;         // part2_3_length of all granules and channels
};

// Reads the side information of the frame at bytes[0..size) with header h;
// false (out unchanged) when h is no Layer III header or size cannot hold its
// header and side information.
[[nodiscard]] bool parse_layer3_main_data(const uint8_t* bytes, int size, const MPEGAudioHeader& h,
                                          Layer3MainData& out);

// The CRC-16 (polynomial 0x8005, from 0xFFFF) that a protected frame keeps after
// its header: over header bytes 2 and 3 and the side information.
uint16_t mpeg_audio_crc(const uint8_t* frame, int side_info_bytes);

}  // namespace audio

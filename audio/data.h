// The audio data values that flow between stages: each views its bytes through a
// SharedBuffer, so copying a value shares them. A value of size 0, whatever its
// other fields, means that nothing (more) is available and ends a stream.
#pragma once

#include "audio/pcm_format.h"
#include "audio/shared_buffer.h"

namespace audio {

// Interleaved PCM frames, channel 0 first; 8-bit samples unsigned around 128,
// 16-bit samples signed little-endian.
struct PCMData {
    SharedBuffer data;
    PCMFormat format;

    PCMData() = default;
    PCMData(const SharedBuffer& data, const PCMFormat& format) : data(data), format(format) {}

    // Whole frames in the buffer (a partial frame is not counted); 0 when empty or
    // when the format has no channels or bits.
    int get_frames() const {
        const int frame = format.bytes_per_frame();
        return frame > 0 ? data.size() / frame : 0;
    }
};

// A whole number of Microsoft ADPCM blocks of block_align bytes; format.bits is 4.
struct ADPCMData {
    SharedBuffer data;
    PCMFormat format;
    int block_align = 0;
    // Sample frames of a last block padded with silence; 0: every block is whole.
    int frames = 0;

    ADPCMData() = default;
    ADPCMData(const SharedBuffer& data, const PCMFormat& format, int block_align)
        : data(data), format(format), block_align(block_align) {}
};

// A whole number of 65-byte GSM 06.10 blocks (320 samples each, 8000 Hz mono).
struct GSMData {
    SharedBuffer data;
    // Samples of a last block padded with silence; 0: every block is whole.
    int frames = 0;

    GSMData() = default;
    explicit GSMData(const SharedBuffer& data) : data(data) {}
};

// One MPEG audio frame from its header on; frame_bytes is the frame's real
// length, which the buffer may exceed.
struct MP3Data {
    SharedBuffer data;
    int frame_bytes = 0;

    MP3Data() = default;
    MP3Data(const SharedBuffer& data, int frame_bytes) : data(data), frame_bytes(frame_bytes) {}
};

}  // namespace audio

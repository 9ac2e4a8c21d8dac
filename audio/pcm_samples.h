// Reading and writing single PCM samples, centred on 0 whatever their width:
// 8-bit samples are unsigned around 128, 16-bit ones signed little-endian.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "audio/data.h"
#include "base/byte_order.h"
#include "base/int_range.h"

namespace audio {

// True for the sample widths the PCM stages compute on (8 and 16 bits).
inline bool is_sample_width(int bits) {
    return bits == 8 || bits == 16;
}

// The sample at p, centred on 0: -128..127 for 8 bits, -32768..32767 for 16.
inline int read_sample(const uint8_t* p, int bits) {
    if (bits == 8) return int(p[0]) - 128;
    return int16_t(liba::load_le16(p));
}

// Stores a centred value already inside the width's range.
inline void write_sample(uint8_t* p, int bits, int value) {
    if (bits == 8) {
        p[0] = uint8_t(value + 128);
    } else {
        p[0] = uint8_t(value & 0xFF);
        p[1] = uint8_t((value >> 8) & 0xFF);
    }
}

// The greatest sample of one channel over frames [first, first + count), at least
// 0: negative excursions do not count. The format must have a sample width.
inline int positive_peak(const PCMData& block, int channel, int first, int count) {
    const int bytes = block.format.bits / 8;
    const int frame = block.format.bytes_per_frame();
    const uint8_t* p = block.data.data() + first * frame + channel * bytes;
    int peak = 0;
    for (int i = 0; i < count; ++i, p += frame) {
        const int s = read_sample(p, block.format.bits);
        if (s > peak) peak = s;
    }
    return peak;
}

// Wild parameters and 64-bit counts brought into the int range (base/int_range.h).
using liba::saturate_to_int;
using liba::truncate_to_int;

}  // namespace audio

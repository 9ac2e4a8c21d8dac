// Hand-made RIFF/WAVE files for the header and reader tests: chunks are
// written as given, so a test can make any field or size lie.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/byte_order.h"

namespace wavtest {

using Bytes = std::vector<uint8_t>;

// Fields wider than their slot are cut to it, as a lying header needs.
inline void put16(Bytes& b, uint32_t v) {
    liba::append_le16(b, uint16_t(v));
}
inline void put32(Bytes& b, uint32_t v) {
    liba::append_le32(b, v);
}

struct Chunk {
    std::string id;
    Bytes body;
    int64_t claimed = -1;  // the size field when it lies; -1: the body's size
};

// "RIFF" size "WAVE" and the chunks, each padded to even length as RIFF asks.
inline Bytes riff(const std::vector<Chunk>& chunks) {
    Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const auto& c : chunks) {
        b.insert(b.end(), c.id.begin(), c.id.end());
        put32(b, c.claimed >= 0 ? uint32_t(c.claimed) : uint32_t(c.body.size()));
        b.insert(b.end(), c.body.begin(), c.body.end());
        if (c.body.size() % 2) b.push_back(0);
    }
    uint32_t size = uint32_t(b.size() - 8);
    for (int i = 0; i < 4; ++i)
        b[4 + i] = uint8_t(size >> (8 * i));
    return b;
}

// The chunks of a RIFF file in order, bodies without their pad bytes; a last
// chunk cut off by the end of the file keeps what is there.
inline std::vector<Chunk> chunks_of(const Bytes& file) {
    std::vector<Chunk> out;
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint32_t n = liba::load_le32(file.data() + at + 4);
        const size_t end = std::min<size_t>(file.size(), at + 8 + size_t(n));
        out.push_back({std::string(file.begin() + long(at), file.begin() + long(at) + 4),
                       Bytes(file.begin() + long(at) + 8, file.begin() + long(end))});
        at = end + (n & 1);
    }
    return out;
}

inline Chunk fmt(int tag, int channels, int rate, int align, int bits, Bytes extra = {}) {
    Bytes b;
    put16(b, tag);
    put16(b, channels);
    put32(b, rate);
    put32(b, rate * align);
    put16(b, align);
    put16(b, bits);
    b.insert(b.end(), extra.begin(), extra.end());
    return {"fmt ", b};
}

inline Chunk adpcm_fmt(int channels, int align, int bits = 4, int pairs = 7) {
    Bytes extra;
    put16(extra, 4 + 4 * pairs);
    put16(extra, (align - 7 * channels) * 2 / channels + 2);
    put16(extra, pairs);
    const int coefs[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
    for (int i = 0; i < pairs; ++i) {
        put16(extra, uint32_t(coefs[i % 7][0]) & 0xFFFF);
        put16(extra, uint32_t(coefs[i % 7][1]) & 0xFFFF);
    }
    return fmt(2, channels, 8000, align, bits, extra);
}

inline Chunk gsm_fmt(int channels, int rate, int align) {
    Bytes extra;
    put16(extra, 2);
    put16(extra, 320);
    return fmt(49, channels, rate, align, 0, extra);
}

inline Chunk fact(uint32_t samples) {
    Bytes b;
    put32(b, samples);
    return {"fact", b};
}

inline Chunk data(int n, int64_t claimed = -1, uint8_t fill = 0x11) {
    return {"data", Bytes(size_t(n), fill), claimed};
}
inline Chunk list(int n, int64_t claimed = -1) {
    return {"LIST", Bytes(size_t(n), 'x'), claimed};
}

}  // namespace wavtest

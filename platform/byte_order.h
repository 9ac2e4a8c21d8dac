// Little-endian numbers as files and images store them (RIFF, BMP, zip, skin
// images): one set of helpers for every reader and writer of such bytes, so
// none of them spells out the shifts again. Any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// The number at p; the caller has checked that the bytes are there.
constexpr uint16_t load_le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
constexpr uint32_t load_le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Writes the number at p.
constexpr void store_le16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
constexpr void store_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Appends the number to out.
inline void append_le16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
inline void append_le32(std::vector<uint8_t>& out, uint32_t v) {
    append_le16(out, uint16_t(v));
    append_le16(out, uint16_t(v >> 16));
}

}  // namespace platform

// Builds BMP files of any layout in memory, for tests of the BMP decoder and of the
// pictures that load them.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace test {

struct BmpSpec {
    int32_t width = 1;
    int32_t height = 1;  // negative: rows stored top-down
    uint16_t bits = 24;
    uint32_t compression = 0;       // 3: BITFIELDS with `masks`
    uint32_t header_size = 40;      // 40, 52, 56, 108 or 124
    std::vector<uint32_t> palette;  // 0xRRGGBB entries (1/4/8 bits)
    uint32_t masks[3] = {0, 0, 0};  // red, green, blue
    // The value of a pixel, y counted from the top: a palette index (1/4/8 bits), the raw
    // 16- or 32-bit word, or 0xRRGGBB (24 bits).
    std::function<uint32_t(int32_t x, int32_t y)> pixel = [](int32_t, int32_t) { return 0u; };
};

inline void put_u16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
}
inline void put_u32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v[at + i] = uint8_t(x >> (8 * i));
}

inline std::vector<uint8_t> make_bmp(const BmpSpec& s) {
    int32_t rows = s.height < 0 ? -s.height : s.height;
    size_t stride = (size_t(s.bits) * size_t(s.width) + 31) / 32 * 4;
    bool extra_masks = s.compression == 3 && s.header_size == 40;
    size_t offset = 14 + s.header_size + (extra_masks ? 12 : 0) + s.palette.size() * 4;
    std::vector<uint8_t> v(offset + stride * size_t(rows));
    v[0] = 'B';
    v[1] = 'M';
    put_u32(v, 2, uint32_t(v.size()));
    put_u32(v, 10, uint32_t(offset));
    put_u32(v, 14, s.header_size);
    put_u32(v, 18, uint32_t(s.width));
    put_u32(v, 22, uint32_t(s.height));
    put_u16(v, 26, 1);
    put_u16(v, 28, s.bits);
    put_u32(v, 30, s.compression);
    put_u32(v, 34, uint32_t(stride * size_t(rows)));
    put_u32(v, 46, uint32_t(s.palette.size()));
    size_t at = 14 + 40;
    if (s.compression == 3) {
        size_t m = s.header_size == 40 ? at : 14 + 40;
        for (int i = 0; i < 3; ++i)
            put_u32(v, m + 4 * i, s.masks[i]);
    }
    at = 14 + s.header_size + (extra_masks ? 12 : 0);
    for (uint32_t c : s.palette) {
        put_u32(v, at, c);
        at += 4;
    }
    for (int32_t y = 0; y < rows; ++y) {
        int32_t file_row = s.height < 0 ? y : rows - 1 - y;
        uint8_t* row = v.data() + offset + size_t(file_row) * stride;
        for (int32_t x = 0; x < s.width; ++x) {
            uint32_t p = s.pixel(x, y);
            switch (s.bits) {
                case 1:
                    row[x / 8] |= uint8_t((p & 1) << (7 - x % 8));
                    break;
                case 4:
                    row[x / 2] |= uint8_t(x % 2 ? p & 15 : (p & 15) << 4);
                    break;
                case 8:
                    row[x] = uint8_t(p);
                    break;
                case 16:
                    row[2 * x] = uint8_t(p);
                    row[2 * x + 1] = uint8_t(p >> 8);
                    break;
                case 24:
                    row[3 * x] = uint8_t(p);
                    row[3 * x + 1] = uint8_t(p >> 8);
                    row[3 * x + 2] = uint8_t(p >> 16);
                    break;
                case 32:
                    for (int i = 0; i < 4; ++i)
                        row[4 * x + i] = uint8_t(p >> (8 * i));
                    break;
            }
        }
    }
    return v;
}

}  // namespace test

// A 32-bit top-down bitmap selected into a memory context, for tests that draw and
// then look at pixels (as XRGB words) and at the box of what was drawn.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/gdi.h"

namespace test {

struct DrawTarget {
    platform::BitmapPtr bitmap;
    platform::DcPtr dc;
    uint32_t* words = nullptr;
    int32_t width = 0, height = 0;

    DrawTarget(int32_t w, int32_t h, uint32_t fill = 0) : width(w), height(h) {
        platform::BitmapInfo info;
        info.width = w;
        info.height = -h;
        info.bit_count = 32;
        uint8_t* bits = nullptr;
        bitmap = platform::create_dib_section(nullptr, info, &bits);
        words = reinterpret_cast<uint32_t*>(bits);
        dc = platform::create_compatible_dc(nullptr);
        platform::select_bitmap(dc.get(), bitmap.get());
        std::fill(words, words + w * h, fill);
    }
    uint32_t& at(int32_t x, int32_t y) { return words[y * width + x]; }

    // The smallest rectangle holding every pixel that is not `background`; empty
    // (all zero) when there is none.
    platform::Rect ink(uint32_t background = 0) const {
        platform::Rect r{width, height, 0, 0};
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                if (words[y * width + x] != background)
                    r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1),
                         std::max(r.bottom, y + 1)};
        return r.is_empty() ? platform::Rect{} : r;
    }
};

}  // namespace test

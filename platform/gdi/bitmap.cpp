// Bitmaps and DIB sections: their descriptions, checks and pixel conversions.
#include <bit>
#include <cstring>

#include "platform/gdi/surface.h"

namespace platform {

namespace {

// A DIB section larger than this many bytes is refused whatever its sides.
constexpr uint64_t max_bitmap_bytes = uint64_t(256) << 20;

// Shifting the mask down to bit 0 leaves a run of ones only if its bits are contiguous, and adding
// 1 to such a run gives a single bit: 0x07E0 >> 5 = 0x3F, plus 1 is 0x40; 0x0500 >> 8 = 0x5, plus
// 1 is 6, refused. Zero is refused first, because countr_zero(0) is 32 and a shift by 32 is
// undefined.
bool is_contiguous(uint32_t mask) {
    return mask != 0 && std::has_single_bit((mask >> std::countr_zero(mask)) + 1);
}

// Red, green and blue are checked in turn; `seen` collects the masks already accepted, so a mask
// that shares a bit with any earlier one is refused.
std::string check_masks(const BitmapInfo& info) {
    const uint32_t masks[] = {info.red_mask, info.green_mask, info.blue_mask};
    uint32_t seen = 0;
    for (uint32_t m : masks) {
        if (!is_contiguous(m)) return "channel mask is empty or not contiguous";
        if (std::popcount(m) > 8) return "channel mask wider than 8 bits";
        if (seen & m) return "channel masks overlap";
        if (info.bit_count == 16 && m > 0xFFFF) return "channel mask outside the 16-bit pixel";
        seen |= m;
    }
    return {};
}

}  // namespace

// Bits per row rounded up to whole 32-bit words, then turned into bytes: width 3 at 24 bpp is 72
// bits, (72 + 31) / 32 = 3 words, 12 bytes; width 1 at 1 bpp is 4 bytes. The product is taken in
// 64 bits so that width × bit count cannot overflow.
int32_t dib_stride(int32_t width, int32_t bit_count) {
    return int32_t((int64_t(bit_count) * width + 31) / 32 * 4);
}

// Returns the first failing reason. A colour table may be shorter than 1 << bit_count; the missing
// entries read as black.
std::string check_bitmap_info(const BitmapInfo& info) {
    if (info.width <= 0 || info.width > max_bitmap_side) return "width out of range";
    if (info.height == 0 || info.height < -max_bitmap_side || info.height > max_bitmap_side)
        return "height out of range";
    if (info.planes != 1) return "planes must be 1";
    switch (info.bit_count) {
        case 1:
        case 4:
        case 8:
            if (info.colours.size() > (size_t(1) << info.bit_count)) return "colour table too long";
            break;
        case 16:
        case 24:
        case 32:
            break;
        default:
            return "unsupported bit count";
    }
    if (info.compression == Compression::Bitfields) {
        if (info.bit_count != 16 && info.bit_count != 32) return "channel masks need 16 or 32 bits";
        std::string why = check_masks(info);
        if (!why.empty()) return why;
    } else if (info.compression != Compression::Rgb) {
        return "compressed bitmaps are not supported";
    }
    // Even with both sides in range, the byte total is bounded: 16384 × 16384 at 32 bpp is 1 GiB,
    // over the 256 MiB limit.
    uint64_t rows = uint64_t(info.height < 0 ? -int64_t(info.height) : info.height);
    if (uint64_t(dib_stride(info.width, info.bit_count)) * rows > max_bitmap_bytes) return "bitmap too large";
    return {};
}

Bitmap::Bitmap(const BitmapInfo& info) : Bitmap(info, {}) {}

// `words_` is resized to stride / 4 × height words, so a vector handed in is padded with zeros or
// cut to fit the description. Without Bitfields, 16-bit pixels get 5-5-5 masks and 32-bit pixels
// 8-8-8; `xrgb_` marks 32-bit pixels that already are XRGB, which read_xrgb copies without
// per-channel work.
Bitmap::Bitmap(const BitmapInfo& info, std::vector<uint32_t> words) : info_(info), words_(std::move(words)) {
    width_ = info.width;
    top_down_ = info.height < 0;
    height_ = top_down_ ? -info.height : info.height;
    stride_ = dib_stride(width_, info.bit_count);
    words_.resize(size_t(stride_) / 4 * size_t(height_));
    uint32_t r = 0x7C00, g = 0x03E0, b = 0x001F;
    if (info.bit_count == 32) r = 0xFF0000, g = 0xFF00, b = 0xFF;
    if (info.compression == Compression::Bitfields)
        r = info.red_mask, g = info.green_mask, b = info.blue_mask;
    // The shift is the mask's lowest set bit, and `max` is the mask moved down to bit 0: 0x7C00
    // gives shift 10 and max 0x1F. A zero mask gives max 0, which expand reads as 0.
    auto channel = [](uint32_t mask) {
        Channel c;
        c.mask = mask;
        c.shift = mask ? std::countr_zero(mask) : 0;
        c.max = mask >> c.shift;
        return c;
    };
    red_ = channel(r);
    green_ = channel(g);
    blue_ = channel(b);
    xrgb_ = info.bit_count == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF;
}

Bitmap::~Bitmap() {
    // A bitmap destroyed while selected leaves its context with the stock bitmap,
    // so the context never draws on freed memory.
    if (selected_in) {
        selected_in->selected = selected_in->stock.get();
        // The stock bitmap is marked as selected in that context again, so that a later
        // select_bitmap clears its mark when it replaces it.
        if (selected_in->stock) selected_in->stock->selected_in = selected_in;
    }
}

// A channel of n bits widens to 8 by repeating its bits (5 bits abcde become
// abcdeabc), so that 0 and the channel's maximum map to 0 and 255.
uint8_t Bitmap::expand(const Channel& c, uint32_t pixel) const {
    // Example with 5 bits and v = 22 (10110): pos 3 gives 176, pos -2 adds 22 >> 2 = 5, result
    // 181; v = 31 gives 248 | 7 = 255. `n` counts the channel's bits, because max is a run of
    // ones.
    if (c.max == 0) return 0;
    uint32_t v = (pixel & c.mask) >> c.shift;
    int n = std::popcount(c.max);
    uint32_t r = 0;
    for (int pos = 8 - n;; pos -= n) {
        r |= pos >= 0 ? v << pos : v >> -pos;
        if (pos <= 0) break;
    }
    return uint8_t(r);
}

// An index past the end of the colour table reads black.
uint32_t Bitmap::palette_xrgb(uint32_t index) const {
    if (index >= info_.colours.size()) return 0;
    const RgbQuad& q = info_.colours[index];
    return uint32_t(q.red) << 16 | uint32_t(q.green) << 8 | q.blue;
}

// Converts n pixels from column x of row y to XRGB, with no bounds checks: x + n must stay within
// the width. At 1 bpp column 0 is the top bit of its byte (column 10 is bit 5 of byte 1); at 4 bpp
// the high nibble comes first; 16-bit pixels are little-endian; 24-bit pixels are stored blue,
// green, red.
void Bitmap::read_xrgb(int32_t y, int32_t x, int32_t n, uint32_t* out) const {
    const uint8_t* p = row(y);
    switch (info_.bit_count) {
        case 1:
            for (int32_t i = 0; i < n; ++i) {
                int32_t c = x + i;
                out[i] = palette_xrgb(p[c >> 3] >> (7 - (c & 7)) & 1);
            }
            break;
        case 4:
            for (int32_t i = 0; i < n; ++i) {
                int32_t c = x + i;
                out[i] = palette_xrgb(c & 1 ? p[c >> 1] & 0x0F : p[c >> 1] >> 4);
            }
            break;
        case 8:
            for (int32_t i = 0; i < n; ++i)
                out[i] = palette_xrgb(p[x + i]);
            break;
        case 16:
            for (int32_t i = 0; i < n; ++i) {
                const uint8_t* q = p + size_t(x + i) * 2;
                uint32_t v = uint32_t(q[0]) | uint32_t(q[1]) << 8;
                out[i] =
                    uint32_t(expand(red_, v)) << 16 | uint32_t(expand(green_, v)) << 8 | expand(blue_, v);
            }
            break;
        case 24:
            for (int32_t i = 0; i < n; ++i) {
                const uint8_t* q = p + size_t(x + i) * 3;
                out[i] = uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
            }
            break;
        case 32: {
            const uint32_t* q = reinterpret_cast<const uint32_t*>(p) + x;
            if (xrgb_) {
                for (int32_t i = 0; i < n; ++i)
                    out[i] = q[i] & 0x00FFFFFF;
            } else {
                for (int32_t i = 0; i < n; ++i)
                    out[i] = uint32_t(expand(red_, q[i])) << 16 | uint32_t(expand(green_, q[i])) << 8 |
                             expand(blue_, q[i]);
            }
            break;
        }
    }
}

// Writes n XRGB pixels at depth 16 as little-endian 5-6-5, at 24 as blue, green, red, and at any
// other depth as the four bytes of the word. Rounding example: red 128 gives (3968 + 127) / 255 =
// 16, and red 255 gives 31.
void pack_row(const uint32_t* xrgb, int32_t n, int32_t depth, uint8_t* out) {
    for (int32_t i = 0; i < n; ++i) {
        uint32_t p = xrgb[i];
        uint8_t r = uint8_t(p >> 16), g = uint8_t(p >> 8), b = uint8_t(p);
        switch (depth) {
            case 16: {
                // Rounded to the nearest 5- and 6-bit levels.
                uint32_t v = (uint32_t(r) * 31 + 127) / 255 << 11 | (uint32_t(g) * 63 + 127) / 255 << 5 |
                             (uint32_t(b) * 31 + 127) / 255;
                out[2 * i] = uint8_t(v);
                out[2 * i + 1] = uint8_t(v >> 8);
                break;
            }
            case 24:
                out[3 * i] = b;
                out[3 * i + 1] = g;
                out[3 * i + 2] = r;
                break;
            default:
                std::memcpy(out + 4 * i, &p, 4);
                break;
        }
    }
}

void BitmapDeleter::operator()(Bitmap* bitmap) const {
    delete bitmap;
}

// The negative height makes the rows top-down. A negative `height` would turn into a positive,
// bottom-up height that passes the check, so it is refused explicitly.
BitmapPtr create_compatible_bitmap(Dc*, int32_t width, int32_t height) {
    BitmapInfo info;
    info.width = width;
    info.height = -height;
    info.bit_count = 32;
    if (height <= 0 || !check_bitmap_info(info).empty()) return nullptr;
    return BitmapPtr(new Bitmap(info));
}

BitmapPtr create_dib_section(Dc*, const BitmapInfo& info, uint8_t** bits) {
    // Cleared first, so that a refused description leaves `*bits` null.
    if (bits) *bits = nullptr;
    if (!check_bitmap_info(info).empty()) return nullptr;
    BitmapPtr bitmap(new Bitmap(info));
    if (bits) *bits = bitmap->bits();
    return bitmap;
}

bool get_object(const Bitmap* bitmap, BitmapDesc* desc) {
    if (!bitmap || !desc) return false;
    desc->width = bitmap->width();
    desc->height = bitmap->height();
    desc->width_bytes = bitmap->stride();
    desc->planes = 1;
    desc->bits_pixel = bitmap->bit_count();
    desc->bits = const_cast<Bitmap*>(bitmap)->bits();
    return true;
}

}  // namespace platform

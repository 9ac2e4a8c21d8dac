// Inside the drawing area: what a bitmap and a device context hold, and the pixel
// conversions every drawing call shares. Only platform/gdi/*.cpp include this.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/gdi.h"

namespace platform {

class Font;

class Bitmap {
  public:
    // A bitmap of a valid description (check_bitmap_info); pixels zeroed.
    explicit Bitmap(const BitmapInfo& info);
    // Adopts pixel words laid out as `info` says.
    Bitmap(const BitmapInfo& info, std::vector<uint32_t> words);
    ~Bitmap();

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    bool is_top_down() const { return top_down_; }
    int32_t stride() const { return stride_; }
    uint16_t bit_count() const { return info_.bit_count; }
    const BitmapInfo& info() const { return info_; }
    uint8_t* bits() { return reinterpret_cast<uint8_t*>(words_.data()); }
    const uint8_t* bits() const { return reinterpret_cast<const uint8_t*>(words_.data()); }

    // Row y counted from the top of the picture, whatever the storage order.
    uint8_t* row(int32_t y) { return bits() + size_t(top_down_ ? y : height_ - 1 - y) * size_t(stride_); }
    const uint8_t* row(int32_t y) const {
        return bits() + size_t(top_down_ ? y : height_ - 1 - y) * size_t(stride_);
    }
    // True when pixels are 32-bit words with blue, green and red in the low three
    // bytes: the only layout that is drawn on.
    bool is_xrgb() const { return xrgb_; }
    uint32_t* xrgb_row(int32_t y) { return reinterpret_cast<uint32_t*>(row(y)); }

    // Converts n pixels of row y from column x on to XRGB words (top byte 0).
    void read_xrgb(int32_t y, int32_t x, int32_t n, uint32_t* out) const;

    Dc* selected_in = nullptr;  // the memory context it is selected into

  private:
    struct Channel {
        uint32_t mask = 0;
        int shift = 0;
        uint32_t max = 0;  // mask >> shift
    };
    uint8_t expand(const Channel& c, uint32_t pixel) const;
    uint32_t palette_xrgb(uint32_t index) const;

    BitmapInfo info_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool top_down_ = false;
    int32_t stride_ = 0;
    bool xrgb_ = false;
    Channel red_, green_, blue_;
    std::vector<uint32_t> words_;
};

class Dc {
  public:
    enum class Kind { Memory, Screen, Surface };
    explicit Dc(Kind kind) : kind(kind) {}
    ~Dc();

    // The target of drawing, or null.
    Bitmap* surface() const;
    // Where drawing may land, in target coordinates (surface ∩ limit ∩ clip).
    Rect drawable() const;

    Kind kind;
    Bitmap* selected = nullptr;  // memory contexts: the selected bitmap
    BitmapPtr stock;             // memory contexts: the 1 × 1 bitmap they start with
    Bitmap* target = nullptr;    // surface contexts
    Point origin;                // added to every coordinate
    std::optional<Rect> limit;   // target coordinates
    std::optional<Rect> clip;    // target coordinates
    Colour text_colour = rgb(0, 0, 0);
    BkMode bk_mode = BkMode::Opaque;
    Pen pen;
    Font* font = nullptr;  // selected font (not owned); null: the stock font
};

// Colour value <-> XRGB word.
inline uint32_t colour_to_xrgb(Colour c) {
    return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}
inline Colour xrgb_to_colour(uint32_t p) {
    return (p >> 16 & 0xFF) | (p & 0xFF00) | (p & 0xFF) << 16;
}

// Packs an XRGB row into the pixels of a 16 (5-6-5), 24 or 32-bit row.
void pack_row(const uint32_t* xrgb, int32_t n, int32_t depth, uint8_t* out);

}  // namespace platform

// Inside picture drawing: the blits of one drawing pass, the nine-slice layout, row
// tables over 32-bit pixels and the DIB surfaces that alpha pictures are composed in.
// Used by skinner/picture_render.cpp and its tests. Interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "base/nocopy.h"
#include "platform/gdi.h"
#include "skinner/point.h"

namespace skinner {

class Canvas;
class Picture;
class PixelRows;

// One drawing pass: where to, from which bitmap, through which mask.
struct BlitContext {
    platform::Dc* destination = nullptr;
    platform::Dc* source = nullptr;
    platform::Dc* mask = nullptr;  // none: one blit with `rop`
    platform::RasterOp rop = platform::RasterOp::SrcCopy;
    // The alpha picture's colour pass: a single-pixel centre is written straight into
    // these rows, with the grey level of `direct_alpha`'s pixel as its alpha byte.
    PixelRows* direct = nullptr;
    platform::Dc* direct_alpha = nullptr;

    // With a mask: the mask with SRCAND, then the source with SRCPAINT; else one blit
    // with `rop`.
    void blit(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) const;
    void stretch_blit(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t sw,
                      int32_t sh) const;
    // Source-sized tiles from (x, y) on; the last column and row are cut to fit.
    void tile(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t sw,
              int32_t sh) const;
    // Fills the rectangle with the colour of one source pixel, unless the mask marks
    // that pixel transparent.
    void fill_from_pixel(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) const;
};

// Shrinks two borders that do not fit in `extent`: the overlap is taken half from
// each, the larger half from the second; a border left negative becomes 0 and the
// other takes the whole extent.
void fit_borders(int32_t& first, int32_t& second, int32_t extent);

// Draws the handle's region (nine-slice: corners copied, edges and centre stretched or
// tiled) into top_left .. bottom_right.
void draw_nine_slice(const BlitContext& context, Point top_left, Point bottom_right, const Picture& picture);

// Row pointers over a block of 32-bit pixels (a negative stride: rows stored bottom-up).
class PixelRows : private liba::Nocopy {
  public:
    PixelRows() = default;
    ~PixelRows();

    // Sets the block and rebuilds the row pointers; the array grows only when needed.
    void assign(uint32_t* base, int32_t width, int32_t height, int32_t stride);

    uint32_t* operator[](int32_t y) const;
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

  private:
    uint32_t* base_ = nullptr;
    uint32_t** rows_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t stride_ = 0;
    int32_t capacity_ = 0;
};

// A top-down 32-bit DIB section (blue in bits 0-7, ..., alpha in 24-31).
class DibSurface : private liba::Nocopy {
  public:
    // capture: a copy of the canvas area at position, every alpha byte 255.
    DibSurface(Canvas& canvas, Point position, Point size);
    // render_picture: the picture drawn at (0,0)-(size) with its alpha in the top byte
    // (255 for a picture without an alpha map).
    DibSurface(const Picture& picture, Point size);
    ~DibSurface();

    // False when the section could not be made (then nothing else does anything).
    bool is_ok() const { return section_ != nullptr; }
    // Copies the whole surface to the canvas at position (SRCCOPY).
    void blit_to(Canvas& canvas, Point position) const;

    PixelRows rows;
    Point size;

  private:
    bool make(Point size);

    platform::BitmapPtr section_;
};

// Blends every foreground pixel over the background pixel at the same place by the
// foreground's alpha byte a: each channel becomes g + (f − g) × a / 256, two channels
// per multiplication. The surfaces have the same size.
void blend_alpha(const PixelRows& background, const PixelRows& foreground);

}  // namespace skinner

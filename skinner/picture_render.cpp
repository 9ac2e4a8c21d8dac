// Drawing pictures: nine-slice layout over blits with an optional AND/OR mask, and
// alpha pictures composed in 32-bit surfaces and blended with what is under them.
#include "skinner/picture_render.h"

#include <algorithm>
#include <cassert>

#include "base/int_range.h"
#include "skinner/canvas.h"
#include "skinner/picture.h"

namespace skinner {

namespace {

using platform::RasterOp;

platform::Rect rect_of(int32_t x, int32_t y, int32_t w, int32_t h) {
    // The right and bottom edges are summed in 64 bits and saturated, so x 2,000,000,000 with w
    // 500,000,000 gives INT32_MAX rather than a wrapped negative.
    return {x, y, liba::saturate_to_int(int64_t(x) + w), liba::saturate_to_int(int64_t(y) + h)};
}

// One coordinate of Picture::map_to_source: a = the point, b .. c the drawn extent,
// lo and hi the unfitted borders.
int32_t map_axis(int32_t a, int32_t b, int32_t c, int32_t source_min, int32_t centre_min, int32_t centre_max,
                 int32_t source_max, bool stretch) {
    // The drawn extent is half-open: a point at c already lies outside.
    if (a < b || a >= c) return -1;
    int64_t offset = int64_t(a) - b, extent = int64_t(c) - b;
    int64_t lo = int64_t(centre_min) - source_min, hi = int64_t(source_max) - centre_max;
    int64_t centre = int64_t(centre_max) - centre_min;
    // Offsets within the first border map straight; those within the last border map onto its
    // source pixels from centre_max; the centre is stretched or tiled between them. With b 0, c
    // 100 and 10-pixel borders around a 10-pixel centre at 10: point 5 gives 5, point 95 gives 25,
    // and point 50 gives 15 stretched or 10 tiled.
    if (offset <= lo) return int32_t(source_min + offset);
    if (offset >= extent - hi) return int32_t(centre_max + (offset - (extent - hi)));
    // Reaching here means lo < offset < extent - hi, so the divisor is positive.
    if (stretch) return int32_t(centre_min + ((offset - lo) * centre) / (extent - hi - lo));
    if (centre == 0) return 0;
    return int32_t(centre_min + (offset - lo) % centre);
}

}  // namespace

// ---- BlitContext --------------------------------------------------------------------

void BlitContext::blit(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) const {
    // With a mask, the mask is ANDed first (black clears the destination, white keeps it), then
    // the image is ORed on top, its transparent pixels being black. rop is ignored in this case.
    if (mask) {
        platform::bit_blt(destination, x, y, w, h, mask, sx, sy, RasterOp::SrcAnd);
        platform::bit_blt(destination, x, y, w, h, source, sx, sy, RasterOp::SrcPaint);
    } else {
        platform::bit_blt(destination, x, y, w, h, source, sx, sy, rop);
    }
}

void BlitContext::stretch_blit(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t sw,
                               int32_t sh) const {
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
    if (mask) {
        platform::stretch_blt(destination, x, y, w, h, mask, sx, sy, sw, sh, RasterOp::SrcAnd);
        platform::stretch_blt(destination, x, y, w, h, source, sx, sy, sw, sh, RasterOp::SrcPaint);
    } else {
        platform::stretch_blt(destination, x, y, w, h, source, sx, sy, sw, sh, rop);
    }
}

void BlitContext::tile(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t sw,
                       int32_t sh) const {
    if (w < 1 || h < 1 || sw < 1 || sh < 1) return;
    // Only the tiles that meet the drawable area are blitted, so a huge area of small
    // tiles costs what its visible part does.
    platform::Rect box;
    // Nothing is drawn when the clip box cannot be read or is empty.
    if (!platform::get_clip_box(destination, &box) || box.is_empty()) return;
    auto first = [](int64_t from, int64_t start, int32_t tile) {
        // first rounds the clip edge down to a tile start. With x 0, tile width 16, w 100 and a
        // clip from 40, columns start at 32 and run 32, 48, 64, 80, 96, each cut at w, so the last
        // is 4 wide.
        return from > start ? (from - start) / tile * tile : int64_t(0);
    };
    // Ends at the area's far edge or the clip box's, whichever comes first; a negative end runs no
    // rows.
    const int64_t rows_end = std::min<int64_t>(h, int64_t(box.bottom) - y);
    const int64_t columns_end = std::min<int64_t>(w, int64_t(box.right) - x);
    for (int64_t row = first(box.top, y, sh); row < rows_end; row += sh)
        for (int64_t column = first(box.left, x, sw); column < columns_end; column += sw)
            blit(int32_t(x + column), int32_t(y + row), int32_t(std::min<int64_t>(sw, w - column)),
                 int32_t(std::min<int64_t>(sh, h - row)), sx, sy);
}

void BlitContext::fill_from_pixel(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) const {
    // A non-black mask pixel marks the sample as transparent, so nothing is filled.
    if (mask && platform::get_pixel(mask, sx, sy) != platform::rgb(0, 0, 0)) return;
    platform::Colour colour = platform::get_pixel(source, sx, sy);
    // An unreadable sample or an empty area also draws nothing.
    if (colour == platform::invalid_colour || w <= 0 || h <= 0) return;
    if (direct) {
        // The brush would clear the alpha byte, so the colour and the alpha go in together.
        platform::Colour grey = platform::get_pixel(direct_alpha, sx, sy);
        uint32_t alpha = grey == platform::invalid_colour ? 0 : (grey & 0xFF);
        // The alpha goes to the top byte; the low and third bytes of the colour swap places while
        // the green byte stays.
        uint32_t word = alpha << 24 | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
        // The fill is clipped to the surface: the start is clamped to 0, the end to its width and
        // height.
        int64_t x1 = std::min<int64_t>(int64_t(x) + w, direct->width());
        int64_t y1 = std::min<int64_t>(int64_t(y) + h, direct->height());
        for (int64_t row = std::max(y, 0); row < y1; ++row) {
            uint32_t* p = (*direct)[int32_t(row)];
            for (int64_t column = std::max(x, 0); column < x1; ++column)
                p[column] = word;
        }
        return;
    }
    // Without a surface, the pixel's colour fills the area through a brush.
    platform::fill_rect(destination, rect_of(x, y, w, h), platform::Brush{colour});
}

// ---- nine-slice ---------------------------------------------------------------------

void fit_borders(int32_t& first, int32_t& second, int32_t extent) {
    int64_t a = first, b = second;
    // When the two borders overflow the extent, the excess comes off both, with the odd pixel off
    // the second: 10 and 7 in 12 become 8 and 4. If one goes negative, the other takes the whole
    // extent: 0 and 20 in 10 become 0 and 10.
    if (a + b > extent) {
        int64_t over = a + b - extent;
        a -= over / 2;
        b -= (over + 1) / 2;
        if (a < 0) {
            a = 0;
            b = extent;
        } else if (b < 0) {
            b = 0;
            a = extent;
        }
    }
    first = int32_t(a);
    second = int32_t(b);
}

void draw_nine_slice(const BlitContext& context, Point top_left, Point bottom_right, const Picture& picture) {
    // Skin numbers may lie anywhere in 32 bits: the layout is computed in 64 bits and
    // each blit's arguments are held inside 32 bits (the blits clip what lies beyond).
    auto n = liba::saturate_to_int;
    const int64_t x0 = top_left.x, y0 = top_left.y, x1 = bottom_right.x, y1 = bottom_right.y;
    const Point smin = picture.source_min, cmin = picture.centre_min, cmax = picture.centre_max,
                smax = picture.source_max;
    int32_t left = n(int64_t(cmin.x) - smin.x), right = n(int64_t(smax.x) - cmax.x);
    int32_t top = n(int64_t(cmin.y) - smin.y), bottom = n(int64_t(smax.y) - cmax.y);
    const int32_t width = n(x1 - x0), height = n(y1 - y0);
    // Borders shrink to fit the target, so a target narrower than its borders shows only border
    // pixels.
    fit_borders(left, right, width);
    fit_borders(top, bottom, height);

    // Corners.
    if (left > 0 && top > 0) context.blit(n(x0), n(y0), left, top, smin.x, smin.y);
    // Right and bottom corners are taken from smax minus the fitted border, so shrinking keeps the
    // outermost source pixels.
    if (right > 0 && top > 0)
        context.blit(n(x1 - right), n(y0), right, top, n(int64_t(smax.x) - right), smin.y);
    if (left > 0 && bottom > 0)
        context.blit(n(x0), n(y1 - bottom), left, bottom, smin.x, n(int64_t(smax.y) - bottom));
    if (right > 0 && bottom > 0)
        context.blit(n(x1 - right), n(y1 - bottom), right, bottom, n(int64_t(smax.x) - right),
                     n(int64_t(smax.y) - bottom));

    // Edges and centre.
    const int32_t cw = n(int64_t(width) - left - right), ch = n(int64_t(height) - top - bottom);
    const int32_t sw = n(int64_t(cmax.x) - cmin.x), sh = n(int64_t(cmax.y) - cmin.y);
    auto step = [&](int64_t x, int64_t y, int32_t w, int32_t h, int64_t sx, int64_t sy, int32_t ssw,
                    int32_t ssh) {
        if (w <= 0 || h <= 0 || ssw <= 0 || ssh <= 0) return;
        if (picture.stretch)
            context.stretch_blit(n(x), n(y), w, h, n(sx), n(sy), ssw, ssh);
        else
            context.tile(n(x), n(y), w, h, n(sx), n(sy), ssw, ssh);
    };
    // Left and right edges pair the target centre height ch with the source centre height sh; top
    // and bottom edges pair cw with sw. Each edge therefore stretches or tiles along one axis
    // only.
    step(x0, y0 + top, left, ch, smin.x, int64_t(smin.y) + top, left, sh);
    step(x1 - right, y0 + top, right, ch, int64_t(smax.x) - right, int64_t(smin.y) + top, right, sh);
    step(x0 + left, y0, cw, top, int64_t(smin.x) + left, smin.y, sw, top);
    step(x0 + left, y1 - bottom, cw, bottom, int64_t(smin.x) + left, int64_t(smax.y) - bottom, sw, bottom);
    // A one-pixel centre is filled with its colour instead of being blitted one pixel at a time.
    if (sw == 1 && sh == 1)
        context.fill_from_pixel(n(x0 + left), n(y0 + top), cw, ch, cmin.x, cmin.y);
    else
        step(x0 + left, y0 + top, cw, ch, cmin.x, cmin.y, sw, sh);
}

// ---- PixelRows ----------------------------------------------------------------------

PixelRows::~PixelRows() {
    delete[] rows_;
}

void PixelRows::assign(uint32_t* base, int32_t width, int32_t height, int32_t stride) {
    base_ = base;
    width_ = width;
    height_ = height;
    stride_ = stride;
    // The row table only grows; a later, smaller assign reuses it.
    if (capacity_ < height) {
        delete[] rows_;
        rows_ = new uint32_t*[size_t(height)];
        capacity_ = height;
    }
    // A bottom-up block (negative stride) starts its first row at the end.
    auto* first = reinterpret_cast<uint8_t*>(base);
    // With height 3 and stride -400, the rows start at base + 800, base + 400 and base.
    if (stride < 0) first -= int64_t(stride) * (height - 1);
    for (int32_t i = 0; i < height; ++i)
        rows_[i] = reinterpret_cast<uint32_t*>(first + int64_t(i) * stride);
}

uint32_t* PixelRows::operator[](int32_t y) const {
    assert(y >= 0 && y < height_);
    return rows_[y];
}

// ---- DibSurface ---------------------------------------------------------------------

bool DibSurface::make(Point s) {
    size = s;
    platform::BitmapInfo info;
    info.width = s.x;
    info.height = -s.y;
    info.bit_count = 32;
    uint8_t* bits = nullptr;
    section_ = platform::create_dib_section(nullptr, info, &bits);
    if (!section_) return false;
    // rows is given a positive stride of four bytes per pixel, so its row 0 is the first row of
    // the block.
    rows.assign(reinterpret_cast<uint32_t*>(bits), s.x, s.y, s.x * 4);
    return true;
}

DibSurface::DibSurface(Canvas& canvas, Point position, Point s) {
    if (!make(s)) return;
    HDCSelector surface(canvas.get_dc(), section_.get());
    // The canvas area under the picture becomes the blend's background.
    platform::bit_blt(surface.get_dc(), 0, 0, s.x, s.y, canvas.get_dc(), position.x, position.y,
                      RasterOp::SrcCopy);
    for (int32_t y = 0; y < s.y; ++y) {
        uint32_t* p = rows[y];
        for (int32_t x = 0; x < s.x; ++x)
            p[x] |= 0xFF000000;
    }
}

DibSurface::DibSurface(const Picture& picture, Point s) {
    if (!make(s)) return;
    PictureImpl* impl = picture.get_impl();
    // An unbound or unloaded picture leaves the surface as made, without drawing into it.
    if (!impl || !impl->bitmap) return;
    platform::DcPtr screen = platform::get_dc();
    HDCSelector surface(screen.get(), section_.get());
    HDCSelector image(screen.get(), impl->bitmap.get());
    if (impl->mask) {
        HDCSelector alpha(screen.get(), impl->mask.get());
        // The alpha map drawn with the picture's geometry; its grey level becomes alpha.
        draw_nine_slice({surface.get_dc(), alpha.get_dc(), nullptr, RasterOp::SrcCopy}, {0, 0}, s, picture);
        for (int32_t y = 0; y < s.y; ++y) {
            uint32_t* p = rows[y];
            for (int32_t x = 0; x < s.x; ++x)
                p[x] <<= 24;
        }
        // The colours ORed in under the alpha byte.
        BlitContext colours{surface.get_dc(),   image.get_dc(), nullptr,
                            RasterOp::SrcPaint, &rows,          alpha.get_dc()};
        // Given rows and the alpha DC, fill_from_pixel writes a one-pixel centre straight into the
        // words, each with its own alpha.
        draw_nine_slice(colours, {0, 0}, s, picture);
    } else {
        draw_nine_slice({surface.get_dc(), image.get_dc(), nullptr, RasterOp::SrcCopy}, {0, 0}, s, picture);
        for (int32_t y = 0; y < s.y; ++y) {
            // Without an alpha map, the picture is opaque everywhere.
            uint32_t* p = rows[y];
            for (int32_t x = 0; x < s.x; ++x)
                p[x] |= 0xFF000000;
        }
    }
}

DibSurface::~DibSurface() = default;

void DibSurface::blit_to(Canvas& canvas, Point position) const {
    if (!section_) return;
    HDCSelector surface(canvas.get_dc(), section_.get());
    platform::bit_blt(canvas.get_dc(), position.x, position.y, size.x, size.y, surface.get_dc(), 0, 0,
                      RasterOp::SrcCopy);
}

void blend_alpha(const PixelRows& background, const PixelRows& foreground) {
    // The sizes come from background, so foreground must have at least as many rows and columns.
    for (int32_t y = 0; y < background.height(); ++y) {
        uint32_t* g = background[y];
        const uint32_t* f = foreground[y];
        for (int32_t x = 0; x < background.width(); ++x) {
            uint32_t fp = f[x], gp = g[x];
            uint32_t a = fp >> 24;
            // Lane 1 holds blue and red, lane 2 green and alpha; the sum of each lane
            // stays within its 16 bits, so the wrap-around of a negative difference
            // cancels out.
            uint32_t f1 = fp & 0x00FF00FF, g1 = gp & 0x00FF00FF;
            uint32_t f2 = fp >> 8 & 0x00FF00FF, g2 = gp >> 8 & 0x00FF00FF;
            // Each lane computes g + a × (f − g) / 256. With a 128, f 200 and g 100 the channel
            // becomes (12800 + 25600) >> 8 = 150; with f 100 and g 200 the wrapped product also
            // gives 150.
            uint32_t r1 = ((a * (f1 - g1) + g1 * 256) >> 8) & 0x00FF00FF;
            uint32_t r2 = ((a * (f2 - g2) + g2 * 256) >> 8) & 0x00FF00FF;
            g[x] = r1 | r2 << 8;
        }
    }
}

// ---- Picture / PictureImpl ----------------------------------------------------------

void Picture::draw(Canvas& canvas, Point position, Point size) const {
    if (PictureImpl* impl = get_impl()) impl->draw(canvas, position, position + size, *this);
}

bool Picture::is_transparent_at(Point point, Point position, Point size) const {
    PictureImpl* impl = get_impl();
    return !impl || impl->is_transparent_at(point, position, position + size, *this);
}

Point Picture::map_to_source(Point point, Point top_left, Point bottom_right) const {
    return {map_axis(point.x, top_left.x, bottom_right.x, source_min.x, centre_min.x, centre_max.x,
                     source_max.x, stretch),
            map_axis(point.y, top_left.y, bottom_right.y, source_min.y, centre_min.y, centre_max.y,
                     source_max.y, stretch)};
}

void PictureImpl::draw(Canvas& canvas, Point top_left, Point bottom_right, const Picture& picture) const {
    Point size = bottom_right - top_left;
    // Empty or inverted rectangles, and pictures without a scaled bitmap, draw nothing.
    if (size.x <= 0 || size.y <= 0 || !bitmap) return;
    // Pictures without an alpha map are drawn straight onto the canvas, masked through BlitContext
    // when they have a 1-bit mask.
    if (!alpha) {
        HDCSelector image(canvas.get_dc(), bitmap.get());
        HDCSelector inverted_mask(canvas.get_dc(), mask.get());
        draw_nine_slice({canvas.get_dc(), image.get_dc(), inverted_mask.get_dc(), RasterOp::SrcCopy},
                        top_left, bottom_right, picture);
        return;
    }
    // For alpha pictures, the canvas area and the composed picture are read into two 32-bit
    // surfaces, blended in memory, and the result is copied back.
    DibSurface background(canvas, top_left, size);
    DibSurface foreground(picture, size);
    // If either surface could not be made, nothing is drawn.
    if (!background.is_ok() || !foreground.is_ok()) return;
    blend_alpha(background.rows, foreground.rows);
    background.blit_to(canvas, top_left);
}

bool PictureImpl::is_transparent_at(Point point, Point top_left, Point bottom_right,
                                    const Picture& picture) const {
    Point source = picture.map_to_source(point, top_left, bottom_right);
    if (source.x == -1 || source.y == -1) return true;
    if (!mask) return false;
    platform::DcPtr screen = platform::get_dc();
    HDCSelector selector(screen.get(), mask.get());
    platform::Colour pixel = platform::get_pixel(selector.get_dc(), source.x, source.y);
    // An alpha map is transparent only at alpha 0 (black); the inverted 1-bit mask is transparent
    // where it is white.
    return alpha ? pixel == platform::rgb(0, 0, 0) : pixel == platform::rgb(255, 255, 255);
}

}  // namespace skinner

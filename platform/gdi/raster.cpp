// Drawing on 32-bit surfaces: fills, lines, blits, stretch blits and pixel reads.
// Each call translates to surface coordinates, clips against the surface, the
// context's limit and its clip rectangle, and returns when nothing is left.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/gdi/surface.h"

namespace platform {

namespace {

// Coordinates are summed in 64 bits so that far-off arguments cannot overflow.
struct Box {
    int64_t left, top, right, bottom;
    bool is_empty() const { return right <= left || bottom <= top; }
};

constexpr int32_t max_side = 1 << 28;

Box box_of(const Rect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

Box meet(const Box& a, const Box& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// The surface a context draws on, when it is one that can be drawn on.
Bitmap* drawing_surface(Dc* dc) {
    Bitmap* s = dc ? dc->surface() : nullptr;
    return s && s->is_xrgb() ? s : nullptr;
}

// Where a source context may be read: its bitmap within its limit (a source's clip
// rectangle does not restrict reading).
Box readable(Dc* src) {
    Bitmap* s = src->surface();
    Rect r{0, 0, s->width(), s->height()};
    if (src->limit) r = intersect(r, *src->limit);
    return box_of(r);
}

bool is_known(RasterOp rop) {
    switch (rop) {
        case RasterOp::SrcCopy:
        case RasterOp::SrcAnd:
        case RasterOp::SrcPaint:
        case RasterOp::NotSrcCopy:
            return true;
    }
    return false;
}

// The top byte of `src` words is ignored and the result's is 0; only SRCPAINT leaves
// the destination's top byte.
void combine(RasterOp rop, const uint32_t* src, uint32_t* dst, int64_t n) {
    constexpr uint32_t rgb_bits = 0x00FFFFFF;
    switch (rop) {
        case RasterOp::SrcCopy:
            for (int64_t i = 0; i < n; ++i)
                dst[i] = src[i] & rgb_bits;
            break;
        case RasterOp::SrcAnd:
            for (int64_t i = 0; i < n; ++i)
                dst[i] &= src[i] & rgb_bits;
            break;
        case RasterOp::SrcPaint:
            for (int64_t i = 0; i < n; ++i)
                dst[i] |= src[i] & rgb_bits;
            break;
        case RasterOp::NotSrcCopy:
            for (int64_t i = 0; i < n; ++i)
                dst[i] = ~src[i] & rgb_bits;
            break;
    }
}

void put_pixel(Bitmap* s, const Box& area, int64_t x, int64_t y, uint32_t xrgb) {
    if (x >= area.left && x < area.right && y >= area.top && y < area.bottom)
        s->xrgb_row(int32_t(y))[x] = xrgb;
}

// One segment from a to b (b excluded), pixel by pixel along the major axis; the
// minor coordinate of step k is k × minor / major rounded half up, computed directly
// so that only the steps inside the area are visited.
void draw_segment(Bitmap* s, const Box& area, int64_t ax, int64_t ay, int64_t bx, int64_t by, uint32_t xrgb) {
    int64_t dx = bx - ax, dy = by - ay;
    int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    bool x_major = adx >= ady;
    int64_t major = x_major ? adx : ady, minor = x_major ? ady : adx;
    if (major == 0) return;
    // Steps whose major coordinate lies inside the area.
    int64_t start = x_major ? ax : ay, step = x_major ? sx : sy;
    int64_t lo = x_major ? area.left : area.top, hi = (x_major ? area.right : area.bottom) - 1;
    int64_t k0 = 0, k1 = major - 1;
    if (step > 0) {
        k0 = std::max(k0, lo - start);
        k1 = std::min(k1, hi - start);
    } else {
        k0 = std::max(k0, start - hi);
        k1 = std::min(k1, start - lo);
    }
    for (int64_t k = k0; k <= k1; ++k) {
        int64_t m = (2 * k * minor + major) / (2 * major);
        if (x_major)
            put_pixel(s, area, ax + k * sx, ay + m * sy, xrgb);
        else
            put_pixel(s, area, ax + m * sx, ay + k * sy, xrgb);
    }
}

// The pixels a blit reads from a block of its source, row by row. A 32-bit XRGB
// source other than the destination is read in place; any other is converted to XRGB
// first, and a blit within one bitmap reads a copy made before anything is written,
// so it sees the pixels as they were. The copy's buffer is kept between blits.
class SourceBlock {
  public:
    SourceBlock(const Bitmap* s, const Bitmap* d, const Box& b) : source_(s), left_(b.left), top_(b.top) {
        if (s->is_xrgb() && s != d) return;
        width_ = b.right - b.left;
        copy_.resize(size_t(width_ * (b.bottom - b.top)));
        for (int64_t y = b.top; y < b.bottom; ++y)
            s->read_xrgb(int32_t(y), int32_t(b.left), int32_t(width_), copy_.data() + (y - b.top) * width_);
    }

    // Source row y from the block's left column on; the top bytes are not cleared.
    const uint32_t* row(int64_t y) const {
        if (width_ == 0)
            return reinterpret_cast<const uint32_t*>(source_->row(int32_t(y))) + left_;
        return copy_.data() + (y - top_) * width_;
    }

  private:
    const Bitmap* source_;
    int64_t left_, top_;
    int64_t width_ = 0;  // 0: read in place
    static thread_local std::vector<uint32_t> copy_;
};

thread_local std::vector<uint32_t> SourceBlock::copy_;

}  // namespace

bool fill_rect(Dc* dc, const Rect& rect, const Brush& brush) {
    Bitmap* s = drawing_surface(dc);
    if (!s) return false;
    Box r = box_of(rect);
    r = meet({r.left + dc->origin.x, r.top + dc->origin.y, r.right + dc->origin.x, r.bottom + dc->origin.y},
             box_of(dc->drawable()));
    if (r.is_empty()) return true;
    uint32_t xrgb = colour_to_xrgb(brush.colour);
    for (int64_t y = r.top; y < r.bottom; ++y) {
        uint32_t* row = s->xrgb_row(int32_t(y));
        std::fill(row + r.left, row + r.right, xrgb);
    }
    return true;
}

bool polyline(Dc* dc, std::span<const Point> points) {
    Bitmap* s = drawing_surface(dc);
    if (!s || points.size() < 2) return false;
    if (dc->pen.style == PenStyle::Null) return true;
    Box area = box_of(dc->drawable());
    if (area.is_empty()) return true;
    uint32_t xrgb = colour_to_xrgb(dc->pen.colour);
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        draw_segment(s, area, int64_t(points[i].x) + dc->origin.x, int64_t(points[i].y) + dc->origin.y,
                     int64_t(points[i + 1].x) + dc->origin.x, int64_t(points[i + 1].y) + dc->origin.y, xrgb);
    }
    return true;
}

bool bit_blt(Dc* dst, int32_t x, int32_t y, int32_t w, int32_t h, Dc* src, int32_t sx, int32_t sy,
             RasterOp rop) {
    Bitmap* d = drawing_surface(dst);
    Bitmap* s = src ? src->surface() : nullptr;
    if (!d || !s || w <= 0 || h <= 0 || !is_known(rop)) return false;
    // Source offset from destination to source, in surface coordinates.
    int64_t ox = (int64_t(sx) + src->origin.x) - (int64_t(x) + dst->origin.x);
    int64_t oy = (int64_t(sy) + src->origin.y) - (int64_t(y) + dst->origin.y);
    Box r{int64_t(x) + dst->origin.x, int64_t(y) + dst->origin.y, 0, 0};
    r.right = r.left + w;
    r.bottom = r.top + h;
    r = meet(r, box_of(dst->drawable()));
    Box from = readable(src);
    r = meet(r, {from.left - ox, from.top - oy, from.right - ox, from.bottom - oy});
    if (r.is_empty()) return true;

    SourceBlock block(s, d, {r.left + ox, r.top + oy, r.right + ox, r.bottom + oy});
    for (int64_t row = r.top; row < r.bottom; ++row)
        combine(rop, block.row(row + oy), d->xrgb_row(int32_t(row)) + r.left, r.right - r.left);
    return true;
}

bool stretch_blt(Dc* dst, int32_t x, int32_t y, int32_t w, int32_t h, Dc* src, int32_t sx, int32_t sy,
                 int32_t sw, int32_t sh, RasterOp rop) {
    Bitmap* d = drawing_surface(dst);
    Bitmap* s = src ? src->surface() : nullptr;
    if (!d || !s || w <= 0 || h <= 0 || sw <= 0 || sh <= 0 || !is_known(rop)) return false;
    // Keeps the sampling products below 2^63.
    if (w > max_side || h > max_side || sw > max_side || sh > max_side) return false;
    int64_t dx = int64_t(x) + dst->origin.x, dy = int64_t(y) + dst->origin.y;
    int64_t ssx = int64_t(sx) + src->origin.x, ssy = int64_t(sy) + src->origin.y;
    Box r = meet({dx, dy, dx + w, dy + h}, box_of(dst->drawable()));
    if (r.is_empty()) return true;

    // The source column / row under the centre of each destination column / row. The
    // mapping never decreases, so the destination columns and rows whose source lies
    // in the readable source form one run on each axis; the rest is left alone.
    Box from = readable(src);
    auto map_axis = [](int64_t& first, int64_t& last, int64_t d0, int64_t n, int64_t s0, int64_t sn, int64_t lo,
                       int64_t hi, std::vector<int64_t>& map) {
        auto source_of = [&](int64_t p) { return s0 + ((2 * (p - d0) + 1) * sn) / (2 * n); };
        while (first < last && source_of(first) < lo)
            ++first;
        while (last > first && source_of(last - 1) >= hi)
            --last;
        map.clear();
        for (int64_t p = first; p < last; ++p)
            map.push_back(source_of(p));
    };
    static thread_local std::vector<int64_t> cols, rows;
    map_axis(r.left, r.right, dx, w, ssx, sw, from.left, from.right, cols);
    map_axis(r.top, r.bottom, dy, h, ssy, sh, from.top, from.bottom, rows);
    if (cols.empty() || rows.empty()) return true;

    const int64_t left = cols.front(), n = int64_t(cols.size());
    SourceBlock block(s, d, {left, rows.front(), cols.back() + 1, rows.back() + 1});
    // At 1:1 across, a destination row is a run of its source row; otherwise the row is
    // sampled into `line`, once for each run of destination rows on the same source row.
    static thread_local std::vector<uint32_t> line;
    line.resize(size_t(n));
    const bool same_width = w == sw;
    for (size_t j = 0; j < rows.size(); ++j) {
        const uint32_t* from_row = block.row(rows[j]);
        if (!same_width && (j == 0 || rows[j] != rows[j - 1])) {
            for (int64_t i = 0; i < n; ++i)
                line[size_t(i)] = from_row[cols[size_t(i)] - left];
        }
        combine(rop, same_width ? from_row : line.data(), d->xrgb_row(int32_t(r.top + int64_t(j))) + r.left, n);
    }
    return true;
}

Colour get_pixel(Dc* dc, int32_t x, int32_t y) {
    Bitmap* s = dc ? dc->surface() : nullptr;
    if (!s) return invalid_colour;
    int64_t px = int64_t(x) + dc->origin.x, py = int64_t(y) + dc->origin.y;
    Box area = box_of(dc->drawable());
    if (px < area.left || px >= area.right || py < area.top || py >= area.bottom) return invalid_colour;
    uint32_t v = 0;
    s->read_xrgb(int32_t(py), int32_t(px), 1, &v);
    return xrgb_to_colour(v);
}

}  // namespace platform

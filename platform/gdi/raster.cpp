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

// `src` words have their top byte 0; only SRCPAINT leaves the destination's top byte.
void combine(RasterOp rop, const uint32_t* src, uint32_t* dst, int64_t n) {
    switch (rop) {
        case RasterOp::SrcCopy:
            std::copy(src, src + n, dst);
            break;
        case RasterOp::SrcAnd:
            for (int64_t i = 0; i < n; ++i)
                dst[i] &= src[i];
            break;
        case RasterOp::SrcPaint:
            for (int64_t i = 0; i < n; ++i)
                dst[i] |= src[i];
            break;
        case RasterOp::NotSrcCopy:
            for (int64_t i = 0; i < n; ++i)
                dst[i] = ~src[i] & 0x00FFFFFF;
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

// Reads a block of the source (as XRGB) before anything is written, so that a blit
// within one bitmap reads the pixels as they were.
std::vector<uint32_t> read_block(const Bitmap* s, const Box& b) {
    int64_t w = b.right - b.left;
    std::vector<uint32_t> block(size_t(w * (b.bottom - b.top)));
    for (int64_t y = b.top; y < b.bottom; ++y)
        s->read_xrgb(int32_t(y), int32_t(b.left), int32_t(w), block.data() + (y - b.top) * w);
    return block;
}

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

    std::vector<uint32_t> block = read_block(s, {r.left + ox, r.top + oy, r.right + ox, r.bottom + oy});
    int64_t bw = r.right - r.left;
    for (int64_t row = r.top; row < r.bottom; ++row)
        combine(rop, block.data() + (row - r.top) * bw, d->xrgb_row(int32_t(row)) + r.left, bw);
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

    // The source column / row under the centre of each destination column / row;
    // -1 where it falls outside the readable source.
    Box from = readable(src);
    auto map_axis = [](int64_t first, int64_t last, int64_t d0, int64_t n, int64_t s0, int64_t sn, int64_t lo,
                       int64_t hi) {
        std::vector<int64_t> map;
        map.reserve(size_t(last - first));
        for (int64_t p = first; p < last; ++p) {
            int64_t v = s0 + ((2 * (p - d0) + 1) * sn) / (2 * n);
            map.push_back(v >= lo && v < hi ? v : -1);
        }
        return map;
    };
    std::vector<int64_t> cols = map_axis(r.left, r.right, dx, w, ssx, sw, from.left, from.right);
    std::vector<int64_t> rows = map_axis(r.top, r.bottom, dy, h, ssy, sh, from.top, from.bottom);

    // Read the source block that the samples cover before writing anything.
    Box need{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
    for (int64_t c : cols)
        if (c >= 0) need.left = std::min(need.left, c), need.right = std::max(need.right, c + 1);
    for (int64_t v : rows)
        if (v >= 0) need.top = std::min(need.top, v), need.bottom = std::max(need.bottom, v + 1);
    if (need.is_empty()) return true;
    std::vector<uint32_t> block = read_block(s, need);
    int64_t bw = need.right - need.left;

    std::vector<uint32_t> line(cols.size());
    for (size_t j = 0; j < rows.size(); ++j) {
        if (rows[j] < 0) continue;
        const uint32_t* from_row = block.data() + (rows[j] - need.top) * bw;
        uint32_t* out = d->xrgb_row(int32_t(r.top + int64_t(j))) + r.left;
        for (size_t i = 0; i < cols.size(); ++i) {
            if (cols[i] < 0) continue;
            uint32_t v = from_row[cols[i] - need.left];
            combine(rop, &v, out + i, 1);
        }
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

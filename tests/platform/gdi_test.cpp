/*
 * Exercises the drawing layer: raster operations, blits and stretches with clipping, clip regions,
 * lines, every DIB pixel layout, bitmap selection, screen state, BMP decoding and PNG writing.
 * Most tests build a Surface, which is a memory context over a 32-bit top-down DIB section, draw
 * into it, and compare its raw XRGB words with values worked out by hand. BMP tests go through
 * decode, which feeds a file to BmpDecoder in chunks, and through pixels_of, which blits any
 * bitmap onto a Surface. Global screen settings and the screen surface are saved and put back by
 * the test that changes them. The ffmpeg tests need the tool to be installed.
 */
#include "platform/gdi.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/utf.h"
#include "support/bmp_builder.h"
#include "support/test_support.h"

namespace {

using namespace platform;

// A memory context with a 32-bit bitmap selected; pixels are read and written as
// XRGB words through the bitmap's bits.
struct Surface {
    // Owns the DIB section; words points into its bits and is only valid while it lives.
    BitmapPtr bitmap;
    DcPtr dc;
    // Row-major XRGB words with no padding, because a 32-bit row is already a whole number of
    // words.
    uint32_t* words = nullptr;
    int32_t width = 0, height = 0;

    Surface(int32_t w, int32_t h, uint32_t fill = 0) : width(w), height(h) {
        BitmapInfo info;
        info.width = w;
        // A negative height stores the rows top-down, so at(x, y) counts y from the top row in
        // memory.
        info.height = -h;
        info.bit_count = 32;
        uint8_t* bits = nullptr;
        bitmap = create_dib_section(nullptr, info, &bits);
        words = reinterpret_cast<uint32_t*>(bits);
        dc = create_compatible_dc(nullptr);
        // select_bitmap hands back the bitmap it replaced, which is the context's stock bitmap
        // here, so a null result means the selection failed.
        EXPECT_NE(select_bitmap(dc.get(), bitmap.get()), nullptr);
        // Rows are contiguous, so one fill over w * h words covers every pixel.
        std::fill(words, words + w * h, fill);
    }
    // No bounds check: callers stay inside width × height.
    uint32_t& at(int32_t x, int32_t y) { return words[y * width + x]; }
};

TEST(Gdi, RasterOperationTruthTable) {
    struct Case {
        RasterOp rop;
        uint32_t dst, src, expected;
    };
    // Source words are read with their top byte as 0; only SRCPAINT keeps the
    // destination's top byte (the alpha that a 32-bit DIB may carry).
    const Case cases[] = {
        {RasterOp::SrcCopy, 0x00123456, 0x00ABCDEF, 0x00ABCDEF},
        {RasterOp::SrcCopy, 0x00123456, 0x7FABCDEF, 0x00ABCDEF},
        {RasterOp::SrcAnd, 0x00F0F0F0, 0x00CC33FF, 0x00C030F0},
        {RasterOp::SrcAnd, 0xFF00FF00, 0x00FFFFFF, 0x0000FF00},
        {RasterOp::SrcPaint, 0x000F0F00, 0x00F000F0, 0x00FF0FF0},
        {RasterOp::SrcPaint, 0x80000000, 0xFF123456, 0x80123456},
        {RasterOp::NotSrcCopy, 0x00123456, 0x00FF00F0, 0x0000FF0F},
        {RasterOp::NotSrcCopy, 0x00000000, 0x00000000, 0x00FFFFFF},
    };
    // Each case runs twice: a 1 × 1 blit, then the same pixel stretched to 2 × 2. The stretch must
    // apply the operation exactly as the blit does. For example, with SrcAnd, 0xFF00FF00 &
    // 0x00FFFFFF gives 0x0000FF00, because the source's top byte counts as 0.
    for (const auto& c : cases) {
        Surface dst(1, 1, c.dst), src(1, 1, c.src);
        ASSERT_TRUE(bit_blt(dst.dc.get(), 0, 0, 1, 1, src.dc.get(), 0, 0, c.rop));
        EXPECT_EQ(dst.at(0, 0), c.expected) << std::hex << uint32_t(c.rop) << " " << c.dst << " " << c.src;
        Surface dst2(2, 2, c.dst);
        ASSERT_TRUE(stretch_blt(dst2.dc.get(), 0, 0, 2, 2, src.dc.get(), 0, 0, 1, 1, c.rop));
        EXPECT_EQ(dst2.at(1, 1), c.expected);
    }
    Surface dst(1, 1), src(1, 1);
    // An operation code outside the supported set makes the blit fail rather than draw.
    EXPECT_FALSE(bit_blt(dst.dc.get(), 0, 0, 1, 1, src.dc.get(), 0, 0, RasterOp(0x00FF0062)));
}

// A 5 × 4 source with a distinct colour per pixel blitted onto an 8 × 6 destination,
// checked pixel by pixel against the rule: a destination pixel changes exactly when
// it lies inside the destination, the clip and the blitted rectangle, and its source
// pixel lies inside the source.
TEST(Gdi, BlitClipsToDestinationSourceAndClip) {
    struct Case {
        // x, y, w and h are the destination rectangle; sx and sy are the source point drawn at (x,
        // y).
        int32_t x, y, w, h, sx, sy;
        bool clip;
        Rect clip_rect;
    };
    const Case cases[] = {
        {1, 1, 5, 4, 0, 0, false, {}},    // whole source inside
        {5, 4, 5, 4, 0, 0, false, {}},    // past the destination's right and bottom
        {-2, -1, 5, 4, 0, 0, false, {}},  // past its left and top
        {0, 0, 8, 6, 2, 1, false, {}},    // asks for more than the source has
        {0, 0, 4, 4, -2, -1, false, {}},  // starts before the source
        {0, 0, 5, 4, 0, 0, true, {1, 1, 3, 6}}, {2, 1, 5, 4, 0, 0, true, {-5, -5, 4, 3}},
        {0, 0, 5, 4, 0, 0, true, {3, 3, 3, 5}},  // empty clip
    };
    // Each pixel packs its column + 1 into red, its row + 1 into green and 7 into blue. So (2, 1)
    // is 0x00030207, and no source pixel equals the destination fill 0x00ABCDEF.
    Surface src(5, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x)
            src.at(x, y) = 0x00010000u * (x + 1) + 0x100u * (y + 1) + 7;
    for (const auto& c : cases) {
        Surface dst(8, 6, 0x00ABCDEF);
        if (c.clip) {
            // The clip is set before the blit and uses the destination's own coordinates.
            ASSERT_TRUE(select_clip_rgn(dst.dc.get(), &c.clip_rect));
        }
        ASSERT_TRUE(bit_blt(dst.dc.get(), c.x, c.y, c.w, c.h, src.dc.get(), c.sx, c.sy, RasterOp::SrcCopy));
        for (int32_t y = 0; y < 6; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                // Maps a destination pixel back to its source pixel. In the case at (5, 4), pixel
                // (6, 5) reads source (1, 1).
                int32_t sx = x - c.x + c.sx, sy = y - c.y + c.sy;
                // All four limits combine: the blitted rectangle, the source bounds, the optional
                // clip, and, implicitly, the 8 × 6 destination that the loops walk.
                bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h && sx >= 0 && sx < 5 &&
                              sy >= 0 && sy < 4 && (!c.clip || c.clip_rect.contains(x, y));
                uint32_t expected = inside ? src.at(sx, sy) : 0x00ABCDEF;
                ASSERT_EQ(dst.at(x, y), expected)
                    << "case at " << c.x << "," << c.y << " pixel " << x << "," << y;
            }
        }
    }
}

TEST(Gdi, ClipIsReplacedOrNarrowed) {
    Surface s(10, 10);
    Rect first{0, 0, 4, 4}, second{2, 2, 8, 8};
    select_clip_rgn(s.dc.get(), &first);
    // Selecting a rectangle replaces the old clip; intersect_clip_rect is the only call here that
    // narrows it.
    select_clip_rgn(s.dc.get(), &second);  // replaces: may reach outside the first
    Rect box;
    ASSERT_TRUE(get_clip_box(s.dc.get(), &box));
    EXPECT_EQ(box, second);
    intersect_clip_rect(s.dc.get(), first);
    get_clip_box(s.dc.get(), &box);
    // The intersection of (2,2)-(8,8) with (0,0)-(4,4).
    EXPECT_EQ(box, (Rect{2, 2, 4, 4}));
    fill_rect(s.dc.get(), {0, 0, 10, 10}, {rgb(255, 0, 0)});
    EXPECT_EQ(s.at(3, 3), 0x00FF0000u);
    // Right edges are exclusive: column 4 lies outside the clip (2,2)-(4,4), so the fill leaves it
    // alone.
    EXPECT_EQ(s.at(4, 3), 0u);
    // get_pixel refuses points outside the clip, not only points outside the bitmap.
    EXPECT_EQ(get_pixel(s.dc.get(), 4, 3), invalid_colour);  // outside the clip
    // A null rectangle removes the clip, so column 4 becomes readable again.
    select_clip_rgn(s.dc.get(), nullptr);
    EXPECT_EQ(get_pixel(s.dc.get(), 4, 3), rgb(0, 0, 0));
    EXPECT_EQ(get_pixel(s.dc.get(), 3, 3), rgb(255, 0, 0));
    // Points just outside each edge of the 10 × 10 bitmap are refused whatever the clip.
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {10, 0}, {0, 10}})
        EXPECT_EQ(get_pixel(s.dc.get(), x, y), invalid_colour) << x << "," << y;
    // A rectangle of no width fills nothing.
    fill_rect(s.dc.get(), {5, 5, 5, 9}, {rgb(0, 255, 0)});
    EXPECT_EQ(s.at(5, 5), 0u);
}

TEST(Gdi, BlitWithinOneBitmapReadsThePixelsAsTheyWere) {
    Surface s(6, 1);
    for (int32_t x = 0; x < 6; ++x)
        s.at(x, 0) = uint32_t(x + 1);
    // Source and destination overlap, one pixel apart. The result 1,1,2,3,4,5 shows that every
    // pixel was read before any was written; a front-to-back copy would have spread the 1 along
    // the row.
    ASSERT_TRUE(bit_blt(s.dc.get(), 1, 0, 5, 1, s.dc.get(), 0, 0, RasterOp::SrcCopy));
    EXPECT_EQ(std::vector<uint32_t>(s.words, s.words + 6), (std::vector<uint32_t>{1, 1, 2, 3, 4, 5}));
}

TEST(Gdi, StretchSamplesTheNearestPixel) {
    // Source words are 10 to 13, so each output value names the source column it came from.
    Surface src(4, 1);
    for (int32_t x = 0; x < 4; ++x)
        src.at(x, 0) = uint32_t(10 + x);
    struct Case {
        int32_t w, sx, sw;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {8, 0, 4, {10, 10, 11, 11, 12, 12, 13, 13}},  // twice as wide
        {2, 0, 4, {11, 13}},                          // half: the pixel under each centre
        {3, 1, 2, {11, 12, 12}},
        {4, 0, 4, {10, 11, 12, 13}},       // one to one
        {6, 2, 4, {12, 13, 13, 0, 0, 0}},  // past the source's end: left alone
    };
    for (const auto& c : cases) {
        // Two destination rows are drawn from one source row, and both must match.
        Surface dst(c.w, 2);
        ASSERT_TRUE(
            stretch_blt(dst.dc.get(), 0, 0, c.w, 2, src.dc.get(), c.sx, 0, c.sw, 1, RasterOp::SrcCopy));
        EXPECT_EQ(std::vector<uint32_t>(dst.words, dst.words + c.w), c.expected) << c.w;
        EXPECT_EQ(std::vector<uint32_t>(dst.words + c.w, dst.words + 2 * c.w), c.expected) << c.w;
    }
    // Clipping leaves every drawn pixel as the unclipped stretch draws it.
    Surface big(3, 3);
    for (int32_t i = 0; i < 9; ++i)
        big.words[i] = uint32_t(i + 1);
    Surface whole(7, 5), clipped(7, 5);
    Rect clip{2, 1, 5, 4};
    select_clip_rgn(clipped.dc.get(), &clip);
    // The stretch starts one pixel left of the destination, so part of the scaled image falls
    // off-bitmap. The clipped copy must still sample exactly as the unclipped one does.
    stretch_blt(whole.dc.get(), -1, 0, 8, 5, big.dc.get(), 0, 0, 3, 3, RasterOp::SrcCopy);
    stretch_blt(clipped.dc.get(), -1, 0, 8, 5, big.dc.get(), 0, 0, 3, 3, RasterOp::SrcCopy);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 7; ++x)
            EXPECT_EQ(clipped.at(x, y), clip.contains(x, y) ? whole.at(x, y) : 0u) << x << "," << y;
    // A zero-width destination makes the stretch fail.
    EXPECT_FALSE(stretch_blt(whole.dc.get(), 0, 0, 0, 5, big.dc.get(), 0, 0, 3, 3, RasterOp::SrcCopy));
}

// Lists nonzero pixels in row-major order, the order every expected list below follows.
std::vector<Point> lit(Surface& s) {
    std::vector<Point> points;
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x)
            if (s.at(x, y)) points.push_back({x, y});
    return points;
}

TEST(Gdi, LinesLeaveOutTheirLastPoint) {
    struct Case {
        std::vector<Point> points;
        std::vector<Point> expected;
    };
    const Case cases[] = {
        {{{0, 0}, {4, 0}}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {{{2, 3}, {2, 0}}, {{2, 1}, {2, 2}, {2, 3}}},
        {{{0, 0}, {3, 3}}, {{0, 0}, {1, 1}, {2, 2}}},
        {{{0, 0}, {4, 2}}, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},
        // Corners are drawn by the segment that leaves them; only the very last point is not.
        {{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 2}, {2, 2}}},
        {{{1, 1}, {1, 1}}, {}},
        // Far outside on both ends: only the visible part is walked.
        {{{-2000000000, 2}, {2000000000, 2}}, {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}}},
    };
    for (const auto& c : cases) {
        Surface s(5, 4);
        // Every lit pixel must carry the pen colour, stored as the XRGB word 0x00010203.
        select_pen(s.dc.get(), {PenStyle::Solid, 0, rgb(1, 2, 3)});
        ASSERT_TRUE(polyline(s.dc.get(), c.points));
        std::vector<Point> got = lit(s);
        ASSERT_EQ(got.size(), c.expected.size()) << c.points.size();
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], c.expected[i]) << i;
        for (const Point& p : got)
            EXPECT_EQ(s.at(p.x, p.y), 0x00010203u);
    }
    Surface s(10, 2);
    Rect clip{3, 0, 6, 2};
    select_clip_rgn(s.dc.get(), &clip);
    select_pen(s.dc.get(), {PenStyle::Solid, 1, rgb(0, 0, 1)});
    const Point line[] = {{0, 0}, {10, 0}};
    polyline(s.dc.get(), line);
    // The line runs to x = 10, past the bitmap, yet only the clipped columns 3 to 5 are lit.
    EXPECT_EQ(lit(s), (std::vector<Point>{{3, 0}, {4, 0}, {5, 0}}));
}

// Every stored pixel layout, in both row orders, reads back as the same colours.
TEST(Gdi, DibSectionsOfEveryDepthConvertToXrgb) {
    const std::vector<uint32_t> colours = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x808080};
    struct Case {
        const char* name;
        uint16_t bits;
        Compression compression;
        uint32_t masks[3];
        // store writes one pixel of a row, given its colour and its index. Layouts with a palette
        // use the index, since entry i of the palette is colours[i].
        std::function<void(uint8_t* row, int32_t x, uint32_t rgb, size_t index)> store;
        std::vector<uint32_t> expected;  // when it differs from `colours`
    };
    // Writes a 16-bit pixel in little-endian byte order.
    auto put16 = [](uint8_t* row, int32_t x, uint32_t v) {
        row[2 * x] = uint8_t(v);
        row[2 * x + 1] = uint8_t(v >> 8);
    };
    const Case cases[] = {
        {"1 bit",
         1,
         Compression::Rgb,
         {},
         [](uint8_t* row, int32_t x, uint32_t, size_t i) { row[x / 8] |= uint8_t((i & 1) << (7 - x % 8)); },
         {0x000000, 0xFF0000, 0x000000, 0xFF0000, 0x000000, 0xFF0000}},
        {"4 bit",
         4,
         Compression::Rgb,
         {},
         [](uint8_t* row, int32_t x, uint32_t, size_t i) { row[x / 2] |= uint8_t(x % 2 ? i : i << 4); },
         {}},
        {"8 bit",
         8,
         Compression::Rgb,
         {},
         [](uint8_t* row, int32_t x, uint32_t, size_t i) { row[x] = uint8_t(i); },
         {}},
        {"16 bit 555",
         16,
         Compression::Rgb,
         {},
         [&](uint8_t* row, int32_t x, uint32_t c, size_t) {
             // Keeps the top 5 bits of each channel in 5-5-5 order. Grey 0x80 becomes 16 in each
             // field, and the expected 0x84 fits the field being widened by repeating its top
             // bits.
             put16(row, x, (c >> 19 & 31) << 10 | (c >> 11 & 31) << 5 | (c >> 3 & 31));
         },
         {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x848484}},
        {"16 bit 565",
         16,
         Compression::Bitfields,
         {0xF800, 0x07E0, 0x001F},
         [&](uint8_t* row, int32_t x, uint32_t c, size_t) {
             // Green keeps 6 bits here, so grey 0x80 becomes 32 and reads back as 0x82, while red
             // and blue read back as 0x84.
             put16(row, x, (c >> 19 & 31) << 11 | (c >> 10 & 63) << 5 | (c >> 3 & 31));
         },
         {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x848284}},
        {"24 bit",
         24,
         Compression::Rgb,
         {},
         [](uint8_t* row, int32_t x, uint32_t c, size_t) {
             // Stored bytes run blue, green, red.
             row[3 * x] = uint8_t(c);
             row[3 * x + 1] = uint8_t(c >> 8);
             row[3 * x + 2] = uint8_t(c >> 16);
         },
         {}},
        {"32 bit BGRX with junk in X",
         32,
         Compression::Rgb,
         {},
         [](uint8_t* row, int32_t x, uint32_t c, size_t) {
             // The unused top byte carries junk, which must not reach the read-back colour.
             uint32_t v = c | 0xA5000000;
             std::memcpy(row + 4 * x, &v, 4);
         },
         {}},
        {"32 bit RGBX masks",
         32,
         Compression::Bitfields,
         {0x000000FF, 0x0000FF00, 0x00FF0000},
         [](uint8_t* row, int32_t x, uint32_t c, size_t) {
             // The masks put red in the low byte, so the red and blue bytes swap places before
             // storing.
             uint32_t v = (c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16;
             std::memcpy(row + 4 * x, &v, 4);
         },
         {}},
    };
    for (const auto& c : cases) {
        // Each layout is tried with bottom-up (positive) and top-down (negative) heights.
        for (int32_t sign : {1, -1}) {
            BitmapInfo info;
            info.width = 6;
            info.height = 2 * sign;
            info.bit_count = c.bits;
            info.compression = c.compression;
            info.red_mask = c.masks[0], info.green_mask = c.masks[1], info.blue_mask = c.masks[2];
            // Palette entries are written blue, green, red, reserved, at most one per
            // representable index; a 1-bit palette gets two.
            if (c.bits <= 8)
                for (size_t i = 0; i < colours.size() && i < (size_t(1) << c.bits); ++i)
                    info.colours.push_back(
                        {uint8_t(colours[i]), uint8_t(colours[i] >> 8), uint8_t(colours[i] >> 16), 0});
            uint8_t* bits = nullptr;
            BitmapPtr bitmap = create_dib_section(nullptr, info, &bits);
            // On failure, check_bitmap_info is asked for its reason so the message says which
            // field was refused.
            ASSERT_TRUE(bitmap) << c.name << ": " << check_bitmap_info(info);
            BitmapDesc desc;
            ASSERT_TRUE(get_object(bitmap.get(), &desc));
            EXPECT_EQ(desc.width_bytes, dib_stride(6, c.bits));
            // The description reports a positive height whatever the row order.
            EXPECT_EQ(desc.height, 2);
            // The top row holds the colours; the bottom row stays zero (index 0, black).
            uint8_t* top = bits + (sign > 0 ? desc.width_bytes : 0);
            for (int32_t x = 0; x < 6; ++x)
                c.store(top, x, colours[size_t(x)], size_t(x));
            DcPtr src = create_compatible_dc(nullptr);
            ASSERT_TRUE(select_bitmap(src.get(), bitmap.get()));
            // Pixels the blit leaves untouched would still show 0x777777.
            Surface dst(6, 2, 0x00777777);
            ASSERT_TRUE(bit_blt(dst.dc.get(), 0, 0, 6, 2, src.get(), 0, 0, RasterOp::SrcCopy));
            const std::vector<uint32_t>& expected = c.expected.empty() ? colours : c.expected;
            for (int32_t x = 0; x < 6; ++x) {
                EXPECT_EQ(dst.at(x, 0), expected[size_t(x)]) << c.name << " sign " << sign << " x " << x;
                // The bottom row's zero bits mean black in every layout, through palette index 0
                // or through all-zero fields.
                EXPECT_EQ(dst.at(x, 1), 0u) << c.name;
                uint32_t e = expected[size_t(x)];
                // The source context's get_pixel must report the same colour as the blit, in rgb()
                // form.
                EXPECT_EQ(get_pixel(src.get(), x, 0), rgb(uint8_t(e >> 16), uint8_t(e >> 8), uint8_t(e)));
            }
            // Only 32-bit XRGB bitmaps are drawn on.
            EXPECT_EQ(fill_rect(src.get(), {0, 0, 1, 1}, {0}),
                      c.bits == 32 && c.compression == Compression::Rgb)
                << c.name;
        }
    }
}

TEST(Gdi, BitmapDescriptionsAreChecked) {
    auto info = [](int32_t w, int32_t h, uint16_t bits) {
        BitmapInfo i;
        i.width = w;
        i.height = h;
        i.bit_count = bits;
        return i;
    };
    EXPECT_EQ(check_bitmap_info(info(1, -1, 24)), "");
    // Each description here must be refused: zero or oversized sides, an INT32_MIN height, an
    // unsupported bit count, and an overall size too large.
    std::vector<BitmapInfo> bad = {info(0, 1, 24),         info(1, 0, 24), info(max_bitmap_side + 1, 1, 24),
                                   info(1, INT32_MIN, 24), info(1, 1, 2),  info(16384, 16384, 32)};
    BitmapInfo planes = info(1, 1, 24);
    planes.planes = 2;
    // A 1-bit bitmap with three palette entries, more than its index can reach.
    BitmapInfo table = info(1, 1, 1);
    table.colours.resize(3);
    BitmapInfo overlap = info(1, 1, 16);
    overlap.compression = Compression::Bitfields;
    // Green 0x0FE0 shares bit 11 with red 0xF800.
    overlap.red_mask = 0xF800, overlap.green_mask = 0x0FE0, overlap.blue_mask = 0x1F;
    BitmapInfo gap = overlap;
    // Green 0x05E0 lacks bit 9, so its set bits are not contiguous.
    gap.green_mask = 0x05E0;
    bad.insert(bad.end(), {planes, table, overlap, gap});
    for (const auto& i : bad) {
        EXPECT_NE(check_bitmap_info(i), "") << i.width << "x" << i.height << "x" << i.bit_count;
        // Starts non-null so the test can see that a failed call clears the out-pointer.
        uint8_t* bits = reinterpret_cast<uint8_t*>(1);
        EXPECT_FALSE(create_dib_section(nullptr, i, &bits));
        EXPECT_EQ(bits, nullptr);
    }
    // Zero width and negative height are refused by create_compatible_bitmap as well.
    EXPECT_FALSE(create_compatible_bitmap(nullptr, 0, 5));
    EXPECT_FALSE(create_compatible_bitmap(nullptr, 5, -1));
}

TEST(Gdi, BitmapSelectionFollowsOwnership) {
    DcPtr a = create_compatible_dc(nullptr), b = create_compatible_dc(nullptr);
    BitmapPtr bitmap = create_compatible_bitmap(a.get(), 3, 3);
    // A fresh context starts on its stock bitmap, and the first selection returns it.
    Bitmap* stock = get_current_bitmap(a.get());
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(select_bitmap(a.get(), bitmap.get()), stock);
    // A bitmap can be selected into one context at a time; the second context gets null back.
    EXPECT_EQ(select_bitmap(b.get(), bitmap.get()), nullptr);  // already selected elsewhere
    EXPECT_EQ(select_bitmap(a.get(), stock), bitmap.get());
    // Once a has its stock bitmap back, b may take the bitmap.
    EXPECT_NE(select_bitmap(b.get(), bitmap.get()), nullptr);
    // A bitmap destroyed while selected leaves its context on its 1 × 1 stock bitmap.
    bitmap.reset();
    BitmapDesc desc;
    ASSERT_TRUE(get_object(get_current_bitmap(b.get()), &desc));
    EXPECT_EQ(desc.width, 1);
    // The 5 × 5 fill still reports success on the 1 × 1 stock bitmap; the surface clips it.
    EXPECT_TRUE(fill_rect(b.get(), {0, 0, 5, 5}, {rgb(1, 1, 1)}));
    // Window surfaces take no bitmaps and draw within their limit, at their origin.
    BitmapPtr screen = create_compatible_bitmap(nullptr, 8, 8);
    // The window's (0,0) is bitmap pixel (2,3), and it draws only inside (2,3)-(6,6) of the
    // bitmap.
    DcPtr window = create_surface_dc(screen.get(), {2, 3}, {2, 3, 6, 6});
    EXPECT_EQ(select_bitmap(window.get(), get_current_bitmap(b.get())), nullptr);
    // An oversized fill shows the limit: only the 4 × 3 block inside it changes.
    fill_rect(window.get(), {-10, -10, 100, 100}, {rgb(9, 9, 9)});
    DcPtr reader = create_compatible_dc(nullptr);
    select_bitmap(reader.get(), screen.get());
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(get_pixel(reader.get(), x, y), x >= 2 && x < 6 && y >= 3 && y < 6 ? rgb(9, 9, 9) : 0u);
    // Window (0,0) reads bitmap (2,3), which is inside the limit.
    EXPECT_EQ(get_pixel(window.get(), 0, 0), rgb(9, 9, 9));
    // Window (4,0) is bitmap (6,3), which lies on the limit's exclusive right edge.
    EXPECT_EQ(get_pixel(window.get(), 4, 0), invalid_colour);
}

TEST(Gdi, DeviceStateAndCapabilities) {
    DcPtr dc = get_dc();
    // Each setter returns the previous value; a new screen context starts with black text and an
    // opaque background.
    EXPECT_EQ(set_text_color(dc.get(), rgb(1, 2, 3)), rgb(0, 0, 0));
    EXPECT_EQ(get_text_color(dc.get()), rgb(1, 2, 3));
    EXPECT_EQ(set_bk_mode(dc.get(), BkMode::Transparent), BkMode::Opaque);
    EXPECT_EQ(get_bk_mode(dc.get()), BkMode::Transparent);
    // Screen config is global, so it is saved here and restored after the device caps are checked.
    ScreenConfig saved = get_screen_config();
    // Fields in the order the checks read them: horizontal and vertical resolution, bits per
    // pixel, logical pixels per inch.
    set_screen_config({480, 640, 32, 192});
    EXPECT_EQ(get_device_caps(dc.get(), DeviceCap::HorzRes), 480);
    EXPECT_EQ(get_device_caps(dc.get(), DeviceCap::VertRes), 640);
    EXPECT_EQ(get_device_caps(dc.get(), DeviceCap::BitsPixel), 32);
    EXPECT_EQ(get_device_caps(dc.get(), DeviceCap::LogPixelsX), 192);
    set_screen_config(saved);
    // Without a screen surface the screen context draws nothing.
    Bitmap* was = set_screen_surface(nullptr);
    EXPECT_FALSE(fill_rect(dc.get(), {0, 0, 1, 1}, {0}));
    EXPECT_EQ(get_pixel(dc.get(), 0, 0), invalid_colour);
    BitmapPtr screen = create_compatible_bitmap(nullptr, 4, 4);
    set_screen_surface(screen.get());
    EXPECT_TRUE(fill_rect(dc.get(), {0, 0, 1, 1}, {rgb(5, 6, 7)}));
    EXPECT_EQ(get_pixel(dc.get(), 0, 0), rgb(5, 6, 7));
    set_screen_surface(was);
}

// ---- BMP ---------------------------------------------------------------------------

BitmapPtr decode(const std::vector<uint8_t>& file, int32_t depth = 32, size_t chunk = 4096,
                 std::string* why = nullptr) {
    // depth is the bit depth of the bitmap the decoder produces.
    BmpDecoder decoder(depth);
    // Feeds the file in chunk-sized pieces; the last piece is whatever remains.
    for (size_t at = 0; at < file.size(); at += chunk)
        decoder.feed(std::span(file).subspan(at, std::min(chunk, file.size() - at)));
    // finish returns null when the file was refused, and error() then gives the reason.
    BitmapPtr b = decoder.finish();
    if (why) *why = decoder.error();
    return b;
}

// Converts a bitmap of any depth to XRGB words by blitting it with SrcCopy onto a Surface of the
// same size.
std::vector<uint32_t> pixels_of(Bitmap* bitmap) {
    DcPtr dc = create_compatible_dc(nullptr);
    BitmapDesc desc;
    get_object(bitmap, &desc);
    Surface out(desc.width, desc.height);
    EXPECT_TRUE(select_bitmap(dc.get(), bitmap));
    bit_blt(out.dc.get(), 0, 0, desc.width, desc.height, dc.get(), 0, 0, RasterOp::SrcCopy);
    return std::vector<uint32_t>(out.words, out.words + desc.width * desc.height);
}

// ffmpeg writes BMP files in its own layouts and decodes them to RGB: our decoder
// must see the same pixels.
TEST(Bmp, DecodesWhatFfmpegWritesAsFfmpegReadsIt) {
    ASSERT_TRUE(test::has_tool("ffmpeg"));
    // Pixel formats covering 24- and 32-bit, both 16-bit packings, and 8-, 1- and 4-bit palettes.
    const char* formats[] = {"bgr24", "bgra", "rgb565le", "rgb555le", "pal8", "monow", "rgb4_byte"};
    auto dir = test::make_temp_subdir("bmp_ffmpeg");
    for (const char* format : formats) {
        auto bmp = (dir / (std::string(format) + ".bmp")).string();
        auto raw = (dir / (std::string(format) + ".rgb")).string();
        // A 13-pixel width means rows need padding to a 4-byte multiple in every depth below 32.
        auto r = test::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=13x7:rate=1",
                            "-frames:v", "1", "-pix_fmt", format, bmp});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // ffmpeg's own decode of its file gives the reference, as packed 8-bit red, green, blue.
        r = test::run({"ffmpeg", "-v", "error", "-y", "-i", bmp, "-f", "rawvideo", "-pix_fmt", "rgb24", raw});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::vector<uint8_t> file = test::read_file(bmp), expected = test::read_file(raw);
        std::string why;
        BitmapPtr bitmap = decode(file, 32, 4096, &why);
        ASSERT_TRUE(bitmap) << format << ": " << why;
        std::vector<uint32_t> got = pixels_of(bitmap.get());
        ASSERT_EQ(got.size() * 3, expected.size()) << format;
        for (size_t i = 0; i < got.size(); ++i) {
            // Packs the three reference bytes into an XRGB word to compare.
            uint32_t e =
                uint32_t(expected[3 * i]) << 16 | uint32_t(expected[3 * i + 1]) << 8 | expected[3 * i + 2];
            ASSERT_EQ(got[i], e) << format << " pixel " << i;
        }
    }
}

TEST(Bmp, ChunkSizeDoesNotMatterAndDepthsPack) {
    test::BmpSpec spec;
    spec.width = 7;
    // A negative height makes this file top-down, so pixel index i is row i / 7, column i % 7.
    spec.height = -3;
    spec.bits = 4;
    spec.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x123456};
    // Palette index (x + y) % 5; for example (3, 1) gives index 4, colour 0x123456.
    spec.pixel = [](int32_t x, int32_t y) { return uint32_t(x + y) % 5; };
    std::vector<uint8_t> file = test::make_bmp(spec);
    std::vector<uint32_t> whole = pixels_of(decode(file).get());
    // Chunks of 1, 3, 13 and 60 bytes split the headers, the palette and the rows at different
    // places; each must decode to the same pixels.
    for (size_t chunk : {size_t(1), size_t(3), size_t(13), size_t(60)})
        EXPECT_EQ(pixels_of(decode(file, 32, chunk).get()), whole) << chunk;
    EXPECT_EQ(whole[1], 0x00FF0000u);
    EXPECT_EQ(whole[7 + 3], 0x00123456u);  // row 1, column 3

    BitmapPtr b24 = decode(file, 24);
    BitmapDesc desc;
    ASSERT_TRUE(get_object(b24.get(), &desc));
    EXPECT_EQ(desc.bits_pixel, 24);
    // At 24 bits, pixel 4 of the top row starts at byte 12 and holds index 4 (x 4 + y 0), whose
    // blue byte is 0x56.
    EXPECT_EQ(desc.bits[4 * 3 + 0], 0x56);  // blue of pixel 4 in the first row
    EXPECT_EQ(pixels_of(b24.get()), whole);
    BitmapPtr b16 = decode(file, 16);
    ASSERT_TRUE(get_object(b16.get(), &desc));
    EXPECT_EQ(desc.bits_pixel, 16);
    // Pixel 1 of the first row is palette red; at 16 bits it sits in bytes 2 and 3, little-endian.
    EXPECT_EQ(desc.bits[2] | desc.bits[3] << 8, 0xF800);  // pure red in 5-6-5
    EXPECT_EQ(pixels_of(b16.get())[1], 0x00FF0000u);

    // The decoder request pulls through a buffer and takes the screen's depth for 0.
    size_t at = 0;
    DecompressRequest request;
    // Copies up to max bytes from position at and returns the count, which falls to 0 once the
    // file is used up.
    request.get_data = [&](uint8_t* buffer, int32_t max) {
        int32_t n = int32_t(std::min(size_t(max), file.size() - at));
        std::memcpy(buffer, file.data() + at, size_t(n));
        at += size_t(n);
        return n;
    };
    request.buffer_size = 16;
    BitmapPtr pulled;
    // Zero means success; the request leaves the depth at its default, which is the screen's.
    EXPECT_EQ(decompress_image(request, &pulled), 0);
    EXPECT_EQ(pixels_of(pulled.get()), whole);
    // The image is 7 wide, so a limit of 6 must refuse it; at is reset so the same file is read
    // again.
    request.max_width = 6;
    at = 0;
    std::string why;
    EXPECT_LT(decompress_image(request, &pulled, &why), 0);
    EXPECT_FALSE(pulled);
    EXPECT_NE(why.find("width"), std::string::npos) << why;
}

TEST(Bmp, RefusesTruncatedAndLyingFiles) {
    test::BmpSpec spec;
    spec.width = 5;
    spec.height = 4;
    spec.bits = 8;
    spec.palette = {0x111111, 0x222222};
    const std::vector<uint8_t> good = test::make_bmp(spec);
    ASSERT_TRUE(decode(good));
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    using test::put_u16;
    using test::put_u32;
    const Case cases[] = {
        {"empty", [](auto& v) { v.clear(); }},
        {"truncated header", [](auto& v) { v.resize(30); }},
        {"truncated palette", [](auto& v) { v.resize(14 + 40 + 5); }},
        {"one row missing", [](auto& v) { v.resize(v.size() - 8); }},
        {"one byte missing", [](auto& v) { v.pop_back(); }},
        {"no magic", [](auto& v) { v[0] = 'X'; }},
        {"header size 0", [](auto& v) { put_u32(v, 14, 0); }},
        {"header size huge", [](auto& v) { put_u32(v, 14, 0xFFFFFFF0); }},
        {"width 0", [](auto& v) { put_u32(v, 18, 0); }},
        {"width negative", [](auto& v) { put_u32(v, 18, uint32_t(-5)); }},
        {"width 4097", [](auto& v) { put_u32(v, 18, 4097); }},
        {"height 0", [](auto& v) { put_u32(v, 22, 0); }},
        {"height -4097", [](auto& v) { put_u32(v, 22, uint32_t(-4097)); }},
        {"height INT_MIN", [](auto& v) { put_u32(v, 22, 0x80000000); }},
        {"height larger than the data", [](auto& v) { put_u32(v, 22, 4000); }},
        {"planes 2", [](auto& v) { put_u16(v, 26, 2); }},
        {"bit count 2", [](auto& v) { put_u16(v, 28, 2); }},
        {"bit count 0", [](auto& v) { put_u16(v, 28, 0); }},
        {"run-length compressed", [](auto& v) { put_u32(v, 30, 1); }},
        {"bitfields on 8 bits", [](auto& v) { put_u32(v, 30, 3); }},
        {"image size too small", [](auto& v) { put_u32(v, 34, 19); }},
        {"too many colours", [](auto& v) { put_u32(v, 46, 257); }},
        {"data offset inside the headers", [](auto& v) { put_u32(v, 10, 20); }},
        {"data offset past the end", [](auto& v) { put_u32(v, 10, 0x7FFFFFFF); }},
        {"file size smaller than the data", [](auto& v) { put_u32(v, 2, 40); }},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> file = good;
        c.damage(file);
        // Each damaged file is tried one byte at a time and in one piece, so the checks hold
        // however the data arrives.
        for (size_t chunk : {size_t(1), size_t(4096)}) {
            std::string why;
            EXPECT_FALSE(decode(file, 32, chunk, &why)) << c.name;
            EXPECT_NE(why, "") << c.name;
        }
    }
    // Masks are checked like any other field.
    test::BmpSpec masked;
    masked.bits = 16;
    masked.compression = 3;
    // The green mask shares bit 11 with red, and the reason must say so.
    masked.masks[0] = 0xF800, masked.masks[1] = 0x0FE0, masked.masks[2] = 0x001F;
    std::string why;
    EXPECT_FALSE(decode(test::make_bmp(masked), 32, 7, &why));
    EXPECT_NE(why.find("overlap"), std::string::npos) << why;
    masked.masks[1] = 0x07E0;
    // With a 40-byte header the masks follow it, while the larger headers carry them inside; all
    // three must decode.
    for (uint32_t header : {40u, 56u, 124u}) {
        masked.header_size = header;
        // 0x07E0 fills the 6-bit green field, which reads back as full green.
        masked.pixel = [](int32_t, int32_t) { return 0x07E0u; };
        BitmapPtr b = decode(test::make_bmp(masked), 32, 5, &why);
        ASSERT_TRUE(b) << header << " " << why;
        EXPECT_EQ(pixels_of(b.get())[0], 0x0000FF00u);
    }
}

// ---- PNG ---------------------------------------------------------------------------

TEST(Png, FfmpegReadsBackTheBitmap) {
    ASSERT_TRUE(test::has_tool("ffmpeg"));
    Surface s(5, 3);
    for (int32_t i = 0; i < 15; ++i)
        s.words[i] = uint32_t(i * 0x00110917) & 0x00FFFFFF;
    // Pixel 0 gets a top byte, which the check below masks off again.
    s.words[0] |= 0xFF000000;  // an alpha byte is not written
    auto dir = test::make_temp_subdir("png");
    auto png = dir / "out.png";
    // The path is passed as UTF-16, converted from the UTF-8 filesystem string.
    ASSERT_TRUE(write_png(s.bitmap.get(), liba::from_utf8(png.string())));
    auto r = test::run({"ffmpeg", "-v", "error", "-y", "-i", png.string(), "-f", "rawvideo", "-pix_fmt",
                        "rgb24", (dir / "out.rgb").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<uint8_t> rgb = test::read_file(dir / "out.rgb");
    // 15 pixels at 3 bytes each.
    ASSERT_EQ(rgb.size(), 45u);
    for (size_t i = 0; i < 15; ++i) {
        uint32_t p = s.words[i] & 0x00FFFFFF;
        EXPECT_EQ(uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2], p) << i;
    }
    // A path in a folder that does not exist makes the write fail.
    EXPECT_FALSE(write_png(s.bitmap.get(), u"/nonexistent-folder/x.png"));
    // Encoding a null bitmap yields no bytes.
    EXPECT_TRUE(encode_png(nullptr).empty());
}

}  // namespace

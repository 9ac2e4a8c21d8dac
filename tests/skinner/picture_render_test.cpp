#include "skinner/picture_render.h"

#include <gtest/gtest.h>

#include "base/utf.h"
#include "skinner/canvas.h"
#include "skinner/picture.h"
#include "support/bmp_builder.h"
#include "support/draw_target.h"
#include "support/test_support.h"

namespace {

using skinner::Canvas;
using skinner::CanvasImpl;
using skinner::Picture;
using skinner::Point;

constexpr uint32_t background = 0x00204060;

// A distinct colour for every pixel of a test image (0xRRGGBB, also the XRGB word).
uint32_t colour_at(int32_t x, int32_t y) {
    return 0x800000u + uint32_t(x) * 0x050000u + uint32_t(y) * 0x000900u + 0x11u;
}

std::vector<uint8_t> image_bmp(int32_t w, int32_t h,
                               std::function<uint32_t(int32_t, int32_t)> pixel = colour_at) {
    test::BmpSpec s;
    s.width = w;
    s.height = h;
    s.pixel = std::move(pixel);
    return test::make_bmp(s);
}

// 1-bit mask: white (visible) where `visible` says so, black (transparent) elsewhere.
std::vector<uint8_t> mask_bmp(int32_t w, int32_t h, std::function<bool(int32_t, int32_t)> visible) {
    test::BmpSpec s;
    s.width = w;
    s.height = h;
    s.bits = 1;
    s.palette = {0x000000, 0xFFFFFF};
    s.pixel = [visible](int32_t x, int32_t y) { return visible(x, y) ? 1u : 0u; };
    return test::make_bmp(s);
}

// 8-bit grey alpha map.
std::vector<uint8_t> alpha_bmp(int32_t w, int32_t h, std::function<uint32_t(int32_t, int32_t)> level) {
    test::BmpSpec s;
    s.width = w;
    s.height = h;
    s.bits = 8;
    for (uint32_t g = 0; g < 256; ++g)
        s.palette.push_back(g * 0x010101u);
    s.pixel = std::move(level);
    return test::make_bmp(s);
}

// One channel of the blend: g + (f − g) × a / 256, rounded down.
uint32_t blend_channel(uint32_t g, uint32_t f, uint32_t a) {
    return uint32_t((int32_t(a) * (int32_t(f) - int32_t(g)) + int32_t(g) * 256) >> 8);
}
uint32_t blend_word(uint32_t g, uint32_t f, uint32_t a) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= blend_channel(g >> shift & 0xFF, f >> shift & 0xFF, a) << shift;
    return out;
}

class PictureRender : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = test::make_temp_subdir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        archive_ = liba::from_utf8((dir_ / "main.skin").string());
    }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        test::write_file(dir_ / name, bytes);
    }
    std::unique_ptr<Picture> parse(const std::u16string& text, double scale = 1.0) {
        auto p = std::make_unique<Picture>();
        EXPECT_NE(p->parse(text.data(), text.data() + text.size(), archive_, scale), nullptr);
        EXPECT_TRUE(p->get_impl() && p->get_impl()->is_loaded()) << liba::to_utf8(text);
        return p;
    }
    // The picture drawn at `position` with `size` on a background-filled target.
    std::unique_ptr<test::DrawTarget> draw(const Picture& p, Point position, Point size, int32_t w = 40,
                                           int32_t h = 20) {
        auto t = std::make_unique<test::DrawTarget>(w, h, background);
        Canvas canvas(std::make_unique<CanvasImpl>(t->dc.get(), Point{0, 0}, Point{w, h}));
        p.draw(canvas, position, size);
        return t;
    }

    std::filesystem::path dir_;
    std::u16string archive_;
};

TEST(NineSlice, BordersThatDoNotFitAreShrunk) {
    struct Case {
        int32_t first, second, extent, want_first, want_second;
    };
    const Case cases[] = {
        {2, 20, 10, 0, 10},                    // the first is clamped, the second takes the whole extent
        {6, 8, 10, 4, 6},                      // overlap 4: 2 from each
        {5, 8, 10, 4, 6},                      // overlap 3: the larger half from the second
        {20, 2, 10, 10, 0}, {3, 4, 10, 3, 4},  // fits: unchanged
        {3, 4, 0, 0, 0},
    };
    for (const auto& c : cases) {
        int32_t a = c.first, b = c.second;
        skinner::fit_borders(a, b, c.extent);
        EXPECT_EQ(a, c.want_first) << c.first << " " << c.second << " " << c.extent;
        EXPECT_EQ(b, c.want_second) << c.first << " " << c.second << " " << c.extent;
    }
}

TEST(NineSlice, BlendsTwoChannelsPerMultiplication) {
    struct Case {
        uint32_t g, f;
    };
    const Case cases[] = {{0x00000000, 0xFFC8C8C8}, {0x00FFFFFF, 0x80000000}, {0x00102030, 0x00F0E0D0},
                          {0x00FF00FF, 0x4000FF00}, {0x00123456, 0xFF123456}, {0x00ABCDEF, 0x01000000}};
    skinner::PixelRows g_rows, f_rows;
    for (const auto& c : cases) {
        for (uint32_t a : {0u, 1u, 85u, 128u, 254u, 255u}) {
            uint32_t g = c.g | 0xFF000000, f = (c.f & 0x00FFFFFF) | a << 24;
            g_rows.assign(&g, 1, 1, 4);
            f_rows.assign(&f, 1, 1, 4);
            skinner::blend_alpha(g_rows, f_rows);
            EXPECT_EQ(g & 0x00FFFFFF, blend_word(c.g & 0x00FFFFFF, c.f & 0x00FFFFFF, a))
                << std::hex << c.g << " " << c.f << " " << a;
        }
    }
    // 255 gives 255/256 of the picture: over black, 200 becomes 199.
    EXPECT_EQ(blend_channel(0, 200, 255), 199u);
}

TEST(NineSlice, RowTablesFollowTheStride) {
    uint32_t block[6] = {1, 2, 3, 4, 5, 6};  // three rows of two
    skinner::PixelRows rows;
    rows.assign(block, 2, 3, 8);
    EXPECT_EQ(rows[1][0], 3u);
    // Bottom-up: the last row in memory is row 0.
    rows.assign(block, 2, 3, -8);
    EXPECT_EQ(rows[0][1], 6u);
    EXPECT_EQ(rows[2][0], 1u);
    rows.assign(block, 1, 6, 4);  // a taller block grows the table
    EXPECT_EQ(rows[5][0], 6u);
}

TEST_F(PictureRender, TiledPicturesDrawWhatTheHitTestMaps) {
    write("img.bmp", image_bmp(7, 6));
    // Region (1,1)-(7,6): borders left 2, right 1, top 1, bottom 2; centre 3 × 2.
    auto p = parse(u"1 1 3 2 6 4 7 6 tile img");
    ASSERT_FALSE(p->stretch);
    for (Point size : {Point{17, 11}, Point{6, 5}, Point{3, 3}}) {
        const Point at{4, 3};
        auto t = draw(*p, at, size);
        SCOPED_TRACE(testing::Message() << size.x << "x" << size.y);
        for (int32_t y = 0; y < t->height; ++y) {
            for (int32_t x = 0; x < t->width; ++x) {
                Point s = p->map_to_source({x, y}, at, at + size);
                bool inside = x >= at.x && x < at.x + size.x && y >= at.y && y < at.y + size.y;
                EXPECT_EQ(s.x != -1 && s.y != -1, inside);
                // Where the centre has room, every drawn pixel is the one the hit test names.
                if (inside && size.x > 3 && size.y > 3) {
                    EXPECT_EQ(t->at(x, y), colour_at(s.x, s.y)) << x << "," << y;
                }
                if (!inside) {
                    EXPECT_EQ(t->at(x, y), background) << x << "," << y;
                }
            }
        }
    }

    // Tiling a 25-pixel-wide area with 10-pixel tiles: widths 10, 10 and 5.
    write("strip.bmp", image_bmp(10, 1));
    auto strip = parse(u"0 0 0 0 10 1 10 1 tile strip");
    auto t = draw(*strip, {0, 0}, {25, 2});
    for (int32_t x = 0; x < 25; ++x)
        for (int32_t y = 0; y < 2; ++y)
            EXPECT_EQ(t->at(x, y), colour_at(x % 10, 0)) << x;
    EXPECT_EQ(t->at(25, 0), background);
}

TEST_F(PictureRender, StretchedPicturesKeepCornersAndScaleTheRest) {
    write("img.bmp", image_bmp(7, 6));
    auto p = parse(u"1 1 3 2 6 4 7 6 stretch img");
    // Twice the centre: every centre and edge pixel doubles.
    const Point at{1, 2}, size{2 + 6 + 1, 1 + 4 + 2};
    auto t = draw(*p, at, size);
    for (int32_t y = 0; y < size.y; ++y) {
        for (int32_t x = 0; x < size.x; ++x) {
            Point s = p->map_to_source(at + Point{x, y}, at, at + size);
            EXPECT_EQ(t->at(at.x + x, at.y + y), colour_at(s.x, s.y)) << x << "," << y;
        }
    }
    EXPECT_EQ(t->ink(background), (platform::Rect{1, 2, 10, 9}));

    // Borders 6 and 8 in a width of 10 become 4 and 6: the left border's first four
    // columns, then the right border's last six.
    write("wide.bmp", image_bmp(20, 1));
    auto wide = parse(u"0 0 6 0 12 1 20 1 s wide");
    auto w = draw(*wide, {0, 0}, {10, 1});
    for (int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(w->at(x, 0), colour_at(x, 0)) << x;
    for (int32_t x = 4; x < 10; ++x)
        EXPECT_EQ(w->at(x, 0), colour_at(14 + (x - 4), 0)) << x;

    // Empty and inverted rectangles draw nothing.
    EXPECT_TRUE(draw(*p, {5, 5}, {0, 4})->ink(background).is_empty());
    EXPECT_TRUE(draw(*p, {5, 5}, {-3, 4})->ink(background).is_empty());
}

TEST_F(PictureRender, MasksAndSinglePixelCentres) {
    // A 3 × 3 image whose centre is one pixel; the mask hides the top-right corner and,
    // in the second picture, the centre as well.
    write("dot.bmp", image_bmp(3, 3));
    write("dot_1.bmp", mask_bmp(3, 3, [](int32_t x, int32_t y) { return !(x == 2 && y == 0); }));
    write("hole.bmp", image_bmp(3, 3));
    write("hole_1.bmp", mask_bmp(3, 3, [](int32_t x, int32_t y) { return !(x == 1 && y == 1); }));
    write("plain.bmp", image_bmp(3, 3));
    auto dot = parse(u"0 0 1 1 2 2 3 3 s dot");
    auto hole = parse(u"0 0 1 1 2 2 3 3 s hole");
    auto plain = parse(u"0 0 1 1 2 2 3 3 tile plain");
    const Point at{2, 2}, size{8, 6};
    auto d = draw(*dot, at, size);
    auto h = draw(*hole, at, size);
    auto q = draw(*plain, at, size);
    for (int32_t y = 3; y < 7; ++y) {
        for (int32_t x = 3; x < 9; ++x) {
            EXPECT_EQ(d->at(x, y), colour_at(1, 1));  // filled with the centre's colour
            EXPECT_EQ(h->at(x, y), background);       // masked out: nothing
            EXPECT_EQ(q->at(x, y), colour_at(1, 1));
        }
    }
    // The masked corner shows the background; the others show the picture.
    EXPECT_EQ(d->at(9, 2), background);
    EXPECT_EQ(d->at(2, 2), colour_at(0, 0));
    EXPECT_EQ(d->at(9, 7), colour_at(2, 2));
    EXPECT_EQ(q->at(9, 2), colour_at(2, 0));

    // Hit tests: outside and under the mask's white are transparent.
    struct Case {
        const Picture* picture;
        Point point;
        bool transparent;
    };
    const Case cases[] = {
        {dot.get(), {9, 2}, true},     // masked corner
        {dot.get(), {8, 2}, false},    // top edge
        {dot.get(), {5, 5}, false},    // centre
        {hole.get(), {5, 5}, true},    // masked centre
        {dot.get(), {10, 2}, true},    // right of it
        {dot.get(), {2, 1}, true},     // above it
        {plain.get(), {9, 2}, false},  // no mask: opaque
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.picture->is_transparent_at(c.point, at, size), c.transparent)
            << c.point.x << "," << c.point.y;
}

TEST_F(PictureRender, AlphaPicturesBlendWithWhatIsUnder) {
    write("glow.bmp", image_bmp(4, 3));
    write("glow_8.bmp", alpha_bmp(4, 3, [](int32_t x, int32_t) { return uint32_t(x) * 85; }));
    Picture p(archive_, u"glow", true);
    ASSERT_TRUE(p.get_impl() && p.get_impl()->alpha);
    auto t = draw(p, {3, 2}, {4, 3});
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(t->at(3 + x, 2 + y), blend_word(background, colour_at(x, y), uint32_t(x) * 85))
                << x << "," << y;
    EXPECT_EQ(t->at(2, 2), background);
    EXPECT_EQ(t->at(7, 2), background);

    // A single-pixel centre of an alpha picture fills with its colour at its opacity.
    write("pane.bmp", image_bmp(3, 3));
    write("pane_8.bmp", alpha_bmp(3, 3, [](int32_t x, int32_t y) { return x == 1 && y == 1 ? 128u : 255u; }));
    auto pane = parse(u"0 0 1 1 2 2 3 3 s pane");
    auto u = draw(*pane, {0, 0}, {9, 7});
    EXPECT_EQ(u->at(4, 3), blend_word(background, colour_at(1, 1), 128));
    EXPECT_EQ(u->at(0, 0), blend_word(background, colour_at(0, 0), 255));
    EXPECT_EQ(u->at(8, 6), blend_word(background, colour_at(2, 2), 255));

    // Hit tests read the alpha map: transparent only where the opacity is 0.
    EXPECT_TRUE(p.is_transparent_at({3, 2}, {3, 2}, {4, 3}));
    EXPECT_FALSE(p.is_transparent_at({4, 2}, {3, 2}, {4, 3}));
}

TEST_F(PictureRender, UnboundAndUnloadedPictures) {
    Picture unbound;
    auto t = draw(unbound, {0, 0}, {10, 10});
    EXPECT_TRUE(t->ink(background).is_empty());
    EXPECT_TRUE(unbound.is_transparent_at({1, 1}, {0, 0}, {10, 10}));

    std::u16string text = u"0 0 1 1 3 3 4 4 s missing";
    Picture missing;
    missing.parse(text.data(), text.data() + text.size(), archive_, 1.0);
    ASSERT_NE(missing.get_impl(), nullptr);
    ASSERT_FALSE(missing.get_impl()->is_loaded());
    EXPECT_TRUE(draw(missing, {0, 0}, {10, 10})->ink(background).is_empty());
    EXPECT_FALSE(missing.is_transparent_at({1, 1}, {0, 0}, {10, 10}));
    EXPECT_TRUE(missing.is_transparent_at({10, 1}, {0, 0}, {10, 10}));
}

TEST_F(PictureRender, FarOffNumbersClipInsteadOfOverflowing) {
    write("img.bmp", image_bmp(4, 4));
    // Drawn across the whole 32-bit range, a tiled picture shows the same visible
    // pixels as when drawn just past the target, and only its visible tiles are drawn.
    auto tiled = parse(u"0 0 1 1 3 2 4 4 tile img");
    auto near = draw(*tiled, {0, 0}, {1000, 1000});
    auto far = draw(*tiled, {0, 0}, {INT32_MAX, INT32_MAX});
    for (int32_t y = 0; y < near->height; ++y)
        for (int32_t x = 0; x < near->width; ++x)
            ASSERT_EQ(far->at(x, y), near->at(x, y)) << x << "," << y;

    // Borders and extents whose differences pass 32 bits, in both modes and with a
    // single-pixel centre: drawn without arithmetic overflow, the target intact.
    const char16_t* texts[] = {
        u"-2000000000 -2000000000 2000000000 2000000000 2000000001 2000000001 2100000000 2100000000 t img",
        u"-2000000000 0 2000000000 1 2000000001 2 2100000000 4 s img",
        u"0 0 1 1 2 2 4 4 t img",
    };
    const Point places[][2] = {
        {{0, 0}, {40, 20}},
        {{-2147483000, -2147483000}, {INT32_MAX, INT32_MAX}},
        {{INT32_MAX - 5, 0}, {INT32_MAX, 20}},
        {{-2000000000, 3}, {2000000030, 10}},
    };
    for (const char16_t* text : texts) {
        auto p = parse(text);
        for (const auto& place : places) {
            auto t = draw(*p, place[0], place[1]);
            EXPECT_EQ(t->width, 40);
            (void)p->is_transparent_at({1, 1}, place[0], place[1]);
        }
    }
}

TEST(NineSlice, MapsPointsToTheSource) {
    Picture p;  // geometry only
    p.source_min = {10, 0};
    p.centre_min = {12, 1};
    p.centre_max = {16, 3};
    p.source_max = {19, 4};  // borders: left 2, right 3
    struct Case {
        bool stretch;
        int32_t x;
        int32_t want;
    };
    // Drawn at x 100 .. 120 (W 20).
    const Case cases[] = {
        {false, 99, -1},  {false, 120, -1}, {false, 100, 10},
        {false, 102, 12}, {false, 119, 18},  // last column
        {false, 117, 16}, {false, 103, 13}, {false, 106, 12},
        {false, 110, 12}, {false, 114, 12},  // 0, 4, 8
        {true, 103, 12},  {true, 116, 15},  {true, 109, 13},
    };
    for (const auto& c : cases) {
        p.stretch = c.stretch;
        EXPECT_EQ(p.map_to_source({c.x, 2}, {100, 0}, {120, 4}).x, c.want) << c.stretch << " " << c.x;
    }
    // A tiled picture without a centre maps its centre to 0.
    p.centre_max = p.centre_min;
    p.stretch = false;
    EXPECT_EQ(p.map_to_source({105, 2}, {100, 0}, {120, 4}).x, 0);
}

}  // namespace

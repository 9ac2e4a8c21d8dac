#include "platform/font.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/draw_target.h"

namespace {

using namespace platform;
using test::DrawTarget;

FontPtr make_font(int32_t height, std::u16string face = u"Tahoma", int32_t weight = fw_normal,
                  uint8_t italic = 0, uint8_t underline = 0) {
    LogFont log;
    log.height = height;
    log.weight = weight;
    log.italic = italic;
    log.underline = underline;
    log.face_name = std::move(face);
    return create_font_indirect(log);
}

int32_t text_width(Dc* dc, std::u16string_view text) {
    Point size;
    EXPECT_TRUE(get_text_extent_point32(dc, text, &size));
    return size.x;
}

// Switches the fixed-cell font on for one test.
struct TestFontScope {
    explicit TestFontScope(int32_t width) { set_test_font(width); }
    ~TestFontScope() { set_test_font(0); }
};

TEST(Font, CellHeightFromTheDescription) {
    // Any face name resolves to an installed face; a positive height is the cell.
    for (int32_t h : {8, 13, 20, 48}) {
        FontPtr font = make_font(h);
        ASSERT_NE(font, nullptr) << h;
        DrawTarget t(4, 4);
        select_font(t.dc.get(), font.get());
        TextMetrics m;
        ASSERT_TRUE(get_text_metrics(t.dc.get(), &m));
        EXPECT_EQ(m.height, h);
        EXPECT_EQ(m.ascent + m.descent, h);
        EXPECT_GT(m.ascent, m.descent);
        select_font(t.dc.get(), nullptr);
    }
    // A negative height is the em: the cell is taller.
    FontPtr em = make_font(-20);
    DrawTarget t(4, 4);
    select_font(t.dc.get(), em.get());
    TextMetrics m;
    ASSERT_TRUE(get_text_metrics(t.dc.get(), &m));
    EXPECT_GT(m.height, 20);
    EXPECT_LT(m.height, 30);

    // The description is kept, its face cut to 31 units.
    FontPtr long_face = make_font(10, std::u16string(40, u'x'));
    ASSERT_NE(long_face, nullptr);
    LogFont back;
    ASSERT_TRUE(get_object(long_face.get(), &back));
    EXPECT_EQ(back.face_name, std::u16string(31, u'x'));
    EXPECT_EQ(back.height, 10);
    EXPECT_FALSE(get_object(nullptr, &back));

    // Selecting returns the previous font so that it can be selected back.
    EXPECT_EQ(select_font(t.dc.get(), long_face.get()), em.get());
    EXPECT_EQ(select_font(t.dc.get(), nullptr), long_face.get());
    EXPECT_EQ(select_font(t.dc.get(), nullptr), nullptr);
}

TEST(Font, MeasuresWithIntegerAdvancesAndNoKerning) {
    FontPtr font = make_font(16);
    ASSERT_NE(font, nullptr);
    DrawTarget t(4, 4);
    select_font(t.dc.get(), font.get());
    Dc* dc = t.dc.get();
    // Pairs that a kerning table would pull together measure as the sum of their parts,
    // so every prefix is at most as wide as the text.
    const std::u16string text = u"AVAWAY To.Ty, fi";
    int32_t previous = 0;
    for (size_t n = 1; n <= text.size(); ++n) {
        int32_t w = text_width(dc, text.substr(0, n));
        EXPECT_EQ(w, previous + text_width(dc, text.substr(n - 1, 1))) << n;
        previous = w;
    }
    EXPECT_GT(previous, 0);
    EXPECT_EQ(text_width(dc, u""), 0);

    // Bold is wider; a surrogate pair is one character.
    FontPtr bold = make_font(16, u"Tahoma", fw_bold);
    int32_t regular_width = text_width(dc, u"Recording");
    select_font(dc, bold.get());
    EXPECT_GT(text_width(dc, u"Recording"), regular_width);
    // A surrogate pair is one character; a lone half is a replacement character.
    EXPECT_EQ(text_width(dc, u"a\U0001F600"), text_width(dc, u"a") + text_width(dc, u"\U0001F600"));
    EXPECT_EQ(text_width(dc, std::u16string(1, char16_t(0xD800))), text_width(dc, u"\uFFFD"));
}

TEST(Font, CalcRectBreaksLinesWhileSingleLineDoesNot) {
    TestFontScope scope(6);
    FontPtr font = make_font(10);
    DrawTarget t(4, 4);
    select_font(t.dc.get(), font.get());
    struct Case {
        std::u16string text;
        uint32_t format;
        int32_t width, height;
    };
    const Case cases[] = {
        {u"", dt::calcrect, 0, 10},
        {u"abc", dt::calcrect, 18, 10},
        {u"ab\r\ncd\nefgh\r", dt::calcrect, 24, 40},           // CR LF, LF and CR each end a line
        {u"ab\r\ncd", dt::calcrect | dt::singleline, 24, 10},  // breaks take no room
        {u"\r\n\n", dt::calcrect, 0, 30},
        {u"\U0001F600x", dt::calcrect, 12, 10},
    };
    for (const auto& c : cases) {
        Rect r{5, 7, 6, 8};
        EXPECT_EQ(draw_text(t.dc.get(), c.text, &r, c.format), c.height);
        EXPECT_EQ(r, (Rect{5, 7, 5 + c.width, 7 + c.height}));
    }
    EXPECT_EQ(draw_text(nullptr, u"a", nullptr, 0), 0);
}

TEST(Font, FixedCellFontAlignsAndClipsExactly) {
    TestFontScope scope(5);
    FontPtr font = make_font(10);
    const uint32_t bg = 0x00102030;
    struct Case {
        uint32_t format;
        Rect ink;
        int32_t returned;
    };
    // "abcd" is a 20 × 10 block in the rectangle (10,10)-(50,40).
    const Case cases[] = {
        {dt::singleline, {10, 10, 30, 20}, 10},
        {dt::singleline | dt::center, {20, 10, 40, 20}, 10},
        {dt::singleline | dt::right, {30, 10, 50, 20}, 10},
        {dt::singleline | dt::vcenter, {10, 20, 30, 30}, 20},
        {dt::singleline | dt::bottom | dt::right, {30, 30, 50, 40}, 30},
        {dt::vcenter | dt::center, {20, 10, 40, 20}, 10},  // vertical alignment needs a single line
    };
    for (const auto& c : cases) {
        DrawTarget t(60, 50, bg);
        select_font(t.dc.get(), font.get());
        set_text_color(t.dc.get(), rgb(255, 0, 0));
        Rect r{10, 10, 50, 40};
        EXPECT_EQ(draw_text(t.dc.get(), u"abcd", &r, c.format), c.returned) << c.format;
        EXPECT_EQ(t.ink(bg), c.ink) << c.format;
        EXPECT_EQ(t.at(c.ink.left, c.ink.top), 0x00FF0000u);
    }

    DrawTarget t(60, 50);
    select_font(t.dc.get(), font.get());
    set_text_color(t.dc.get(), rgb(0, 0, 255));
    // Lines are stacked and aligned one by one.
    Rect r{0, 0, 60, 50};
    EXPECT_EQ(draw_text(t.dc.get(), u"ab\ncdef", &r, dt::right), 20);
    EXPECT_EQ(t.ink(), (Rect{40, 0, 60, 20}));
    EXPECT_EQ(t.at(45, 5), 0u);
    EXPECT_EQ(t.at(45, 15), 0x000000FFu);

    // Clipped to the rectangle, unless noclip; always to the context's clip.
    DrawTarget u(60, 50);
    select_font(u.dc.get(), font.get());
    set_text_color(u.dc.get(), rgb(0, 0, 255));
    Rect small{10, 10, 22, 15};
    draw_text(u.dc.get(), u"abcdef", &small, dt::singleline | dt::center);
    EXPECT_EQ(u.ink(), (Rect{10, 10, 22, 15}));
    DrawTarget v(60, 50);
    select_font(v.dc.get(), font.get());
    set_text_color(v.dc.get(), rgb(0, 0, 255));
    Rect clip{0, 0, 25, 50};
    select_clip_rgn(v.dc.get(), &clip);
    draw_text(v.dc.get(), u"abcdef", &small, dt::singleline | dt::noclip);
    EXPECT_EQ(v.ink(), (Rect{10, 10, 25, 20}));

    // A window's context draws at its origin and never past its limit.
    DrawTarget screen(60, 50);
    DcPtr window = create_surface_dc(screen.bitmap.get(), {20, 30}, {20, 30, 45, 50});
    select_font(window.get(), font.get());
    set_text_color(window.get(), rgb(0, 0, 255));
    Rect in_window{2, 1, 40, 20};
    draw_text(window.get(), u"abcdef", &in_window, dt::singleline);
    EXPECT_EQ(screen.ink(), (Rect{22, 31, 45, 41}));
}

TEST(Font, RealFontAlignmentAndClippingStayInBounds) {
    FontPtr font = make_font(20);
    ASSERT_NE(font, nullptr);
    const std::u16string text = u"Record";
    DrawTarget probe(4, 4);
    select_font(probe.dc.get(), font.get());
    const int32_t w = text_width(probe.dc.get(), text);
    ASSERT_GT(w, 20);
    const Rect box{10, 5, 130, 45};  // 120 × 40

    struct Case {
        uint32_t format;
        int32_t x, y;  // where the text's cell starts
    };
    const Case cases[] = {
        {dt::singleline, 10, 5},
        {dt::singleline | dt::center | dt::vcenter, 10 + (120 - w) / 2, 15},
        {dt::singleline | dt::right | dt::bottom, 130 - w, 25},
    };
    for (const auto& c : cases) {
        DrawTarget t(140, 50);
        select_font(t.dc.get(), font.get());
        set_text_color(t.dc.get(), rgb(255, 255, 255));
        Rect r = box;
        draw_text(t.dc.get(), text, &r, c.format);
        Rect ink = t.ink();
        // Glyphs may overhang their advance by a pixel or two, never more.
        EXPECT_GE(ink.left, c.x - 1) << c.format;
        EXPECT_LE(ink.left, c.x + 3) << c.format;
        EXPECT_LE(ink.right, c.x + w + 1) << c.format;
        EXPECT_GE(ink.right, c.x + w - 4) << c.format;
        EXPECT_GE(ink.top, c.y) << c.format;
        EXPECT_LE(ink.bottom, c.y + 20) << c.format;
        EXPECT_GT(ink.height(), 10) << c.format;
    }

    // A rectangle narrower and lower than the text clips it.
    DrawTarget t(140, 50);
    select_font(t.dc.get(), font.get());
    set_text_color(t.dc.get(), rgb(255, 255, 255));
    Rect narrow{10, 5, 30, 15};
    draw_text(t.dc.get(), text, &narrow, dt::singleline);
    Rect ink = t.ink();
    EXPECT_FALSE(ink.is_empty());
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 30);
    EXPECT_LE(ink.bottom, 15);
}

TEST(Font, CoverageIsBlendedInTheTextColour) {
    FontPtr font = make_font(24);
    ASSERT_NE(font, nullptr);
    const uint32_t bg = 0x00204060;  // r 0x20, g 0x40, b 0x60
    DrawTarget t(80, 30, bg);
    select_font(t.dc.get(), font.get());
    set_text_color(t.dc.get(), rgb(0xF0, 0xC0, 0x10));
    Rect r{0, 0, 80, 30};
    draw_text(t.dc.get(), u"Wow", &r, dt::singleline);
    int full = 0, partial = 0;
    for (int32_t i = 0; i < 80 * 30; ++i) {
        uint32_t p = t.words[i];
        if (p == bg) continue;
        if (p == 0x00F0C010) {
            ++full;
            continue;
        }
        ++partial;
        // Each channel lies between the background and the text colour, all moved the
        // same share of the way.
        uint32_t red = p >> 16 & 0xFF, green = p >> 8 & 0xFF, blue = p & 0xFF;
        EXPECT_GE(red, 0x20u);
        EXPECT_LE(red, 0xF0u);
        EXPECT_GE(green, 0x40u);
        EXPECT_LE(green, 0xC0u);
        EXPECT_LE(blue, 0x60u);
        EXPECT_GE(blue, 0x10u);
        EXPECT_EQ(p >> 24, 0u);
        double share = (red - 0x20) / double(0xF0 - 0x20);
        EXPECT_NEAR((green - 0x40) / double(0xC0 - 0x40), share, 0.02);
    }
    EXPECT_GT(full, 20);
    EXPECT_GT(partial, 10);
}

TEST(Font, UnderlineBoldAndObliqueStyles) {
    // An underlined blank draws only the underline: one band as wide as the blank,
    // below the baseline and inside the cell.
    FontPtr underlined = make_font(30, u"Tahoma", fw_normal, 0, 1);
    ASSERT_NE(underlined, nullptr);
    DrawTarget t(60, 40);
    select_font(t.dc.get(), underlined.get());
    set_text_color(t.dc.get(), rgb(255, 255, 255));
    TextMetrics m;
    get_text_metrics(t.dc.get(), &m);
    Rect r{5, 0, 60, 40};
    draw_text(t.dc.get(), u"  ", &r, dt::singleline);
    Rect ink = t.ink();
    EXPECT_EQ(ink.left, 5);
    EXPECT_EQ(ink.width(), text_width(t.dc.get(), u"  "));
    EXPECT_GT(ink.top, m.ascent - 1);
    EXPECT_LE(ink.bottom, m.height);
    EXPECT_GE(ink.height(), 1);
    EXPECT_LE(ink.height(), 4);

    // A face with no oblique style of its own is slanted: the top of an "l" lies right
    // of its foot. The plain face's stem is upright.
    auto stem = [](Font* font) {
        DrawTarget s(40, 40);
        select_font(s.dc.get(), font);
        set_text_color(s.dc.get(), rgb(255, 255, 255));
        Rect box{10, 0, 40, 40};
        draw_text(s.dc.get(), u"l", &box, dt::singleline);
        Rect ink = s.ink();
        auto first_lit = [&](int32_t y) {
            for (int32_t x = 0; x < 40; ++x)
                if (s.at(x, y) != 0) return x;
            return -1;
        };
        return first_lit(ink.top + 1) - first_lit(ink.bottom - 2);
    };
    FontPtr light = make_font(30, u"DejaVu Sans Light");
    FontPtr light_italic = make_font(30, u"DejaVu Sans Light", fw_normal, 1);
    ASSERT_NE(light_italic, nullptr);
    EXPECT_EQ(stem(light.get()), 0);
    EXPECT_GE(stem(light_italic.get()), 3);
    // Bold thickens the stem of the same face.
    auto stem_width = [](Font* font) {
        DrawTarget s(20, 40);
        select_font(s.dc.get(), font);
        set_text_color(s.dc.get(), rgb(255, 255, 255));
        Rect box{5, 0, 20, 40};
        draw_text(s.dc.get(), u"l", &box, dt::singleline);
        return s.ink().width();
    };
    FontPtr light_bold = make_font(30, u"DejaVu Sans Light", fw_bold);
    EXPECT_GT(stem_width(light.get()), 0);
    EXPECT_GT(stem_width(light_bold.get()), stem_width(light.get()));
}

// Glyphs are measured from their outlines and rendered only where they can show, with
// the rendered ones kept in a bounded cache: none of that may change a pixel.
TEST(Font, ClippedAndCachedDrawingMatchesAPlainDraw) {
    const std::u16string text = u"fjgyQ/W\u00C5\u0141\u2026";
    struct Case {
        int32_t height, weight;
        uint8_t italic;
    };
    // The Light face has neither bold nor oblique styles: both are synthesised, and the
    // slant reaches past the advance.
    for (const Case& c : {Case{14, fw_normal, 0}, Case{40, fw_bold, 1}, Case{90, fw_normal, 1}}) {
        FontPtr font = make_font(c.height, u"DejaVu Sans Light", c.weight, c.italic);
        ASSERT_NE(font, nullptr);
        // Advances first, before anything is rendered: drawing the text in two parts,
        // the second at the first's measured width, gives the pixels of one draw.
        DrawTarget whole(c.height * 12, c.height * 2);
        select_font(whole.dc.get(), font.get());
        const int32_t first_width = text_width(whole.dc.get(), text.substr(0, 4));
        set_text_color(whole.dc.get(), rgb(255, 255, 255));
        Rect all{c.height, 0, whole.width, whole.height};
        draw_text(whole.dc.get(), text, &all, dt::singleline | dt::noclip);
        ASSERT_FALSE(whole.ink().is_empty());

        DrawTarget parts(whole.width, whole.height);
        select_font(parts.dc.get(), font.get());
        set_text_color(parts.dc.get(), rgb(255, 255, 255));
        Rect head = all, tail{all.left + first_width, 0, whole.width, whole.height};
        draw_text(parts.dc.get(), text.substr(0, 4), &head, dt::singleline | dt::noclip);
        draw_text(parts.dc.get(), text.substr(4), &tail, dt::singleline | dt::noclip);
        EXPECT_TRUE(std::equal(whole.words, whole.words + whole.width * whole.height, parts.words))
            << c.height;

        // Thin clip windows, across the text and along it, show exactly the plain
        // draw's pixels in them.
        for (bool across : {true, false}) {
            DrawTarget clipped(whole.width, whole.height);
            select_font(clipped.dc.get(), font.get());
            set_text_color(clipped.dc.get(), rgb(255, 255, 255));
            for (int32_t at = 0; at < (across ? whole.width : whole.height); at += 3) {
                Rect window = across ? Rect{at, 0, at + 3, whole.height} : Rect{0, at, whole.width, at + 3};
                select_clip_rgn(clipped.dc.get(), &window);
                Rect r = all;
                draw_text(clipped.dc.get(), text, &r, dt::singleline | dt::noclip);
            }
            EXPECT_TRUE(std::equal(whole.words, whole.words + whole.width * whole.height, clipped.words))
                << c.height << (across ? " across" : " along");
            select_font(clipped.dc.get(), nullptr);
        }
        select_font(whole.dc.get(), nullptr);
        select_font(parts.dc.get(), nullptr);
    }

    // At the largest cell a few glyphs fill the coverage cache: drawing more distinct
    // ones than it holds and then the first again draws them as before.
    FontPtr large = make_font(1024);
    DrawTarget a(1400, 1024), b(1400, 1024);
    for (DrawTarget* t : {&a, &b}) {
        select_font(t->dc.get(), large.get());
        set_text_color(t->dc.get(), rgb(255, 255, 255));
    }
    Rect r{0, 0, 1400, 1024};
    draw_text(a.dc.get(), u"W", &r, dt::singleline);
    for (char16_t c = u'A'; c <= u'Z'; ++c) {
        Rect s{0, 0, 1400, 1024};
        draw_text(b.dc.get(), std::u16string(1, c), &s, dt::singleline);
    }
    std::fill(b.words, b.words + b.width * b.height, 0u);
    draw_text(b.dc.get(), u"W", &r, dt::singleline);
    EXPECT_TRUE(std::equal(a.words, a.words + a.width * a.height, b.words));
    select_font(a.dc.get(), nullptr);
    select_font(b.dc.get(), nullptr);
}

}  // namespace

#include "skinner/font.h"

#include <gtest/gtest.h>

#include "base/utf.h"
#include "skinner/canvas.h"
#include "support/draw_target.h"

namespace {

using skinner::Canvas;
using skinner::CanvasImpl;
using skinner::Colour;
using skinner::Font;
using skinner::FontDesc;
using skinner::HAlignment;
using skinner::Point;
using skinner::VAlignment;

// Every glyph a solid 5-pixel-wide box for one test.
struct TestFontScope {
    TestFontScope() { platform::set_test_font(5); }
    ~TestFontScope() { platform::set_test_font(0); }
};

platform::LogFont log_font_of(const Font& font) {
    platform::LogFont log;
    EXPECT_NE(font.get_handle(), nullptr);
    if (font.get_handle()) {
        EXPECT_TRUE(platform::get_object(font.get_handle()->font.get(), &log));
    }
    return log;
}

struct Painted {
    test::DrawTarget target;
    Canvas canvas;
    explicit Painted(int32_t w = 80, int32_t h = 30)
        : target(w, h), canvas(std::make_unique<CanvasImpl>(target.dc.get(), Point{0, 0}, Point{w, h})) {}
};

TEST(SkinFont, SpecsMakeTheirFonts) {
    struct Case {
        std::u16string spec;
        double scale;
        int32_t height, weight;
        uint8_t italic, underline;
        std::u16string face;
    };
    const Case cases[] = {
        {u"32 0 0 0 Tahoma", 1.5, 48, 400, 0, 0, u"Tahoma"},
        {u"12 1 1 0 DejaVu Sans", 1.0, 12, 700, 1, 0, u"DejaVu Sans"},
        {u"9 5 0 1 Tahoma", 2.5, 22, 700, 0, 1, u"Tahoma"},                // trunc(22.5)
        {u"10 0 257 0  Two  Words ", 1.0, 10, 400, 1, 0, u"Two  Words "},  // low byte
        {u"10 0 0 0 " + std::u16string(40, u'f'), 1.0, 10, 400, 0, 0, std::u16string(31, u'f')},
        {u"10 0 0 0", 1.0, 10, 400, 0, 0, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(liba::to_utf8(c.spec));
        Font font(c.scale);
        font.set_spec(c.spec);
        platform::LogFont log = log_font_of(font);
        EXPECT_EQ(log.height, c.height);
        EXPECT_EQ(log.weight, c.weight);
        EXPECT_EQ(log.italic, c.italic);
        EXPECT_EQ(log.underline, c.underline);
        EXPECT_EQ(log.face_name, c.face);
        EXPECT_EQ(log.char_set, platform::default_charset);
        EXPECT_EQ(font.measure_text(u"").y, c.height);
    }
    // Three numbers make an entry without a platform font; it still measures with the
    // context's stock font.
    Font broken;
    broken.set_spec(u"12 0 0 Tahoma");
    ASSERT_NE(broken.get_handle(), nullptr);
    EXPECT_EQ(broken.get_handle()->font, nullptr);
    EXPECT_GT(broken.measure_text(u"x").x, 0);
    // Unbound: nothing.
    Font unbound;
    EXPECT_EQ(unbound.measure_text(u"abc"), (Point{0, 0}));
    Painted p;
    unbound.draw_text(p.canvas, {255, 255, 255, 255}, u"abc", {0, 0}, {80, 30}, HAlignment::LEFT,
                      VAlignment::TOP);
    EXPECT_TRUE(p.target.ink().is_empty());
}

TEST(SkinFont, HandlesShareOneFontPerSpecAndScale) {
    const std::u16string spec = u"14 0 0 0 Tahoma";
    {
        Font a, b, c(2.0);
        a.set_spec(spec);
        b.set_spec(spec);
        c.set_spec(spec);
        EXPECT_EQ(a.get_handle(), b.get_handle());
        EXPECT_NE(a.get_handle(), c.get_handle());
        EXPECT_EQ(Font::cache_size(), 2u);
        EXPECT_EQ(Font::cache_references({spec, 1.0}), 2);

        // A bound handle keeps its font when given another spec.
        auto* before = a.get_handle();
        a.set_spec(u"20 1 0 0 Other");
        EXPECT_EQ(a.get_handle(), before);

        {
            Font copy(a);
            Font assigned;
            assigned = c;
            EXPECT_EQ(assigned.get_scale(), 2.0);
            assigned = copy;
            EXPECT_EQ(Font::cache_references({spec, 1.0}), 4);
            EXPECT_EQ(Font::cache_references({spec, 2.0}), 1);
            assigned = assigned;
            EXPECT_EQ(Font::cache_references({spec, 1.0}), 4);
        }
        a.release();
        EXPECT_EQ(a.get_handle(), nullptr);
        EXPECT_EQ(Font::cache_references({spec, 1.0}), 1);
        EXPECT_NE(b.get_handle()->font, nullptr);
    }
    EXPECT_EQ(Font::cache_size(), 0u);

    // Key order: scale first, then the font text by code units.
    EXPECT_TRUE((FontDesc{u"b", 1.0} < FontDesc{u"a", 2.0}));
    EXPECT_TRUE((FontDesc{u"B", 1.0} < FontDesc{u"a", 1.0}));
    EXPECT_FALSE((FontDesc{u"a", 1.0} < FontDesc{u"a", 1.0}));
}

TEST(SkinFont, MeasuresLinesAndReadsAlignments) {
    TestFontScope scope;
    Font font;
    font.set_spec(u"10 0 0 0 Tahoma");
    EXPECT_EQ(font.measure_text(u""), (Point{0, 10}));
    EXPECT_EQ(font.measure_text(u"abc"), (Point{15, 10}));
    EXPECT_EQ(font.measure_text(u"abc\r\nabcdef\nx"), (Point{30, 30}));

    EXPECT_EQ(skinner::h_alignment_from_text(u"CENTER"), HAlignment::CENTER);
    EXPECT_EQ(skinner::h_alignment_from_text(u"RIGHT"), HAlignment::RIGHT);
    EXPECT_EQ(skinner::h_alignment_from_text(u"center"), std::nullopt);
    EXPECT_EQ(skinner::v_alignment_from_text(u"VCENTER"), VAlignment::VCENTER);
    EXPECT_EQ(skinner::v_alignment_from_text(u"TOP"), VAlignment::TOP);
    EXPECT_EQ(skinner::v_alignment_from_text(u"CENTER"), std::nullopt);
}

TEST(SkinFont, DrawsAlignedAndRestoresTheContext) {
    TestFontScope scope;
    Font font;
    font.set_spec(u"10 0 0 0 Tahoma");
    struct Case {
        HAlignment h;
        VAlignment v;
        platform::Rect ink;
    };
    // "abcd" (20 × 10) in (10,5)-(70,25).
    const Case cases[] = {
        {HAlignment::LEFT, VAlignment::TOP, {10, 5, 30, 15}},
        {HAlignment::CENTER, VAlignment::VCENTER, {30, 10, 50, 20}},
        {HAlignment::RIGHT, VAlignment::BOTTOM, {50, 15, 70, 25}},
    };
    for (const auto& c : cases) {
        Painted p;
        platform::Dc* dc = p.canvas.get_dc();
        platform::set_text_color(dc, platform::rgb(1, 2, 3));
        font.draw_text(p.canvas, {0, 128, 255, 7}, u"abcd", {10, 5}, {60, 20}, c.h, c.v);
        EXPECT_EQ(p.target.ink(), c.ink);
        EXPECT_EQ(p.target.at(c.ink.left, c.ink.top), 0x000080FFu);
        EXPECT_EQ(platform::get_text_color(dc), platform::rgb(1, 2, 3));
        EXPECT_EQ(platform::get_bk_mode(dc), platform::BkMode::Opaque);
        platform::TextMetrics m;
        ASSERT_TRUE(platform::get_text_metrics(dc, &m));
        EXPECT_EQ(m.height, 16);  // the stock font is back
    }
    // Drawing is one line: a line break takes no room.
    Painted p;
    font.draw_text(p.canvas, {255, 255, 255, 255}, u"ab\r\ncd", {0, 0}, {80, 30}, HAlignment::LEFT,
                   VAlignment::TOP);
    EXPECT_EQ(p.target.ink(), (platform::Rect{0, 0, 20, 10}));
}

TEST(SkinFont, EllipsisOutcomesWithTheFixedCellFont) {
    TestFontScope scope;
    Font font;
    font.set_spec(u"10 0 0 0 Tahoma");
    enum Kind { End, Front, Middle };
    struct Case {
        Kind kind;
        std::u16string text;
        int32_t width;
        int32_t lit;  // width of what is drawn: 5 per glyph, the ellipsis included
    };
    const Case cases[] = {
        {End, u"abcdefghij", 60, 50},  // fits
        {End, u"abcdefghij", 50, 45},  // exactly as wide is shortened: 8 + U+2026
        {End, u"abcdefghij", 21, 20},  // 3 fit beside the ellipsis
        {End, u"abcdefghij", 20, 15},  // 2
        {End, u"abcdefghij", 5, 5},    // not even the empty prefix: U+2026 alone
        {End, u"", 5, 0},
        {Front, u"abcdefghij", 50, 45},  // hi: U+2026 + the last 8
        {Front, u"abcdefghij", 21, 20},  // 3 + U+2026
        {Front, u"abcdefghij", 6, 5},    // U+2026 alone
        {Front, u"abcdefghij", 51, 50},  // fits
        // Middle: of the room beside U+2026 the end takes two thirds, the start the rest.
        {Middle, u"Interview-01.wav", 51, 50},  // "Int" + U+2026 + "01.wav"
        {Middle, u"abcdefghij", 21, 20},        // "a" + U+2026 + "ij"
        {Middle, u"a.verylongext", 31, 30},     // a long extension is no extension: "a." + U+2026 + "ext"
        {Middle, u"Song.wav", 26, 25},          // the extension whole, nothing of the start
        {Middle, u"abcdefghij", 51, 50},        // fits
        {Middle, u"abcdefghij", 5, 5},          // U+2026 alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.width);
        Painted p(80, 12);
        const Colour white{255, 255, 255, 255};
        if (c.kind == End)
            font.draw_text_end_ellipsis(p.canvas, white, c.text, {0, 0}, {c.width, 10}, HAlignment::LEFT,
                                        VAlignment::TOP);
        else if (c.kind == Front)
            font.draw_text_front_ellipsis(p.canvas, white, c.text, {0, 0}, {c.width, 10}, HAlignment::LEFT,
                                          VAlignment::TOP);
        else
            font.draw_text_middle_ellipsis(p.canvas, white, c.text, {0, 0}, {c.width, 10}, HAlignment::LEFT,
                                           VAlignment::TOP);
        EXPECT_EQ(p.target.ink().width(), c.lit);
    }
}

// With a real font the shortened texts are exactly the expected prefix and suffix:
// drawing them plainly gives the same pixels.
TEST(SkinFont, EllipsisKeepsTheStartOrTheFileName) {
    Font font;
    font.set_spec(u"16 0 0 0 Tahoma");
    const std::u16string path = u"/My Documents/Recordings/Memo 12.wav";
    const std::u16string name = u"Memo 12.wav";
    const int32_t e = font.measure_text(u"\u2026").x;
    ASSERT_GT(e, 0);
    const Colour ink{20, 200, 90, 255};
    auto draw = [&](auto how, const std::u16string& text, int32_t width) {
        auto p = std::make_unique<Painted>(300, 20);
        (font.*how)(p->canvas, ink, text, Point{2, 1}, Point{width, 18}, HAlignment::LEFT,
                    VAlignment::VCENTER);
        return p;
    };
    auto same = [](const Painted& a, const Painted& b) {
        return std::equal(a.target.words, a.target.words + 300 * 20, b.target.words);
    };

    // Front: the candidate must reach width - 2e, so the whole file name is kept.
    int32_t front_width = font.measure_text(name).x + 2 * e;
    auto front = draw(&Font::draw_text_front_ellipsis, path, front_width);
    EXPECT_TRUE(same(*front, *draw(&Font::draw_text, u"\u2026" + name, front_width)));

    // End: the longest prefix that leaves room for U+2026 below the width.
    const std::u16string start = u"/My Documents/";
    int32_t end_width = font.measure_text(start).x + e + 1;
    ASSERT_GE(font.measure_text(start + u"R").x + e, end_width);
    auto end = draw(&Font::draw_text_end_ellipsis, path, end_width);
    EXPECT_TRUE(same(*end, *draw(&Font::draw_text, start + u"\u2026", end_width)));
    EXPECT_FALSE(end->target.ink().is_empty());

    // Middle: names that differ only before their extension stay apart, each drawn
    // as its start, U+2026 and its end.
    const std::u16string first = u"Interview 2026-12-01.wav";
    const int32_t middle_width = font.measure_text(u"Inter\u2026-01.wav").x + 1;
    auto one = draw(&Font::draw_text_middle_ellipsis, first, middle_width);
    auto two = draw(&Font::draw_text_middle_ellipsis, u"Interview 2026-12-02.wav", middle_width);
    EXPECT_FALSE(same(*one, *two));
    bool drawn_as_parts = false;
    for (size_t head = 0; head < 10 && !drawn_as_parts; ++head)
        for (size_t tail = 4; tail < 12 && !drawn_as_parts; ++tail)
            drawn_as_parts = same(*one, *draw(&Font::draw_text,
                                              first.substr(0, head) + u"\u2026" + first.substr(first.size() - tail),
                                              middle_width));
    EXPECT_TRUE(drawn_as_parts);
}

}  // namespace

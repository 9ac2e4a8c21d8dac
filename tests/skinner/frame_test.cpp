// Frames and LCD text: line splitting and wrapping (a word too wide cut) with the fixed-cell test font
// (6 x 10 cells), the content size, where lines are drawn for each vertical
// alignment, a stretching frame that widens its form, lines taller than their frame
// scrolled; LCD symbols laid out side by
// side, skipped, top-aligned and clipped.
#include <gtest/gtest.h>

#include <array>

#include "framework_fixture.h"
#include "skinner/controls/frame.h"
#include "skinner/controls/lcd.h"
#include "support/draw_target.h"

namespace {

using skinner::Point;
using Lines = std::vector<std::u16string>;

// A frame whose layout fields a test sets directly.
class TestFrame : public skinner::ControlFrame {
  public:
    TestFrame(skinner::Container* parent) : ControlFrame(parent, u"frmProbe", skinner::MODE_NO_KIND) {
        font.set_spec(u"10 0 0 0 DejaVu Sans");
        colour = skinner::Colour{255, 255, 255, 255};
    }
    void set(bool wrap_, int32_t width, Point min = {}, Point max = {}, bool auto_size_ = false) {
        wrap = wrap_;
        skin_size = Point{width, 16};
        border_min = min;
        border_max = max;
        auto_size = auto_size_;
    }
    void set_v_alignment(skinner::VAlignment v) { v_alignment = int32_t(v); }
    void set_h_alignment(skinner::HAlignment h) { h_alignment = int32_t(h); }
    void layout_text(const std::u16string& t) override {
        ++layouts;
        ControlFrame::layout_text(t);
    }
    int layouts = 0;
};

class FrameTest : public fw::FrameworkTest {};

TEST_F(FrameTest, TextIsSplitAtLineEndsAndWrappedAtBlanks) {
    fw::TestForm form(nullptr, props.get(), u"Frames", &journal);
    TestFrame frame(&form);
    struct Case {
        const char* what;
        bool wrap;
        int32_t width;  // the skin width; no borders
        std::u16string text;
        Lines lines;
    };
    const Case cases[] = {
        {"empty", false, 60, u"", {u""}},
        {"empty, wrapping", true, 60, u"", {u""}},
        {"no wrap keeps the newline", false, 60, u"ab\ncd", {u"ab\ncd"}},
        {"no wrap keeps the separator", false, 60, u"ab\\ncd", {u"ab\\ncd"}},
        {"newline", true, 60, u"ab\ncd", {u"ab", u"cd"}},
        {"separator", true, 60, u"ab\\ncd", {u"ab", u"cd"}},
        {"trailing newline", true, 60, u"ab\n", {u"ab", u""}},
        {"room for one word", true, 30, u"one two six", {u"one", u"two", u"six"}},
        {"room for all", true, 66, u"one two six", {u"one two six"}},
        // A word wider than the room is cut: after its last "/" that fits, else where it fits.
        {"a word too long is cut where it fits", true, 30, u"abcdefghij kl", {u"abcde", u"fghij", u"kl"}},
        {"a path is cut after a slash", true, 30, u"ab/cd/efgh", {u"ab/", u"cd/", u"efgh"}},
        {"a leading slash is no place to cut", true, 30, u"/abcdefg", {u"/abcd", u"efg"}},
        {"a path after words", true, 30, u"to a/bcdefgh", {u"to", u"a/", u"bcdef", u"gh"}},
        {"a too-long word before a line end", true, 30, u"abcdefgh\nx", {u"abcde", u"fgh", u"x"}},
        {"a character of two units is never split", true, 5, u"\U0001F600\U0001F600", {u"\U0001F600", u"\U0001F600"}},
        {"break at the first of two blanks", true, 20, u"aaa  bb", {u"aaa", u" bb"}},
        {"break at the second of two blanks", true, 20, u"aa  bbb", {u"aa ", u"bbb"}},
        {"a line end after a too-wide line", true, 30, u"one two\nx", {u"one", u"two", u"x"}},
    };
    for (const Case& c : cases) {
        frame.set(c.wrap, c.width);
        frame.layout_text(c.text);
        EXPECT_EQ(frame.get_lines(), c.lines) << c.what;
    }

    // Borders narrow the room: 42 - 6 - 6 leaves 30.
    frame.set(true, 42, Point{6, 0}, Point{6, 0});
    frame.layout_text(u"one two six");
    EXPECT_EQ(frame.get_lines(), (Lines{u"one", u"two", u"six"}));

    // Without the separator (a message whose names must show as they are) only
    // newline characters break; the text is laid out again at once.
    frame.set(true, 60);
    frame.set_text(u"ab\\ncd\nef");
    EXPECT_EQ(frame.get_lines(), (Lines{u"ab", u"cd", u"ef"}));
    frame.set_line_separator(u"");
    EXPECT_EQ(frame.get_lines(), (Lines{u"ab\\ncd", u"ef"}));
}

TEST_F(FrameTest, TheContentSizeCountsTheTextOnlyWithAutoSize) {
    fw::TestForm form(nullptr, props.get(), u"Frames", &journal);
    TestFrame frame(&form);
    frame.set(false, 60, Point{2, 3}, Point{4, 5}, true);
    frame.layout_text(u"");
    EXPECT_EQ(frame.get_extent(), (Point{6, 10 + 8}));  // an empty line is one line high
    frame.set(true, 60, Point{2, 3}, Point{4, 5}, true);
    frame.layout_text(u"abc\nabcdefgh");
    EXPECT_EQ(frame.get_extent(), (Point{8 * 6 + 6, 20 + 8}));
    EXPECT_EQ(frame.get_skin_size(), (Point{60, 28}));
    frame.set(true, 60, Point{2, 3}, Point{4, 5}, false);
    frame.layout_text(u"abc\nabcdefgh");
    EXPECT_EQ(frame.get_extent(), (Point{6, 8}));

    // The same text again neither lays out nor repaints.
    frame.set_text(u"new");
    int layouts = frame.layouts;
    frame.set_text(u"new");
    EXPECT_EQ(frame.layouts, layouts);
}

TEST_F(FrameTest, LinesStartAtTheBordersExceptBottomAlignedOnes) {
    fw::TestForm form(nullptr, props.get(), u"Frames", &journal);
    TestFrame frame(&form);
    frame.set(false, 60, Point{4, 6});
    frame.set_h_alignment(skinner::HAlignment::LEFT);
    frame.layout_text(u"ab");
    frame.set_rect(Point{0, 0}, Point{60, 40});
    struct Case {
        skinner::VAlignment v;
        platform::Rect ink;
    };
    const Case cases[] = {
        {skinner::VAlignment::TOP, {4, 6, 16, 16}},
        {skinner::VAlignment::VCENTER, {4, 21, 16, 31}},  // 6 + (40 - 10) / 2
        {skinner::VAlignment::BOTTOM, {0, 30, 12, 40}},   // no left border
    };
    for (const Case& c : cases) {
        test::DrawTarget target(60, 40);
        skinner::Canvas canvas(std::make_unique<skinner::CanvasImpl>(target.dc.get(), Point{}, Point{60, 40}));
        frame.set_v_alignment(c.v);
        frame.paint(canvas, Point{}, Point{60, 40});
        platform::Rect ink = target.ink();
        EXPECT_EQ((std::array{ink.left, ink.top, ink.right, ink.bottom}),
                  (std::array{c.ink.left, c.ink.top, c.ink.right, c.ink.bottom}))
            << int(c.v);
    }
}

TEST_F(FrameTest, AnAutoSizedStretchingFrameWidensItsForm) {
    fw::TestForm form(nullptr, props.get(), u"Frames", &journal);
    show(form);
    ASSERT_EQ(form.get_skin_controls().size(), 0u);
    skinner::ControlFrame frame(&form, u"frmStretch");
    show(form);
    EXPECT_EQ(frame.get_skin_size(), (Point{24 * 6, 16}));
    EXPECT_EQ(form.get_min_size().x, 100 + 24 * 6 - 80);
    EXPECT_EQ(form.get_window_size().x, 100 + 24 * 6 - 80);
    EXPECT_EQ(frame.get_size().x, 24 * 6);
}

// Wrapped lines taller than the frame show whole from the top, and a stylus drag (a
// line per line height, held to the ends) or Up and Down scroll them.
TEST_F(FrameTest, LinesTallerThanTheFrameScrollByDragAndKeys) {
    fw::TestForm form(nullptr, props.get(), u"Frames", &journal);
    TestFrame frame(&form);
    frame.set(true, 24);
    frame.set_v_alignment(skinner::VAlignment::VCENTER);
    frame.layout_text(u"aa bb cc dd ee");
    ASSERT_EQ(frame.get_lines().size(), 5u);
    frame.set_rect(Point{0, 0}, Point{30, 25});  // two whole lines of ten
    auto shown = [&] {
        test::DrawTarget target(30, 60);
        skinner::Canvas canvas(std::make_unique<skinner::CanvasImpl>(target.dc.get(), Point{}, Point{30, 60}));
        frame.paint(canvas, Point{}, Point{30, 25});
        platform::Rect ink = target.ink();
        return std::array{frame.first_shown_line(), frame.shown_line_count(), size_t(ink.top), size_t(ink.bottom)};
    };
    EXPECT_EQ(shown(), (std::array<size_t, 4>{0, 2, 0, 20}));
    frame.on_tap_down(Point{5, 20}, false);
    frame.on_mouse_move(Point{5, 1});  // up by one line and most of another
    EXPECT_EQ(shown(), (std::array<size_t, 4>{1, 2, 0, 20}));
    frame.on_mouse_move(Point{5, -200});
    EXPECT_EQ(shown()[0], 3u);  // the last two lines fill the frame
    EXPECT_FALSE(frame.scroll_by_key(skinner::KEY_DOWN));
    frame.on_mouse_move(Point{5, 90});
    EXPECT_EQ(shown()[0], 0u);
    frame.on_tap_up(Point{5, 90}, false);
    frame.on_mouse_move(Point{5, -200});  // no longer held
    EXPECT_EQ(shown()[0], 0u);
    EXPECT_TRUE(frame.scroll_by_key(skinner::KEY_DOWN));
    EXPECT_EQ(shown()[0], 1u);
    EXPECT_TRUE(frame.scroll_by_key(skinner::KEY_UP));
    EXPECT_FALSE(frame.scroll_by_key(skinner::KEY_UP));
    // Room for all: nothing scrolls and the alignment places the lines again.
    frame.set_rect(Point{0, 0}, Point{30, 60});
    EXPECT_FALSE(frame.scroll_by_key(skinner::KEY_DOWN));
    EXPECT_EQ(shown(), (std::array<size_t, 4>{0, 5, 5, 55}));
}

// ---- LCD text ------------------------------------------------------------------------

class LcdTest : public fw::FrameworkTest {};

TEST_F(LcdTest, SymbolsAreLaidOutSideBySideAndOthersSkipped) {
    fw::TestForm form(nullptr, props.get(), u"Frames", &journal);
    skinner::ControlLCD lcd(&form, u"TestLCD", skinner::MODE_KIND_ONLY);
    lcd.reload_skin();
    struct Case {
        std::u16string text;
        Lines lines;
        Point extent;
    };
    const Case cases[] = {
        {u"", {u""}, {0, 0}},
        {u"a1", {u"a1"}, {6, 2}},
        {u"a/1%", {u"a/1%"}, {6, 2}},  // "/" and "%" take no room
        {u"aA", {u"aA"}, {5, 4}},      // case matters: "A" is the 3 x 4 symbol
        {u"A\n1", {u"A", u"1"}, {4, 6}},
        {u"1\n", {u"1", u""}, {4, 2}},  // the last, empty line is 0 high
        {u"b", {u"b"}, {0, 0}},         // in the set, but without a picture
    };
    for (const Case& c : cases) {
        lcd.set_text(c.text);
        EXPECT_EQ(lcd.get_lines(), c.lines) << fw::narrow(c.text);
        EXPECT_EQ(lcd.get_extent(), c.extent) << fw::narrow(c.text);
    }
    EXPECT_EQ(lcd.get_skin_size(), (Point{40, 8}));
    lcd.set_text(u"AAAAAAAAAAAAAAAA");
    EXPECT_EQ(lcd.get_skin_size(), (Point{48, 8}));
}

TEST_F(LcdTest, SymbolsAreTopAlignedAndClippedAtTheControl) {
    fw::TestForm form(nullptr, props.get(), u"Frames", &journal);
    skinner::ControlLCD lcd(&form, u"TestLCD", skinner::MODE_KIND_ONLY);
    lcd.reload_skin();
    lcd.set_text(u"aA1a");
    lcd.set_rect(Point{2, 1}, Point{10, 8});  // 2 + 3 + 4 = 9 fit, the last "a" is cut after 1
    test::DrawTarget target(20, 10);
    skinner::Canvas canvas(std::make_unique<skinner::CanvasImpl>(target.dc.get(), Point{}, Point{20, 10}));
    lcd.paint(canvas, Point{}, Point{20, 10});
    const uint32_t red = 0xE5484D, green = 0x3DD68C, blue = 0x3FA7F5;
    EXPECT_EQ(target.at(2, 1), red);
    EXPECT_EQ(target.at(3, 2), red);
    EXPECT_EQ(target.at(2, 3), 0u);  // under the 2-high "a": nothing
    EXPECT_EQ(target.at(4, 1), green);
    EXPECT_EQ(target.at(6, 4), green);
    EXPECT_EQ(target.at(7, 1), blue);
    EXPECT_EQ(target.at(10, 2), blue);
    EXPECT_EQ(target.at(11, 1), red);  // the last "a" up to the control's edge
    EXPECT_EQ(target.at(12, 1), 0u);
    platform::Rect ink = target.ink();
    EXPECT_EQ((std::array{ink.left, ink.top, ink.right, ink.bottom}), (std::array{2, 1, 12, 5}));
}

}  // namespace

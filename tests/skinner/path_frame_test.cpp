// The path frame: the device's name for the root, whole paths on one line even
// where a name holds a backslash and "n", and the end of a long path after "…".
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "framework_fixture.h"
#include "skinner/controls/path_frame.h"
#include "support/draw_target.h"

namespace {

using skinner::Point;
using Lines = std::vector<std::u16string>;

// The kind "TestPathFrame": 90 x 16, left-aligned, wrapping, the 10-px font in white-ish.
class TestPathFrame : public skinner::ControlPathFrame {
  public:
    explicit TestPathFrame(skinner::Container* parent)
        : ControlPathFrame(parent, u"TestPathFrame", skinner::MODE_KIND_ONLY) {
        reload_skin();
    }
    const skinner::Font& get_font() const { return font; }
    skinner::Colour get_colour() const { return colour; }
};

class PathFrameTest : public fw::FrameworkTest {};

TEST_F(PathFrameTest, TheRootShowsTheDevicesNameAndOtherPathsStayWholeOnOneLine) {
    fw::TestForm form(nullptr, props.get(), u"Frames", &journal);
    TestPathFrame frame(&form);
    struct Case {
        std::u16string text;
        std::u16string shown;
    };
    const Case cases[] = {
        {u"/", u"My Device"},
        {u"\\", u"My Device"},  // the handheld's root
        {u"", u"My Device"},
        {u"Music", u"My Device"},  // a bare name has no folder to show either
        {u"/home/user/Music", u"/home/user/Music"},
        {u"/tmp/a\\nb/c", u"/tmp/a\\nb/c"},  // not two lines
    };
    auto check = [&](const char16_t* root_name) {
        for (const Case& c : cases) {
            frame.set_text(c.text);
            std::u16string shown = c.shown == u"My Device" ? root_name : c.shown;
            EXPECT_EQ(frame.get_lines(), Lines{shown}) << fw::narrow(c.text);
            EXPECT_EQ(frame.get_text(), c.text);
        }
        frame.set_text(u"/reset");
    };
    check(u"My Device");
    ASSERT_TRUE(props->load_language(
        liba::from_utf8((std::filesystem::path(TOLVANE_FIXTURES_DIR) / "skins" / "framework.ln1").string())));
    check(u"This device");
}

TEST_F(PathFrameTest, ALongPathShowsItsEndAfterAnEllipsisAcrossTheWholeWidth) {
    platform::set_test_font(0);  // real glyphs: "…" and letters differ
    fw::TestForm form(nullptr, props.get(), u"Frames", &journal);
    TestPathFrame frame(&form);
    const Point size{90, 16};
    frame.set_rect(Point{}, size);
    const skinner::Font& font = frame.get_font();

    auto picture_of = [&](const std::u16string& shown) {
        test::DrawTarget target(size.x, size.y);
        skinner::Canvas canvas(std::make_unique<skinner::CanvasImpl>(target.dc.get(), Point{}, size));
        int32_t h = font.measure_text(shown).y;
        font.draw_text(canvas, frame.get_colour(), shown, Point{0, (size.y - h) / 2}, Point{size.x, h},
                       skinner::HAlignment::LEFT, skinner::VAlignment::VCENTER);
        return std::vector<uint32_t>(target.words, target.words + size.x * size.y);
    };
    auto painted = [&](const std::u16string& path) {
        frame.set_text(path);
        test::DrawTarget target(size.x, size.y);
        skinner::Canvas canvas(std::make_unique<skinner::CanvasImpl>(target.dc.get(), Point{}, size));
        frame.paint(canvas, Point{}, size);
        return std::vector<uint32_t>(target.words, target.words + size.x * size.y);
    };

    // What a reader sees is "…" and an end of the path holding at least its last name.
    const std::u16string long_path = u"/home/user/Recordings/2026/December/Meeting";
    std::vector<uint32_t> shown = painted(long_path);
    size_t kept = 0;
    for (size_t n = 1; n < long_path.size() && !kept; ++n)
        if (shown == picture_of(u"…" + long_path.substr(long_path.size() - n))) kept = n;
    EXPECT_GE(kept, std::u16string_view(u"/Meeting").size());
    EXPECT_EQ(painted(u"/tmp/a"), picture_of(u"/tmp/a"));
}

}  // namespace

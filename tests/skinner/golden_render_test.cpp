// A nine-slice picture with text in three alignments, compared with a reviewed image
// (tests/fixtures/nine_slice_text.png). TOLVANE_UPDATE_GOLDEN=1 rewrites the image
// instead; review it by eye before committing it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/utf.h"
#include "skinner/canvas.h"
#include "skinner/font.h"
#include "skinner/picture.h"
#include "support/bmp_builder.h"
#include "support/draw_target.h"
#include "support/test_support.h"

namespace {

using skinner::Point;

constexpr int32_t width = 120, height = 72;

// A 9 × 9 frame: a dark 1-pixel outline, a lighter 2-pixel band and a one-colour
// centre, with a notch in each corner so that a misplaced corner shows.
uint32_t frame_pixel(int32_t x, int32_t y) {
    bool outline = x == 0 || y == 0 || x == 8 || y == 8;
    bool band = x < 3 || y < 3 || x > 5 || y > 5;
    if ((x == 1 && y == 1) || (x == 7 && y == 1)) return 0xE04020;
    if ((x == 1 && y == 7) || (x == 7 && y == 7)) return 0x20A040;
    if (outline) return 0x203050;
    if (band) return 0x6080B0;
    return 0xD8E4F0;
}

// The image as rgb24 bytes decoded by ffmpeg.
std::vector<uint8_t> decode_png(const std::filesystem::path& png, const std::filesystem::path& raw) {
    auto r = test::run({"ffmpeg", "-v", "error", "-y", "-i", png.string(), "-f", "rawvideo", "-pix_fmt",
                        "rgb24", raw.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return test::read_file(raw);
}

TEST(GoldenRender, NineSliceAndTextMatchTheReviewedImage) {
    ASSERT_TRUE(test::has_tool("ffmpeg"));
    auto dir = test::make_temp_subdir("golden");
    test::BmpSpec spec;
    spec.width = 9;
    spec.height = 9;
    spec.pixel = frame_pixel;
    test::write_file(dir / "frame.bmp", test::make_bmp(spec));
    std::u16string archive = liba::from_utf8((dir / "main.skin").string());

    test::DrawTarget target(width, height, 0x00FFFFFF);
    skinner::Canvas canvas(
        std::make_unique<skinner::CanvasImpl>(target.dc.get(), Point{0, 0}, Point{width, height}));
    skinner::Picture frame;
    std::u16string text = u"0 0 3 3 6 6 9 9 stretch frame";
    ASSERT_NE(frame.parse(text.data(), text.data() + text.size(), archive, 1.0), nullptr);
    ASSERT_TRUE(frame.get_impl()->is_loaded());
    frame.draw(canvas, {4, 4}, {112, 64});

    skinner::Font font;
    font.set_spec(u"14 0 0 0 DejaVu Sans");
    const skinner::Colour ink{20, 30, 60, 255};
    font.draw_text(canvas, ink, u"Left", {8, 8}, {104, 56}, skinner::HAlignment::LEFT,
                   skinner::VAlignment::TOP);
    font.draw_text(canvas, ink, u"Centre", {8, 8}, {104, 56}, skinner::HAlignment::CENTER,
                   skinner::VAlignment::VCENTER);
    font.draw_text(canvas, {160, 20, 20, 255}, u"Right", {8, 8}, {104, 56}, skinner::HAlignment::RIGHT,
                   skinner::VAlignment::BOTTOM);

    auto png = dir / "nine_slice_text.png";
    ASSERT_TRUE(platform::write_png(target.bitmap.get(), liba::from_utf8(png.string())));
    const std::filesystem::path golden = std::filesystem::path(TOLVANE_FIXTURES_DIR) / "nine_slice_text.png";
    if (const char* update = std::getenv("TOLVANE_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        std::filesystem::copy_file(png, golden, std::filesystem::copy_options::overwrite_existing);
        GTEST_SKIP() << "golden image rewritten: " << golden;
    }

    std::vector<uint8_t> want = decode_png(golden, dir / "golden.rgb");
    ASSERT_EQ(want.size(), size_t(width * height * 3));
    // Anti-aliased edges may move by a few levels between FreeType releases; anything
    // misplaced changes whole glyphs or borders and shows far above this.
    int differing = 0;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint32_t p = target.at(x, y);
            const uint8_t* w = want.data() + (size_t(y) * width + size_t(x)) * 3;
            int d = std::max({std::abs(int(p >> 16 & 0xFF) - w[0]), std::abs(int(p >> 8 & 0xFF) - w[1]),
                              std::abs(int(p & 0xFF) - w[2])});
            if (d > 24) ++differing;
        }
    }
    EXPECT_LE(differing, width * height / 200) << "drawn image: " << png;
    // The picture's parts are exact whatever the fonts.
    EXPECT_EQ(target.at(5, 5), 0x00E04020u);
    EXPECT_EQ(target.at(114, 5), 0x00E04020u);
    EXPECT_EQ(target.at(5, 66), 0x0020A040u);
    EXPECT_EQ(target.at(114, 66), 0x0020A040u);
    EXPECT_EQ(target.at(3, 3), 0x00FFFFFFu);
    EXPECT_EQ(target.at(4, 4), 0x00203050u);
}

}  // namespace

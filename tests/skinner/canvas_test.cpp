#include "skinner/canvas.h"

#include <gtest/gtest.h>

#include "base/fatal_error.h"

namespace {

using skinner::Canvas;
using skinner::CanvasImpl;
using skinner::Colour;
using skinner::Point;

struct Target {
    platform::BitmapPtr bitmap = platform::create_compatible_bitmap(nullptr, 12, 8);
    platform::DcPtr dc = platform::create_compatible_dc(nullptr);
    Target() { EXPECT_NE(platform::select_bitmap(dc.get(), bitmap.get()), nullptr); }
    // Points that are not black, row by row (read from the bits: the clip does not apply).
    std::vector<std::pair<int, int>> lit() {
        platform::BitmapDesc d;
        EXPECT_TRUE(platform::get_object(bitmap.get(), &d));
        std::vector<std::pair<int, int>> out;
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 12; ++x)
                if (reinterpret_cast<const uint32_t*>(d.bits + y * d.width_bytes)[x] != 0)
                    out.push_back({x, y});
        return out;
    }
};

TEST(Canvas, ClipsFillsAndDrawsLines) {
    Target t;
    Canvas canvas(std::make_unique<CanvasImpl>(t.dc.get(), Point{2, 1}, Point{8, 6}));
    const Colour red{255, 0, 0, 0};  // the alpha byte plays no part
    // The painted area is the first clip.
    canvas.fill_rect({0, 0}, {12, 8}, red);
    platform::Rect box;
    ASSERT_TRUE(platform::get_clip_box(t.dc.get(), &box));
    EXPECT_EQ(box, (platform::Rect{2, 1, 10, 7}));
    EXPECT_EQ(platform::get_pixel(t.dc.get(), 2, 1), platform::rgb(255, 0, 0));
    EXPECT_EQ(t.lit().size(), 48u);

    // A clip set inside a clip replaces it, reaching outside the first.
    Target u;
    Canvas c2(std::make_unique<CanvasImpl>(u.dc.get(), Point{0, 0}, Point{4, 4}));
    c2.set_clip({2, 2}, {10, 1});
    c2.fill_rect({0, 0}, {12, 8}, {0, 0, 9, 255});
    EXPECT_EQ(u.lit().size(), 10u);
    c2.reset_clip();
    ASSERT_TRUE(platform::get_clip_box(u.dc.get(), &box));
    EXPECT_EQ(box, (platform::Rect{0, 0, 4, 4}));

    // A line from (0,0) to (10,0) colours pixels 0 to 9.
    Target v;
    Canvas c3(std::make_unique<CanvasImpl>(v.dc.get(), Point{0, 0}, Point{12, 8}));
    c3.draw_line({0, 0}, {10, 0}, {0, 255, 0, 255});
    std::vector<std::pair<int, int>> row;
    for (int x = 0; x < 10; ++x)
        row.push_back({x, 0});
    EXPECT_EQ(v.lit(), row);
    EXPECT_EQ(platform::get_pixel(v.dc.get(), 9, 0), platform::rgb(0, 255, 0));
    // A rectangle of size (0, n) fills nothing.
    c3.fill_rect({5, 5}, {0, 3}, {1, 1, 1, 255});
    EXPECT_EQ(v.lit(), row);
    // A rectangle reaching past the 32-bit range covers everything to its edge.
    Target w;
    Canvas c4(std::make_unique<CanvasImpl>(w.dc.get(), Point{0, 0}, Point{12, 8}));
    c4.set_clip({9, 6}, {INT32_MAX, INT32_MAX});
    c4.fill_rect({0, 0}, {12, 8}, {1, 1, 1, 255});
    c4.reset_clip();
    c4.fill_rect({10, 0}, {INT32_MAX, 1}, {1, 1, 1, 255});
    EXPECT_EQ(w.lit(), (std::vector<std::pair<int, int>>{
                           {10, 0}, {11, 0}, {9, 6}, {10, 6}, {11, 6}, {9, 7}, {10, 7}, {11, 7}}));
}

TEST(Canvas, SelectorHoldsABitmapForItsLifetime) {
    platform::BitmapPtr bitmap = platform::create_compatible_bitmap(nullptr, 3, 3);
    platform::DcPtr other = platform::create_compatible_dc(nullptr);
    {
        skinner::HDCSelector selector(nullptr, bitmap.get());
        ASSERT_NE(selector.get_dc(), nullptr);
        EXPECT_EQ(platform::get_current_bitmap(selector.get_dc()), bitmap.get());
        EXPECT_EQ(platform::select_bitmap(other.get(), bitmap.get()), nullptr);  // held
    }
    EXPECT_NE(platform::select_bitmap(other.get(), bitmap.get()), nullptr);  // released
    skinner::HDCSelector none(nullptr, nullptr);
    EXPECT_EQ(none.get_dc(), nullptr);

    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(skinner::HDCSelector(nullptr, bitmap.get()), ::testing::ExitedWithCode(liba::kFatalExitCode),
                "Failed to select bitmap into context");
}

}  // namespace

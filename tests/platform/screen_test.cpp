#include "platform/screen.h"

#include <gtest/gtest.h>
#include <png.h>

#include "base/utf.h"
#include "platform/window.h"
#include "screen_scene.h"
#include "support/test_support.h"

using namespace platform;

namespace {

struct Image {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
    Colour at(Point p) const {
        size_t i = (static_cast<size_t>(p.y) * static_cast<size_t>(width) + static_cast<size_t>(p.x)) * 3;
        return platform::rgb(rgb[i], rgb[i + 1], rgb[i + 2]);
    }
};

Image decode_png(const std::vector<uint8_t>& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Image out;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return out;
    image.format = PNG_FORMAT_RGB;
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) return {};
    out.width = static_cast<int32_t>(image.width);
    out.height = static_cast<int32_t>(image.height);
    return out;
}

class ScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_window_system();
        ASSERT_TRUE(screen_open(DisplayBackend::Headless));
    }
    void TearDown() override {
        set_display_power(true);
        reset_window_system();
        screen_close();
        screen_open(DisplayBackend::Headless);
    }
};

TEST_F(ScreenTest, ComposesVisibleWindowsBottomToTopWithChildrenClippedToParents) {
    scene::build();
    pump_until_idle();
    auto path = test::temp_dir() / "screen.png";
    ASSERT_TRUE(screen_dump_png(liba::from_utf8(path.string())));
    Image shot = decode_png(test::read_file(path));
    ASSERT_EQ(shot.width, 240);
    ASSERT_EQ(shot.height, 320);
    for (const scene::Probe& p : scene::probes)
        EXPECT_EQ(shot.at(p.at), p.colour) << p.at.x << "," << p.at.y;

    // The display switched off by the driver escape shows black; the escape reports it.
    uint32_t off[3] = {12, 1, 4};
    int32_t asked = SETPOWERMANAGEMENT;
    ASSERT_GT(ext_escape(nullptr, QUERYESCSUPPORT, &asked, 4, nullptr, 0), 0);
    ASSERT_GT(ext_escape(nullptr, SETPOWERMANAGEMENT, off, 12, nullptr, 0), 0);
    uint32_t state[3] = {};
    ext_escape(nullptr, GETPOWERMANAGEMENT, nullptr, 0, state, 12);
    EXPECT_EQ(state[2], 4u);
    EXPECT_FALSE(is_display_on());
    Image dark = decode_png(screen_png());
    EXPECT_EQ(dark.at({50, 70}), rgb(0, 0, 0));
    EXPECT_EQ(dark.at({5, 5}), rgb(0, 0, 0));
    asked = 1234;
    EXPECT_EQ(ext_escape(nullptr, QUERYESCSUPPORT, &asked, 4, nullptr, 0), 0);
}

TEST_F(ScreenTest, TapsOnTheScreenReachTheWindowUnderThem) {
    scene::Scene s = scene::build();
    pump_until_idle();
    std::vector<std::pair<Hwnd, Point>> taps;
    screen_tap({55, 75});
    screen_tap({145, 155});
    pump_until_idle([&](const Msg& m) {
        if (m.message == WM_LBUTTONDOWN) taps.push_back({m.hwnd, point_from_lparam(m.lparam)});
        dispatch_message(m);
        return true;
    });
    ASSERT_EQ(taps.size(), 2u);
    EXPECT_EQ(taps[0].first, s.inner);
    EXPECT_EQ(taps[0].second, (Point{5, 5}));
    EXPECT_EQ(taps[1].first, s.back) << "outside the popup, its child is clipped away";
}

TEST_F(ScreenTest, SizeChangeResizesTheFramebufferAndTellsTopLevelWindows) {
    std::vector<WParam> told;
    register_class(WndClass{0,
                            [&](Hwnd h, uint32_t m, WParam w, LParam l) -> LResult {
                                if (m == WM_SETTINGCHANGE) told.push_back(w);
                                return default_window_proc(h, m, w, l);
                            },
                            u"Listener"});
    Hwnd h = create_window(0, u"Listener", u"", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, {});
    EXPECT_FALSE(set_screen_size(300, 300));
    ASSERT_TRUE(set_screen_size(640, 480));
    EXPECT_EQ(told, std::vector<WParam>{SETTINGCHANGE_RESET});
    Image shot = decode_png(screen_png());
    EXPECT_EQ(shot.width, 640);
    EXPECT_EQ(shot.height, 480);
    EXPECT_EQ(get_screen_config().dpi, 192);
    destroy_window(h);
    set_screen_size(240, 320);
}

TEST(ScreenSdl, PresenterUnderXvfbShowsTheFrameAndTakesInput) {
    ASSERT_TRUE(test::has_tool("xvfb-run"));
    // The display libraries that SDL loads keep a few blocks to the end of the process;
    // the headless tests check our own code for leaks.
    auto r = test::run({"env", "ASAN_OPTIONS=detect_leaks=0", "xvfb-run", "-a",
                        std::string(TOLVANE_BIN_DIR) + "/screen_sdl_helper"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("frame ok"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("input ok"), std::string::npos) << r.out;
}

}  // namespace

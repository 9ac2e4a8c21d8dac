// The soft-key bar and its popup on a real display: the helper runs a form under
// xvfb-run and uses the bar and the popup by taps and keys; each step's screen is
// compared with its reviewed PNG.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace {

std::vector<uint8_t> read_rgb(const std::filesystem::path& path, uint32_t* width, uint32_t* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    *width = image.width;
    *height = image.height;
    return pixels;
}

TEST(MenuBarSdl, UnderXvfbTapsAndKeysOpenThePopupAndChooseItems) {
    ASSERT_TRUE(test::has_tool("xvfb-run"));
    const std::filesystem::path out = test::temp_dir() / "menu_bar_sdl";
    std::filesystem::create_directories(out);
    const std::string skin = std::string(TOLVANE_BIN_DIR) + "/test_skins/framework.skin";
    // The display libraries SDL loads keep a few blocks to the end of the process; the
    // headless tests check our own code for leaks.
    auto r = test::run({"env", "ASAN_OPTIONS=detect_leaks=0", "TOLVANE_ZOOM=1", "xvfb-run", "-a",
                        std::string(TOLVANE_BIN_DIR) + "/menu_bar_sdl_helper", skin, out.string()});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    for (const char* line : {"tap ok", "keys ok", "play ok", "done"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << " missing in:\n" << r.out;

    const char* update = std::getenv("TOLVANE_UPDATE_GOLDEN");
    for (const char* name : {"menu_bar_sdl_1_bar.png", "menu_bar_sdl_2_popup.png", "menu_bar_sdl_3_submenu.png",
                             "menu_bar_sdl_4_keys.png"}) {
        const std::filesystem::path golden = std::filesystem::path(TOLVANE_FIXTURES_DIR) / "golden" / name;
        if (update && std::string(update) == "1") {
            std::filesystem::copy_file(out / name, golden, std::filesystem::copy_options::overwrite_existing);
            continue;
        }
        uint32_t gw = 0, gh = 0, w = 0, h = 0;
        auto want = read_rgb(golden, &gw, &gh);
        auto got = read_rgb(out / name, &w, &h);
        ASSERT_FALSE(want.empty()) << "no golden " << golden;
        ASSERT_FALSE(got.empty()) << "no screen " << out / name;
        EXPECT_EQ(w, gw);
        EXPECT_EQ(h, gh);
        EXPECT_TRUE(want == got) << name << " differs from " << golden << "; see " << out / name;
    }
}

}  // namespace

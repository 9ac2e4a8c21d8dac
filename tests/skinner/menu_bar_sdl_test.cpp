// The soft-key bar and its popup on a real display: the helper runs a form under
// xvfb-run and uses the bar and the popup by taps and keys; each step's screen is
// compared with its reviewed PNG.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/png_image.h"
#include "support/test_support.h"

namespace {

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

    for (const char* name : {"menu_bar_sdl_1_bar.png", "menu_bar_sdl_2_popup.png", "menu_bar_sdl_3_submenu.png",
                             "menu_bar_sdl_4_keys.png"})
        test::expect_matches_golden(out / name, name);
}

}  // namespace

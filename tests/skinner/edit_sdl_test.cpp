// The edit control's copy and paste through the desktop clipboard on a real display
// (helper run under xvfb-run).
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

TEST(EditSdl, UnderXvfbCopyAndPasteGoThroughTheDesktopClipboard) {
    ASSERT_TRUE(test::has_tool("xvfb-run"));
    // The display libraries SDL loads keep a few blocks to the end of the process; the
    // headless tests check our own code for leaks.
    auto r = test::run({"env", "ASAN_OPTIONS=detect_leaks=0", "xvfb-run", "-a",
                        std::string(TOLVANE_BIN_DIR) + "/edit_clipboard_sdl_helper"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    for (const char* line : {"desktop ok", "round trip ok", "foreign ok"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << " missing in:\n" << r.out;
}

}  // namespace

// The edit control on a real display (a helper run under xvfb-run): copy and paste
// through the desktop clipboard, and keys and text through the display's event path.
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

// Keys held with Ctrl or Alt type nothing and Ctrl's shortcuts still work; AltGr's
// characters type.
TEST(EditSdl, UnderXvfbCtrlAndAltKeysTypeNothingButAltGrTypes) {
    ASSERT_TRUE(test::has_tool("xvfb-run"));
    auto r = test::run({"env", "ASAN_OPTIONS=detect_leaks=0", "xvfb-run", "-a",
                        std::string(TOLVANE_BIN_DIR) + "/edit_clipboard_sdl_helper", "keys"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("keys ok"), std::string::npos) << r.out;
}

}  // namespace

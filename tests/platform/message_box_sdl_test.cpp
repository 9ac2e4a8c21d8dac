// A message box on a real display: a window of its own, answered by a tap on its
// button and by Enter, with its owner disabled meanwhile (helper run under xvfb-run).
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

TEST(MessageBoxSdl, UnderXvfbATapOrEnterAnswersTheBox) {
    ASSERT_TRUE(test::has_tool("xvfb-run"));
    // The display libraries SDL loads keep a few blocks to the end of the process; the
    // headless tests check our own code for leaks.
    auto r = test::run({"env", "ASAN_OPTIONS=detect_leaks=0", "xvfb-run", "-a",
                        std::string(TOLVANE_BIN_DIR) + "/message_box_sdl_helper"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    for (const char* line : {"tap ok", "owner ok", "enter ok", "history ok"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << " missing in:\n" << r.out;
}

}  // namespace

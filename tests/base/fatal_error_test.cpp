#include "base/fatal_error.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <thread>

namespace {

void box_to_stderr(std::u16string_view, std::u16string_view) {
    std::fputs("box shown\n", stderr);
}

TEST(FatalErrorDeathTest, ReportsAndEndsWithANonZeroCode) {
    GTEST_FLAG_SET(death_test_style, "fast");  // a re-run child would make (and leave) its own temp folder
    EXPECT_EXIT(liba::fatal_error(u"Document::Document()", u"Document is already instantiated"),
                testing::ExitedWithCode(liba::kFatalExitCode),
                "Varir: Document is already instantiated @ Document::Document\\(\\)");
    EXPECT_EXIT(
        {
            liba::set_fatal_box(&box_to_stderr);
            // From a worker thread too: the whole process ends, not just the thread.
            std::thread([] { liba::fatal_error(u"Worker::run", u"pos is invalid"); }).join();
        },
        testing::ExitedWithCode(liba::kFatalExitCode), "pos is invalid @ Worker::run\n(.|\n)*box shown");
}

// The fuzz build's routine ends by abort: libFuzzer keeps the input on that signal,
// and loses it on an exit.
TEST(FatalErrorDeathTest, AbortsInTheFuzzBuild) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const char* helper = TOLVANE_BIN_DIR "/fatal_error_fuzz_helper";
    EXPECT_EXIT(::execl(helper, helper, static_cast<char*>(nullptr)), testing::KilledBySignal(SIGABRT),
                "Varir: what @ where\n");
}

}  // namespace

// A fuzz target ended in the middle of an input (a crash, a timeout, a kill)
// leaves its files in its run's own temporary folder, which scripts/fuzz removes
// however the run ends: here the MP3 reader's target, stopped by a file-size
// limit while it writes its input.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

TEST(FuzzReplay, Mp3ReaderWritesItsInputInItsRunsFolder) {
    const std::filesystem::path run = test::make_temp_subdir("fuzz_run");
    const std::filesystem::path input = test::make_temp_subdir("fuzz_input") / "input";
    test::write_file(input, std::vector<uint8_t>(64 * 1024, 0x5a));
    const std::string replay = TOLVANE_BIN_DIR "/fuzz_mp3_reader_replay";
    ASSERT_TRUE(std::filesystem::exists(replay)) << replay;
    // 8 KB at the most per file: writing the input ends the process.
    const test::RunResult r = test::run(
        {"sh", "-c", "ulimit -f 8; TMPDIR=\"$1\" exec \"$2\" \"$3\"", "sh", run.string(), replay, input.string()});
    EXPECT_EQ(r.exit_code, -1) << r.out << r.err;
    std::vector<std::filesystem::path> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(run))
        if (entry.is_regular_file()) left.push_back(entry.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].filename(), "sound.mp3");
    std::filesystem::remove_all(run);
}

}  // namespace

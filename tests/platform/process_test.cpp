// Detached programs: what of our environment a started program gets.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/process.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(DetachedProcess, GetsOurEnvironmentButTheScriptThatDrivesUs) {
    const fs::path dir = test::make_temp_subdir("process");
    const fs::path noted = dir / "environment.txt";
    setenv("TOLVANE_SCRIPT", (dir / "steps.script").c_str(), 1);
    setenv("TOLVANE_PROCESS_TEST_MARK", "1", 1);
    std::string why;
    const bool started = platform::start_detached_process(
        "/bin/sh", {"-c", "env > '" + noted.string() + ".part' && mv '" + noted.string() + ".part' '" +
                              noted.string() + "'"},
        &why);
    unsetenv("TOLVANE_SCRIPT");
    unsetenv("TOLVANE_PROCESS_TEST_MARK");
    ASSERT_TRUE(started) << why;
    for (int i = 0; i < 400 && !fs::exists(noted); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    const std::vector<uint8_t> bytes = test::read_file(noted);
    std::string environment(1, '\n');  // so that the first variable is found by its "\nNAME=" too
    environment.append(bytes.begin(), bytes.end());
    EXPECT_NE(environment.find("\nTOLVANE_PROCESS_TEST_MARK=1\n"), std::string::npos) << environment;
    EXPECT_EQ(environment.find("TOLVANE_SCRIPT="), std::string::npos) << environment;
}

}  // namespace

// Detached programs: what of our environment a started program gets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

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
    EXPECT_TRUE(test::wait_until([&] { return fs::exists(noted); }));
    const std::vector<uint8_t> bytes = test::read_file(noted);
    std::string environment(1, '\n');  // so that the first variable is found by its "\nNAME=" too
    environment.append(bytes.begin(), bytes.end());
    EXPECT_NE(environment.find("\nTOLVANE_PROCESS_TEST_MARK=1\n"), std::string::npos) << environment;
    EXPECT_EQ(environment.find("TOLVANE_SCRIPT="), std::string::npos) << environment;
}

// A watched program's end is learned without waiting for it: its exit code, 128 + the
// signal that ended it; the watcher holds none of our descriptors, so a pipe whose
// write end only we hold reads its end once we close it, while the program runs.
TEST(WatchedProcess, TellsHowTheProgramEndedAndHoldsNothingOfOurs) {
    struct Case {
        const char* script;
        int code;
    } cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"kill -9 $$", 137}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        platform::WatchedProcess watch;
        std::string why;
        ASSERT_TRUE(watch.start("/bin/sh", {"-c", c.script}, &why)) << why;
        int code = -1;
        for (int i = 0; i < 6000 && (code = watch.poll()) < 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(watch.poll(), c.code) << "the code stays";
    }

    // The program runs until we open its FIFO, so it still runs when our pipe reads
    // its end. That end comes once the watcher and the program have let go of what
    // the fork gave them, which may be a moment after the start returns: wait for it.
    const fs::path fifo = test::make_temp_subdir("watched") / "go";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int held[2];
    ASSERT_EQ(::pipe(held), 0);
    platform::WatchedProcess waiting;
    ASSERT_TRUE(waiting.start("/bin/sh", {"-c", "read line < \"$0\"; exit 4", fifo.string()}));
    ::close(held[1]);
    pollfd poll_read{held[0], POLLIN, 0};
    if (::poll(&poll_read, 1, 60000) == 1) {
        char byte;
        EXPECT_EQ(::read(held[0], &byte, 1), 0);
    } else {
        ADD_FAILURE() << "the watcher or the program holds one of our descriptors";
    }
    ::close(held[0]);
    EXPECT_EQ(waiting.poll(), -1) << "still running";
    const int go = ::open(fifo.c_str(), O_WRONLY);  // the program's open is its half of the meeting
    ASSERT_GE(go, 0);
    ::close(go);
    int code = -1;
    for (int i = 0; i < 6000 && (code = waiting.poll()) < 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(code, 4);

    platform::WatchedProcess missing;
    std::string why;
    EXPECT_FALSE(missing.start("/nonexistent/program", {}, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(missing.poll(), -1);
}

}  // namespace

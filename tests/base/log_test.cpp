/*
 * Tests os::get_log, the process-wide log stream that the Log DWORD under kKey in the registry
 * switches on and off, and os::TextOStreamFile, which writes UTF-16 or UTF-8 text files. The
 * LogSink fixture deletes the value and removes the log file before and after each test. Flushing
 * the log reads the switch again and closes the file when the switch is off. The UTF-16 log is
 * checked by decoding it with iconv, and the fatal-error test reads the log its own child process
 * wrote.
 */
#include "base/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/fatal_error.h"
#include "base/path.h"
#include "base/registry.h"
#include "base/thread.h"
#include "base/utf.h"
#include "platform/registry.h"
#include "support/test_support.h"

namespace {

// The registry key that holds the Log switch: 1 turns logging on, while 0 or a missing value turns
// it off.
constexpr char16_t kKey[] = u"HKEY_CURRENT_USER\\Software\\Brask";

std::filesystem::path log_file() {
    // The log file is the application's full name with ".txt" added, after the path macro is
    // expanded.
    return liba::to_utf8(os::expand_path_macros(u"%app_full_name%.txt"));
}

// The log sink and its switch are the process's: each test starts with the switch
// missing (off) and no log file, and leaves them so.
class LogSink : public testing::Test {
  protected:
    void SetUp() override { switch_off(); }
    void TearDown() override { switch_off(); }

    static void switch_off() {
        if (auto key = platform::registry_open_key(platform::RegistryRoot::current_user, u"Software\\Brask"))
            (void)platform::registry_delete_value(*key, u"Log");
        os::get_log().flush();  // takes the switch: closes the file
        std::error_code ec;
        // The error_code keeps a missing file from throwing. remove_all also clears the folder
        // that UnwritableLogIsSilentlyOff creates at this path.
        std::filesystem::remove_all(log_file(), ec);
    }
};
class LogSinkConcurrency : public LogSink {};
// A suite whose name ends in DeathTest is run by googletest before the other suites.
class LogSinkDeathTest : public LogSink {};

std::string decode_utf16le(const std::filesystem::path& path) {
    // Decoding needs iconv, so if the tool is missing the check fails instead of passing.
    EXPECT_TRUE(test::has_tool("iconv"));
    auto r = test::run({"iconv", "-f", "UTF-16LE", "-t", "UTF-8", path.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
}

TEST_F(LogSink, FollowsTheRegistrySwitch) {
    // Off (missing value): a discarding stream, no file.
    os::get_log() << 1.0 << " nothing\n";
    EXPECT_FALSE(std::filesystem::exists(log_file()));

    ASSERT_TRUE(os::write_registry_dword(kKey, u"Log", 1));
    os::get_log() << 2.5 << " Picture\u00E9::load " << 1 << u" \u20AC\n";
    os::get_log() << true << "\n";
    auto bytes = test::read_file(log_file());
    ASSERT_GE(bytes.size(), 2u);
    // FF FE is the UTF-16 little-endian byte order mark.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFE);
    // After decoding, the mark shows as EF BB BF. The double prints with six decimals and the bool
    // prints as "true".
    EXPECT_EQ(decode_utf16le(log_file()),
              "\xEF\xBB\xBF"
              "2.500000 Picture\xC3\xA9::load 1 \xE2\x82\xAC\ntrue\n");

    // Off closes the file at the next line; on again starts it afresh.
    ASSERT_TRUE(os::write_registry_dword(kKey, u"Log", 0));
    os::get_log() << "dropped\n";
    // The file keeps exactly the bytes it had before, so the line written while off was dropped.
    EXPECT_EQ(test::read_file(log_file()), bytes);
    ASSERT_TRUE(os::write_registry_dword(kKey, u"Log", 1));
    os::get_log() << "again\n";
    // Only "again" follows the mark: turning the log on again rewrote the file from the start.
    EXPECT_EQ(decode_utf16le(log_file()),
              "\xEF\xBB\xBF"
              "again\n");
}

TEST_F(LogSink, UnwritableLogIsSilentlyOff) {
    // A folder where the log file should be: the stream fails and writes nothing.
    std::filesystem::create_directories(log_file());
    ASSERT_TRUE(os::write_registry_dword(kKey, u"Log", 1));
    os::get_log() << "into the void\n";
    os::get_log().flush();
    // Opening the same path directly shows it can't be opened, and the failure is given as "can't
    // open file".
    os::TextOStreamFile<char16_t> direct(liba::from_utf8(log_file().string()));
    EXPECT_EQ(direct.errors().front(), u"can't open file");
}

TEST_F(LogSinkConcurrency, SwitchingWhileOtherThreadsTrace) {
    std::atomic<bool> done{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t) {
        writers.emplace_back([&, t] {
            while (!done)
                os::get_log() << liba::seconds_since_start() << " writer " << t << "\n";
        });
    }
    // The switch flips twenty times with a short sleep each time while three threads keep writing.
    // The test passes when this ends without a crash or a hang.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(os::write_registry_dword(kKey, u"Log", i % 2));
        liba::sleep(2);
    }
    done = true;
    for (auto& w : writers)
        w.join();
}

TEST(NarrowFileStream, WritesUtf8WithoutMark) {
    auto dir = test::make_temp_subdir("narrow");
    {
        os::TextOStreamFile<char> out(liba::from_utf8((dir / "list.m3u").string()));
        ASSERT_TRUE(out.is_ok());
        // UTF-16 text is written as UTF-8 without a byte order mark: é becomes C3 A9.
        out << u"caf\u00E9 " << std::u16string(u"track") << 12;
    }
    EXPECT_EQ(test::read_file(dir / "list.m3u"),
              std::vector<uint8_t>({'c', 'a', 'f', 0xC3, 0xA9, ' ', 't', 'r', 'a', 'c', 'k', '1', '2'}));
    // A folder path fails to open, and the same error text is given.
    os::TextOStreamFile<char> bad(liba::from_utf8(dir.string()));
    EXPECT_EQ(bad.errors().front(), u"can't open file");
}

TEST_F(LogSinkDeathTest, FatalErrorLogsTheLineBeforeEnding) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child shares this test's folders
    ASSERT_TRUE(os::write_registry_dword(kKey, u"Log", 1));
    os::get_log() << "before\n";
    EXPECT_EXIT(liba::fatal_error(u"Application::Application", u"instance != 0"),
                testing::ExitedWithCode(liba::kFatalExitCode),
                "Varir: instance != 0 @ Application::Application");
    // The fast death-test child shares this folder, so the line fatal_error logged before ending
    // comes right after "before".
    EXPECT_EQ(decode_utf16le(log_file()),
              "\xEF\xBB\xBF"
              "before\nVarir: instance != 0 @ Application::Application\n");
}

}  // namespace

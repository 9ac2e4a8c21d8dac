// The real item library in the real home screen, headless: what the item shows with
// no program, with a program playing (a helper stands in for it), and what a tap on
// its record button sends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/today_host.h"
#include "platform/utf.h"
#include "support/child_process.h"
#include "support/png_image.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

class TodayPlugin : public testing::Test {
  protected:
    void SetUp() override {
        fs::copy_file(fs::path(TOLVANE_BIN_DIR) / "Today Classic.skin",
                      folders_.windows / "Today Classic.skin");
    }

    test::RunResult run_script(const std::string& script) {
        fs::path file = dir_ / "run.script";
        test::write_file(file, script);
        setenv("TOLVANE_SCRIPT", file.c_str(), 1);
        test::RunResult r = test::run({TOLVANE_TODAY_HOST, "--plugin", TOLVANE_TODAY_PLUGIN});
        unsetenv("TOLVANE_SCRIPT");
        return r;
    }

    // The host installs itself into the registry and the Windows folder it is given.
    test::OwnFolders folders_{"plugin"};
    const fs::path& dir_ = folders_.root;
};

TEST_F(TodayPlugin, WithoutTheProgramTheItemInvitesATap) {
    fs::path shot = dir_ / "idle.png";
    test::RunResult r = run_script("wait 1\ndump " + shot.string() + "\nclose\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    test::expect_matches_golden(shot, "today_item_idle_240x320.png");
}

TEST_F(TodayPlugin, ShowsThePlayingProgram) {
    test::ChildProcess server({TOLVANE_TODAY_SERVER_HELPER, "2"});
    ASSERT_EQ(server.read_line(), "ready");
    fs::path shot = dir_ / "playing.png";
    test::RunResult r = run_script("wait 1\ndump " + shot.string() + "\nclose\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // "take.wav", 01:01, play lit, record disabled.
    test::expect_matches_golden(shot, "today_item_playing_240x320.png");
}

TEST_F(TodayPlugin, RecordTapWhileStoppedSendsARecordRequest) {
    test::ChildProcess server({TOLVANE_TODAY_SERVER_HELPER, "1"});
    ASSERT_EQ(server.read_line(), "ready");
    test::RunResult r = run_script("wait 1\ntap btnRec\nclose\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The tap asks for the status (stopped, so no pause), then records with no path,
    // preset 0, not shown.
    bool recorded = false;
    for (std::string line; !recorded && !(line = server.read_line(5000)).empty();)
        recorded = line == "got 1 ,0,n";
    EXPECT_TRUE(recorded);
}

TEST_F(TodayPlugin, ActivateTapWithoutTheProgramStartsItHidden) {
    // A stand-in program in the installation folder that notes its arguments.
    fs::path noted = dir_ / "started.txt";
    fs::path program = dir_ / "Tolvane";
    test::write_file(program, "#!/bin/sh\necho \"$@\" >> " + noted.string() + "\n");
    fs::permissions(program, fs::perms::owner_all);
    auto key = platform::registry_create_key(platform::RegistryRoot::local_machine, platform::kInstallKey);
    ASSERT_TRUE(key);
    ASSERT_TRUE(platform::registry_set_string(*key, platform::kInstallDirValue, platform::from_utf8(dir_.string())));

    test::RunResult r = run_script("wait 1\ntap btnActivate\nclose\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<uint8_t> bytes = test::read_file(noted);
    std::string started(bytes.begin(), bytes.end());
    EXPECT_TRUE(started.starts_with("-hide\n")) << started;
}

}  // namespace

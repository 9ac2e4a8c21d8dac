// The explorer of the shipped skins, as a user reaches it: a tap-and-hold on a row of
// the file list opens its context menu, and "Rename" there renames the file on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "program_fixture.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

using namespace program_test;

class ExplorerProgram : public ProgramTest {
  protected:
    void TearDown() override {
        for (const std::string& name : documents()) fs::remove(documents_ / name);
    }

    std::set<std::string> documents() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(documents_))
            if (e.is_regular_file()) names.insert(e.path().filename().string());
        return names;
    }
};

TEST_F(ExplorerProgram, AHoldOnARowOpensItsMenuWhoseRenameRenamesTheFile) {
    const fs::path tone = sox_sound("tone.wav", 8000, 0.2);
    std::set<std::string> before;
    for (int i = 1; i <= 8; ++i) {
        const std::string name = "take" + std::to_string(i) + ".wav";
        fs::copy_file(tone, documents_ / name, fs::copy_options::overwrite_existing);
        before.insert(name);
    }
    // The edit holds the old name: End and Backspaces clear it, selected or not.
    std::string clear = "key End\n";
    for (int i = 0; i < 8; ++i) clear += "key Backspace\n";
    const fs::path shot = work_ / "menu.png";
    test::RunResult r = test::run(command(
        {script("rename.script", "wait 1\nhold lstFilelist\nwait 0.3\ndump " + shot.string() +
                                     "\nmenu Rename\nwait 0.3\n" + clear + "type fresh\nkey Enter\nwait 0.5\nclose\n")},
        {}));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::set<std::string> after = documents();
    ASSERT_EQ(after.size(), before.size());
    ASSERT_EQ(after.count("fresh.wav"), 1u);
    std::vector<std::string> gone;
    for (const std::string& name : before)
        if (!after.count(name)) gone.push_back(name);
    EXPECT_EQ(gone.size(), 1u);
}

}  // namespace

// The bench of the program's process tests: the test's program folder laid out as the
// build lays out the real one (skins, language files, sounds, bitmap resources), the
// built program started in it with extra environment and a script, and the running
// program's window and link status seen from the test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "link/comm_requests.h"
#include "platform/window.h"
#include "support/test_support.h"

namespace program_test {

namespace fs = std::filesystem;

inline constexpr std::u16string_view kClass = u"SkinnerClass_Tolvane";

// The running program's main window (a window of its class, not owned); null when none.
inline platform::Hwnd find_program_window() {
    platform::Hwnd found;
    platform::enum_windows([&](platform::Hwnd h) {
        if (platform::get_class_name(h) != kClass || platform::get_parent(h)) return true;
        found = h;
        return false;
    });
    return found;
}

inline platform::Hwnd wait_for_program_window() {
    for (int i = 0; i < 3000; ++i) {
        if (platform::Hwnd h = find_program_window()) return h;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

// The close request a window of another process takes: sent, not posted.
inline void close_program_window(platform::Hwnd window) {
    platform::LResult result = 0;
    (void)platform::send_message_timeout(window, platform::WM_CLOSE, 0, 0, 10000, &result);
}

// The program's state through the link, as the home-screen item asks for it (1
// stopped, 2 playing, 3 recording); 0 when no program answered. Only while the
// program runs: with "InstlDir" set, a request that finds none starts it.
inline int program_state(std::u16string* file = nullptr) {
    PlayerStatus status{};
    if (!comm_send_status(&status, false)) return 0;
    if (file) *file = status.file_name;
    return status.state;
}

inline bool wait_for_state(int state, std::u16string* file = nullptr) {
    for (int i = 0; i < 300; ++i) {
        if (program_state(file) == state) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Each test has its own program folder, documents folder and registry: a run saves
// its settings, recordings and the installation folder it was told of, none of
// which a later test may find.
class ProgramTest : public testing::Test {
  protected:
    void SetUp() override {
        for (const auto& entry : fs::directory_iterator(TOLVANE_BIN_DIR)) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && (ext == ".skin" || ext == ".ln1" || ext == ".wav"))
                fs::copy_file(entry.path(), app_ / entry.path().filename());
        }
        fs::copy(fs::path(TOLVANE_BIN_DIR) / "res", app_ / "res", fs::copy_options::recursive);
    }

    // A sox tone of 16-bit mono samples in the work folder, standing in for the
    // microphone (a sweep and a tone, so that no stretch of it repeats) or for a file
    // to play.
    fs::path sox_sound(const std::string& name, int rate, double seconds) {
        EXPECT_TRUE(test::has_tool("sox"));
        const fs::path path = work_ / name;
        test::RunResult r = test::run({"sox", "-n", "-r", std::to_string(rate), "-c", "1", "-b", "16", path.string(),
                                       "synth", std::to_string(seconds), "sine", "300-3000", "sine", "1234", "gain",
                                       "-3"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return path;
    }

    // The command that starts `program` (the built Tolvane by default) with extra
    // environment (and `env` options) and its arguments.
    static std::vector<std::string> command(const std::vector<std::string>& environment,
                                            const std::vector<std::string>& args,
                                            const std::string& program = TOLVANE_PROGRAM) {
        std::vector<std::string> argv = {"/usr/bin/env"};
        argv.insert(argv.end(), environment.begin(), environment.end());
        argv.push_back(program);
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }

    // Writes the script's steps to a file of the work folder; the environment entry
    // that runs it.
    std::string script(const std::string& name, const std::string& steps) {
        const fs::path file = work_ / name;
        test::write_file(file, steps);
        return "TOLVANE_SCRIPT=" + file.string();
    }

    // Recordings the program made in the documents folder.
    std::vector<fs::path> recordings() const {
        std::vector<fs::path> found;
        for (const auto& e : fs::recursive_directory_iterator(documents_))
            if (e.is_regular_file() && (e.path().extension() == ".mp3" || e.path().extension() == ".wav"))
                found.push_back(e.path());
        std::sort(found.begin(), found.end());  // not the folder's order, which varies
        return found;
    }

    test::OwnFolders folders_{"program"};
    const fs::path& app_ = folders_.app;
    const fs::path& documents_ = folders_.documents;
    const fs::path work_ = test::make_temp_subdir("program/work");
};

}  // namespace program_test

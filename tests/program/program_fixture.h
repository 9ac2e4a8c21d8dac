// The bench of the program's process tests: the test's program folder laid out as the
// build lays out the real one (skins, language files, sounds, bitmap resources), and
// the built program started in it with extra environment and a script.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace program_test {

namespace fs = std::filesystem;

class ProgramTest : public testing::Test {
  protected:
    void SetUp() override {
        app_ = std::getenv("TOLVANE_APP_DIR");
        documents_ = std::getenv("TOLVANE_MY_DOCUMENTS_DIR");
        work_ = test::make_temp_subdir("work");
        for (const auto& entry : fs::directory_iterator(TOLVANE_BIN_DIR)) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && (ext == ".skin" || ext == ".ln1" || ext == ".wav"))
                fs::copy_file(entry.path(), app_ / entry.path().filename(), fs::copy_options::overwrite_existing);
        }
        fs::copy(fs::path(TOLVANE_BIN_DIR) / "res", app_ / "res",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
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
        return found;
    }

    fs::path app_;
    fs::path documents_;
    fs::path work_;
};

}  // namespace program_test

// Shared helpers of the test programs: the per-process temporary folder, file
// bytes, and outside tools run without a shell.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test {

// The temporary folder of this test process (removed at exit). The path macros,
// the registry file and the session folder all point inside it.
const std::filesystem::path& temp_dir();

// A fresh empty sub-folder of temp_dir().
std::filesystem::path make_temp_subdir(const std::string& name);

std::vector<uint8_t> read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
void write_file(const std::filesystem::path& path, const std::string& text);

// The sample count of a WAV file's "fact" chunk; 0 when it has none.
uint32_t wav_fact_samples(const std::filesystem::path& file);

struct RunResult {
    int exit_code = -1;  // -1 when the program could not be started or was killed
    std::string out;     // standard output
    std::string err;     // standard error
};

// Runs a program with an argument list (no shell), waits and collects its output.
RunResult run(const std::vector<std::string>& argv, const std::string& stdin_text = {});

// True when the program is on PATH. Tests that need a tool call
// ASSERT_TRUE(test::has_tool("sox")): scripts/setup installs it, so a missing one fails.
bool has_tool(const std::string& name);

}  // namespace test

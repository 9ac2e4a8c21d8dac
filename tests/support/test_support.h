// Shared helpers of the test programs: the per-process temporary folder, file
// bytes, and outside tools run without a shell.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test {

// The temporary folder of this test process (removed at exit). The path macros,
// the registry file and the session folder all point inside it.
const std::filesystem::path& temp_dir();

// A fresh empty sub-folder of temp_dir().
std::filesystem::path make_temp_subdir(const std::string& name);

// Build outputs laid into a folder for one test and taken away again when it ends,
// so that the next test of the process finds the folder as this one did. A link,
// or a copy where the test may change or delete the file (never written through a
// link into the build); whatever stood at the name before is replaced.
class PlacedFiles {
  public:
    PlacedFiles() = default;
    PlacedFiles(const PlacedFiles&) = delete;
    PlacedFiles& operator=(const PlacedFiles&) = delete;
    ~PlacedFiles() { clear(); }
    void link(const std::filesystem::path& from, const std::filesystem::path& to);
    void copy(const std::filesystem::path& from, const std::filesystem::path& to);
    void clear();

  private:
    std::vector<std::filesystem::path> placed_;
};

// An environment variable set for a scope (and the programs started in it) and put
// back, or unset again, when the scope ends.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const std::string& value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    std::string name_;
    std::optional<std::string> was_;
};

// A registry file of a test's own, used by this process and named to the programs it
// starts (TOLVANE_REGISTRY); the process's own is used again when it ends.
class OwnRegistry {
  public:
    explicit OwnRegistry(const std::filesystem::path& file);
    ~OwnRegistry();
    OwnRegistry(const OwnRegistry&) = delete;
    OwnRegistry& operator=(const OwnRegistry&) = delete;

  private:
    std::filesystem::path was_;
    ScopedVariable variable_;
};

// A test's own program, documents and Windows folders and registry, fresh
// sub-folders of temp_dir() named in the environment the programs it starts inherit,
// removed at the end: nothing a run saved there (settings, recordings, installed
// skins, registry values) reaches a later test. This process's own code still sees
// the process's documents and Windows folders: it looks them up once.
class OwnFolders {
  public:
    explicit OwnFolders(const std::string& name);
    ~OwnFolders();
    OwnFolders(const OwnFolders&) = delete;
    OwnFolders& operator=(const OwnFolders&) = delete;

    const std::filesystem::path root;
    const std::filesystem::path app;
    const std::filesystem::path documents;
    const std::filesystem::path windows;

  private:
    ScopedVariable app_variable_;
    ScopedVariable documents_variable_;
    ScopedVariable windows_variable_;
    OwnRegistry registry_;
};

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

// Waits until `done` holds, for what threads or programs do at their own pace: a busy
// machine only makes the wait longer. False once `limit` has passed, a bound that only
// guards against a hang.
bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(120));

// True when the program is on PATH. Tests that need a tool call
// ASSERT_TRUE(test::has_tool("sox")): scripts/setup installs it, so a missing one fails.
bool has_tool(const std::string& name);

}  // namespace test

// Entry point of every test program: each process gets its own temporary
// folder, and every folder the program would touch (path macros, registry,
// session folder) is redirected into it, so tests run in parallel and leave
// nothing behind.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/audio.h"
#include "platform/ipc.h"
#include "test_support.h"
#include "user_folders.h"

namespace test {
void set_temp_dir(const std::filesystem::path& dir);
}

int main(int argc, char** argv) {
    // A death-test child re-runs this program: it shares its parent's folder
    // (which the parent removes) instead of leaving a new one behind.
    bool is_death_test_child = false;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).starts_with("--gtest_internal_run_death_test")) is_death_test_child = true;
    testing::InitGoogleTest(&argc, argv);

    // No window, no sound card: a test that wants a real back end names it.
    setenv("TOLVANE_DISPLAY", "headless", 0);
    setenv("TOLVANE_AUDIO", "null", 0);
    // Players finish at once on the null device; a test that wants it in real time says so.
    platform::set_null_audio_pacing(platform::Pacing::unpaced);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // Timed starts stay in the test's registry: no unit of the desktop's user timer
    // service; a test that wants one names a stand-in.
    setenv("TOLVANE_TIMER_SERVICE", "off", 1);
    // Dates as the "C" locale writes them ("12/31/06"), whatever the machine's is.
    setenv("LC_ALL", "C", 1);
    // sox dithers whenever it writes fewer bits than it works in (a synth to 16 bits,
    // ADPCM, a rate change) and seeds its dither and noise from the clock: every
    // fixture it made would differ from run to run, and so would an expectation
    // that rests on its exact samples or on how an encoder packs them. Its
    // repeatable mode seeds them the same every time.
    setenv("SOX_OPTS", "-R", 1);

    const char* inherited = std::getenv("TOLVANE_TEST_TEMP_DIR");
    std::filesystem::path dir;
    if (is_death_test_child && inherited) {
        dir = inherited;
    } else {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return 2;
        dir = pattern;
        setenv("TOLVANE_TEST_TEMP_DIR", dir.c_str(), 1);
    }
    test::set_temp_dir(dir);

    struct Folder {
        const char* variable;
        const char* name;
    };
    const Folder folders[] = {
        {"TOLVANE_APP_DIR", "app"},           {"TOLVANE_MY_DOCUMENTS_DIR", "documents"},
        {"TOLVANE_WINDOWS_DIR", "windows"},   {"TOLVANE_STARTUP_DIR", "startup"},
        {"TOLVANE_PROGRAMS_DIR", "programs"}, {"TOLVANE_START_MENU_DIR", "start_menu"},
        {"TOLVANE_PROGRAM_FILES_DIR", "program_files"},
    };
    for (const auto& f : folders) {
        std::filesystem::create_directories(dir / f.name);
        setenv(f.variable, (dir / f.name).c_str(), 1);
    }
    test::keep_user_files_in(dir);

    int rc = RUN_ALL_TESTS();

    if (!is_death_test_child) {
        // Shared blocks are found through the session folder, so they go before it
        // does: this process's own (held by a library global to the exit, which
        // would find the folder gone) and those of helpers a test killed.
        platform::SharedMemory::release_all();
        (void)platform::remove_unheld_shared_memory();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    return rc;
}

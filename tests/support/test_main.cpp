// Entry point of every test program: each process gets its own temporary
// folder, and every folder the program would touch (path macros, registry,
// session folder) is redirected into it, so tests run in parallel and leave
// nothing behind.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_support.h"

namespace test {
void set_temp_dir(const std::filesystem::path& dir);
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);

    std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 2;
    std::filesystem::path dir = pattern;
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
    setenv("TOLVANE_REGISTRY", (dir / "registry.xml").c_str(), 1);
    // Created by the program itself, which insists on mode 0700.
    setenv("TOLVANE_SESSION_DIR", (dir / "session").c_str(), 1);
    setenv("HOME", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);

    int rc = RUN_ALL_TESTS();

    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return rc;
}

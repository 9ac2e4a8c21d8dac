/*
 * Resolves the user's home, the data folders and the program's path from the environment, the
 * password database and /proc. Trailing slashes are stripped so that callers can append "/name".
 * Each call reads the environment again, and nothing is cached.
 */
#include "platform/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform {

namespace {

std::string get_env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string executable_path() {
    std::vector<char> buffer(1024);
    for (;;) {
        // readlink adds no NUL and cuts the path silently, so a result that fills the buffer may
        // be cut; the buffer doubles until the path fits with room to spare.
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return "";
        if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

std::string strip_trailing_slashes(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string home_folder() {
    std::string home = get_env("HOME");
    if (!home.empty()) return strip_trailing_slashes(home);
    std::vector<char> buffer(16384);
    passwd pw;
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return strip_trailing_slashes(found->pw_dir);
    return "";
}

std::string data_folder(const char* variable, const char* name) {
    std::string folder = get_env(variable);
    if (!folder.empty()) return strip_trailing_slashes(folder);
    std::string data = get_env("XDG_DATA_HOME");
    // A relative $XDG_DATA_HOME is not used, so the path falls back under the home.
    if (data.empty() || data[0] != '/') {
        std::string home = home_folder();
        if (home.empty()) return "";
        data = home + "/.local/share";
    }
    return strip_trailing_slashes(data) + "/tolvane/" + name;
}

std::string module_path() {
    std::string exe = executable_path();
    std::string app_dir = get_env("TOLVANE_APP_DIR");
    if (!app_dir.empty() && !exe.empty()) {
        // Only the file name of the real path is kept: with TOLVANE_APP_DIR=/opt/app and
        // /usr/bin/prog running, the result is /opt/app/prog.
        exe = strip_trailing_slashes(app_dir) + "/" + exe.substr(exe.rfind('/') + 1);
        if (exe.compare(0, 2, "//") == 0) exe.erase(0, 1);  // TOLVANE_APP_DIR=/
    }
    return exe;
}

}  // namespace platform

// Where the handheld's folders lie on Linux: the user's home, the folders under the
// user's data folder that stand for the handheld's special folders, and the running
// program's own path. The base library's path macros and the home-screen host both
// take them from here. Any thread. Paths are UTF-8, without a trailing "/" (the root
// stays "/").
#pragma once

#include <string>

namespace platform {

// The folder without trailing "/" (the root stays "/"), so "%macro%/x" never gives "//x".
std::string strip_trailing_slashes(std::string folder);

// $HOME, else the password database's entry; empty when neither gives one.
std::string home_folder();

// The folder of a special folder kept under the user's data folder: the environment
// variable `variable` when set (TOLVANE_WINDOWS_DIR, ...), else
// $XDG_DATA_HOME/tolvane/<name> (an absolute $XDG_DATA_HOME, else ~/.local/share);
// empty when there is no home either.
std::string data_folder(const char* variable, const char* name);

// The running program's full path (/proc/self/exe), its folder replaced by
// TOLVANE_APP_DIR when that is set; empty when it cannot be read.
std::string module_path();

}  // namespace platform

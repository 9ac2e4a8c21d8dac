/*
 * Resolves the special folders once per process, from environment variables, the XDG user-dirs
 * file and the home folder; all other path work is string slicing at the last "/" or "\".
 * expand_path_macros is the hub: it swaps a leading macro for the module path, one of its parts or
 * a special folder, then copies the rest with "\" turned into "/". normalize_path builds on it,
 * and is_same_path and is_path_prefix compare only normalized text, so "/a/./b" and "/a/b" stay
 * different.
 */
#include "base/path.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/utf.h"
#include "platform/folders.h"

namespace os {

namespace {

// An unset variable and one set to an empty value both give "", so callers treat them alike.
std::string get_env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool is_folder(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// XDG_DOCUMENTS_DIR from the environment or from user-dirs.dirs, whose lines
// read XDG_DOCUMENTS_DIR="$HOME/Documents" (or an absolute path).
std::string xdg_documents_folder(const std::string& home) {
    std::string value = get_env("XDG_DOCUMENTS_DIR");
    if (value.empty()) {
        std::string config = get_env("XDG_CONFIG_HOME");
        // An unset or relative XDG_CONFIG_HOME falls back to home + "/.config"; a file that cannot
        // be opened simply yields no lines.
        if (config.empty() || config[0] != '/') config = home + "/.config";
        std::ifstream in(config + "/user-dirs.dirs");
        const std::string key = "XDG_DOCUMENTS_DIR=";
        // No break: when the key appears on several lines, the last one wins.
        for (std::string line; std::getline(in, line);) {
            size_t start = line.find_first_not_of(" \t");
            if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
            value = line.substr(start + key.size());
            // Trailing blanks and a CR from a CRLF file go before the quotes are checked, so a
            // quoted value ending in CR still loses both quotes.
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
                value.pop_back();
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
        }
    }
    // Only a leading $HOME is replaced, whether the value came from the environment or the file:
    // "$HOME/Documents" with home "/home/u" becomes "/home/u/Documents".
    if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
    // Nothing found, or a value still relative, means no XDG answer, and documents_folder falls
    // back.
    if (value.empty() || value[0] != '/') return "";
    return platform::strip_trailing_slashes(value);
}

std::string documents_folder() {
    // The override is taken as given: it is not checked to exist or to be absolute.
    std::string folder = get_env("TOLVANE_MY_DOCUMENTS_DIR");
    if (!folder.empty()) return platform::strip_trailing_slashes(folder);
    std::string home = platform::home_folder();
    folder = xdg_documents_folder(home);
    if (!folder.empty()) return folder;
    // $HOME/Documents is used only when it already exists as a folder; otherwise the home folder
    // itself, which may be empty.
    if (!home.empty() && is_folder(home + "/Documents")) return home + "/Documents";
    return home;
}

struct SpecialFolders {
    std::u16string my_documents, windows, startup, programs, start_menu, program_files;

    SpecialFolders()
        : my_documents(liba::from_utf8(documents_folder())),
          windows(liba::from_utf8(platform::data_folder("TOLVANE_WINDOWS_DIR", "windows"))),
          startup(liba::from_utf8(platform::data_folder("TOLVANE_STARTUP_DIR", "startup"))),
          programs(liba::from_utf8(platform::data_folder("TOLVANE_PROGRAMS_DIR", "programs"))),
          start_menu(liba::from_utf8(platform::data_folder("TOLVANE_START_MENU_DIR", "start_menu"))),
          program_files(
              liba::from_utf8(platform::data_folder("TOLVANE_PROGRAM_FILES_DIR", "program_files"))) {}
};

// Looked up once; the thread-safe static makes the first use from any thread safe.
const SpecialFolders& special_folders() {
    static const SpecialFolders folders;
    return folders;
}

size_t last_separator(std::u16string_view path) {
    return path.find_last_of(u"/\\");
}

}  // namespace

bool is_separator(char16_t c) {
    return c == u'/' || c == u'\\';
}

std::u16string get_module_path() {
    return liba::from_utf8(platform::module_path());
}

// The first call builds all six folders, even when the number asked for is unknown.
std::u16string get_special_folder(int csidl) {
    const SpecialFolders& f = special_folders();
    switch (csidl) {
        case CSIDL_PERSONAL:
            return f.my_documents;
        case CSIDL_WINDOWS:
            return f.windows;
        case CSIDL_STARTUP:
            return f.startup;
        case CSIDL_PROGRAMS:
            return f.programs;
        case CSIDL_STARTMENU:
            return f.start_menu;
        case CSIDL_PROGRAM_FILES:
            return f.program_files;
        default:
            return {};
    }
}

std::u16string expand_path_macros(std::u16string_view path) {
    std::u16string result;
    size_t consumed = 0;
    // A path starting with "%app_" but matching none of the three names leaves consumed at 0 and
    // result empty, so the whole text is copied with only its backslashes changed.
    if (path.starts_with(u"%app_")) {
        std::u16string module = get_module_path();
        const std::u16string_view program_macros[] = {u"%app_full_name%", u"%app_path%", u"%app_name%"};
        // Example: module "/opt/p/prog" gives "/opt/p/prog", "/opt/p" (folder part "/opt/p/" minus
        // its separator) and "prog"; "%app_path%\x.txt" then expands to "/opt/p/x.txt".
        const std::u16string program_values[] = {module, remove_trailing_separator(get_folder_part(module)),
                                                 get_file_name(module)};
        for (size_t i = 0; i < 3; ++i) {
            if (path.starts_with(program_macros[i])) {
                result = program_values[i];
                consumed = program_macros[i].size();
                break;
            }
        }
    } else if (path.starts_with(u"%")) {
        struct Macro {
            std::u16string_view name;
            int csidl;
        };
        // An unknown %name% matches none of these and is copied unchanged.
        static constexpr Macro kFolderMacros[] = {
            {u"%my_documents%", CSIDL_PERSONAL}, {u"%windows%", CSIDL_WINDOWS},
            {u"%startup%", CSIDL_STARTUP},       {u"%programs%", CSIDL_PROGRAMS},
            {u"%start_menu%", CSIDL_STARTMENU},  {u"%program_files%", CSIDL_PROGRAM_FILES},
        };
        for (const auto& m : kFolderMacros) {
            if (path.starts_with(m.name)) {
                result = get_special_folder(m.csidl);
                consumed = m.name.size();
                break;
            }
        }
    }
    result.reserve(result.size() + path.size() - consumed);
    // Only the text after the macro is rewritten; the macro's value goes in as the lookup returned
    // it.
    for (size_t i = consumed; i < path.size(); ++i)
        result.push_back(path[i] == u'\\' ? u'/' : path[i]);
    return result;
}

std::u16string expand_path(std::u16string_view path) {
    return expand_path_macros(path);
}

int find_extension_dot(std::u16string_view path) {
    // The last dot counts only when no separator follows it: "/a.b/c" has its dot at 2 and a
    // separator at 4, so -1; "file." gives 4 and an empty extension.
    size_t dot = path.rfind(u'.');
    if (dot == std::u16string_view::npos) return -1;
    size_t sep = last_separator(path);
    if (sep != std::u16string_view::npos && sep > dot) return -1;
    return static_cast<int>(dot);
}

std::u16string get_extension(std::u16string_view path) {
    int dot = find_extension_dot(path);
    return dot < 0 ? std::u16string() : std::u16string(path.substr(static_cast<size_t>(dot) + 1));
}

std::u16string remove_extension(std::u16string_view path) {
    int dot = find_extension_dot(path);
    return std::u16string(dot < 0 ? path : path.substr(0, static_cast<size_t>(dot)));
}

std::u16string change_extension(std::u16string_view path, std::u16string_view extension) {
    std::u16string result = remove_extension(path);
    // The dot is always added, so "a.txt" with "mp3" gives "a.mp3", and an empty extension leaves
    // a trailing ".".
    result += u'.';
    result += extension;
    return result;
}

std::u16string get_folder_part(std::u16string_view path) {
    size_t sep = last_separator(path);
    return sep == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, sep + 1));
}

std::u16string get_folder_or_current(std::u16string_view path) {
    size_t sep = last_separator(path);
    // Unlike get_folder_part, the fallback "." carries no trailing separator.
    return std::u16string(sep == std::u16string_view::npos ? std::u16string_view(u".") : path.substr(0, sep + 1));
}

std::u16string get_file_name(std::u16string_view path) {
    size_t sep = last_separator(path);
    return std::u16string(sep == std::u16string_view::npos ? path : path.substr(sep + 1));
}

std::u16string get_file_title(std::u16string_view path) {
    return remove_extension(get_file_name(path));
}

std::u16string remove_trailing_separator(std::u16string_view path) {
    // Only one separator goes: "a//" becomes "a/", and "/" becomes empty.
    if (!path.empty() && is_separator(path.back())) path.remove_suffix(1);
    return std::u16string(path);
}

std::u16string get_parent_folder(std::u16string_view path) {
    // The trailing separator is dropped first, so "/a/b/" gives "/a/" rather than "/a/b/".
    return get_folder_part(remove_trailing_separator(path));
}

std::u16string combine_path(std::u16string_view folder, std::u16string_view name) {
    // For folder "/" the stripped folder is empty, so "/" with "x" gives "/x".
    if (folder.empty()) return std::u16string(name);
    std::u16string result = remove_trailing_separator(folder);
    result += u'/';
    result += name;
    return result;
}

std::u16string normalize_path(std::u16string_view path) {
    return remove_trailing_separator(expand_path_macros(path));
}

bool is_same_path(std::u16string_view a, std::u16string_view b) {
    return normalize_path(a) == normalize_path(b);
}

bool is_path_prefix(std::u16string_view folder, std::u16string_view path) {
    std::u16string f = normalize_path(folder);
    std::u16string p = normalize_path(path);
    // Equal paths never count, since the folder must be strictly shorter. After this test, an
    // empty normalized folder (from "/") contains any path starting with "/", and a folder still
    // ending in "/", as "/a//" normalized to "/a/", is already whole at its end.
    if (f.size() >= p.size() || p.compare(0, f.size(), f) != 0) return false;
    // Only a whole leading component counts: "/a" is not a prefix of "/ab".
    return (!f.empty() && f.back() == u'/') || p[f.size()] == u'/';
}

}  // namespace os

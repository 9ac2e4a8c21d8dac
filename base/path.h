// Paths and path macros. Paths are native Linux paths written with "/"; text
// from the handheld's world may use "\" as well, so both count as separators
// wherever a function looks for one. Only the module-path and special-folder
// queries touch the system; everything else is pure text work. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace os {

// The handheld's special-folder numbers that have a path macro.
constexpr int CSIDL_PROGRAMS = 2;
constexpr int CSIDL_PERSONAL = 5;
constexpr int CSIDL_STARTUP = 7;
constexpr int CSIDL_STARTMENU = 11;
constexpr int CSIDL_WINDOWS = 36;
constexpr int CSIDL_PROGRAM_FILES = 38;

// Expands a macro at the very start of the path ("%app_full_name%",
// "%app_path%", "%app_name%", "%my_documents%", "%windows%", "%startup%",
// "%programs%", "%start_menu%", "%program_files%"; exact case) and turns every
// "\" of the rest into "/". A macro anywhere else stays as it is.
std::u16string expand_path_macros(std::u16string_view path);
// The same (the name file operations use).
std::u16string expand_path(std::u16string_view path);

// Full path of the running program file. When TOLVANE_APP_DIR is set, the
// program is taken to live there: that folder + "/" + the executable's name.
// Empty when the executable cannot be found.
std::u16string get_module_path();

// The folder of a special-folder number above (no trailing "/"); empty for any
// other number. Looked up once, at first use:
//   CSIDL_PERSONAL: TOLVANE_MY_DOCUMENTS_DIR, else the XDG documents folder,
//     else $HOME/Documents when it exists, else $HOME;
//   the others: TOLVANE_<NAME>_DIR, else $XDG_DATA_HOME/tolvane/<name>
//     (~/.local/share/tolvane/<name>), name = windows, startup, programs,
//     start_menu, program_files. The folders are not created.
std::u16string get_special_folder(int csidl);

bool is_separator(char16_t c);  // "/" or "\"

// Index of the extension dot of the last component; -1 when there is none.
int find_extension_dot(std::u16string_view path);
std::u16string get_extension(std::u16string_view path);     // after the dot; empty when none
std::u16string remove_extension(std::u16string_view path);  // before the dot; the whole path when none
std::u16string change_extension(std::u16string_view path, std::u16string_view extension);  // + "." + ext
std::u16string get_folder_part(std::u16string_view path);            // up to and including the last separator
std::u16string get_folder_or_current(std::u16string_view path);      // the folder part; "." when there is none
std::u16string get_file_name(std::u16string_view path);              // after the last separator
std::u16string get_file_title(std::u16string_view path);             // file name without its extension
std::u16string remove_trailing_separator(std::u16string_view path);  // at most one removed
std::u16string get_parent_folder(std::u16string_view path);          // containing folder, with its separator
// folder (one trailing separator removed) + "/" + name; the name alone for an empty folder.
std::u16string combine_path(std::u16string_view folder, std::u16string_view name);

// Macros expanded ("\" becomes "/"), one trailing separator removed. The file
// system is case-sensitive, so the case is kept.
std::u16string normalize_path(std::u16string_view path);
// Equal after normalize_path.
bool is_same_path(std::u16string_view a, std::u16string_view b);
// True when `folder` names a folder that contains `path` (at any depth): the
// normalised folder is strictly shorter, begins the normalised path, and ends
// at a separator there ("/a" contains "/a/b" but not "/ab").
bool is_path_prefix(std::u16string_view folder, std::u16string_view path);

}  // namespace os

/*
 * Checks path handling: expanding a leading %name% macro, splitting a path into folder, name and
 * extension, joining and trimming separators, and exact comparison. Most cases run in this
 * process, whose folders come from per-folder environment overrides set by the test main. The last
 * test starts path_helper through env -i, so the fallbacks can be seen without those overrides:
 * $HOME, the XDG variables and user-dirs file, and the executable's own location. Expanded and
 * normalized output uses forward slashes only.
 */
#include "base/path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/utf.h"
#include "support/test_support.h"

namespace {

// Reads an environment variable as UTF-16 so it can be compared with expanded paths.
std::u16string env16(const char* name) {
    return liba::from_utf8(std::getenv(name));
}

TEST(Path, ExpandsLeadingMacros) {
    const std::u16string app = env16("TOLVANE_APP_DIR");  // set by the test main
    struct Case {
        std::u16string path;
        std::u16string expected;
    };
    // Only one macro is replaced, and only when the whole lower-case %name% token opens the path.
    // Every backslash in the result becomes a forward slash, even when nothing expands, as the
    // plain cases at the end show.
    const Case cases[] = {
        {u"%app_path%/skins/a.skin", app + u"/skins/a.skin"},
        {u"%app_path%\\skins\\a.skin", app + u"/skins/a.skin"},
        {u"%app_path%", app},
        {u"%app_full_name%", app + u"/test_base"},
        {u"%app_name%", u"test_base"},
        {u"%my_documents%\\a.wav", env16("TOLVANE_MY_DOCUMENTS_DIR") + u"/a.wav"},
        {u"%windows%/x", env16("TOLVANE_WINDOWS_DIR") + u"/x"},
        {u"%startup%", env16("TOLVANE_STARTUP_DIR")},
        {u"%programs%", env16("TOLVANE_PROGRAMS_DIR")},
        {u"%start_menu%", env16("TOLVANE_START_MENU_DIR")},
        {u"%program_files%\\p", env16("TOLVANE_PROGRAM_FILES_DIR") + u"/p"},
        {u"%my_documents%%windows%", env16("TOLVANE_MY_DOCUMENTS_DIR") + u"%windows%"},  // one macro only
        {u"%APP_PATH%\\x", u"%APP_PATH%/x"},                                             // exact case only
        {u"x\\%windows%", u"x/%windows%"},                                               // only at the start
        {u"%windows", u"%windows"},
        {u"app_path\\a", u"app_path/a"},
        {u"\\dir/f\\g", u"/dir/f/g"},
        {u"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(os::expand_path_macros(c.path), c.expected) << liba::to_utf8(c.path);
        EXPECT_EQ(os::expand_path(c.path), c.expected) << liba::to_utf8(c.path);
    }
    // The module path is the app directory plus the test executable's name, the same value
    // %app_full_name% gives.
    EXPECT_EQ(os::get_module_path(), app + u"/test_base");
    EXPECT_EQ(os::get_special_folder(os::CSIDL_PERSONAL), env16("TOLVANE_MY_DOCUMENTS_DIR"));
    // An id that names no folder yields an empty string.
    EXPECT_EQ(os::get_special_folder(0), u"");
}

TEST(Path, SplitsPaths) {
    struct Case {
        std::u16string path;
        int dot;
        std::u16string folder, name, extension, without_extension, title, parent;
    };
    // dot is the index of the extension's dot in the whole path, or -1 when the file name has
    // none; a dot in a folder name, as in /dir.x/file, does not count, and either separator kind
    // ends a folder. For /dir/song.mp3 the dot is at 9, giving extension mp3 and /dir/song. A
    // leading dot also counts, so .profile has an empty title.
    const Case cases[] = {
        {u"a/b\\c", -1, u"a/b\\", u"c", u"", u"a/b\\c", u"c", u"a/b\\"},
        {u"/dir/song.mp3", 9, u"/dir/", u"song.mp3", u"mp3", u"/dir/song", u"song", u"/dir/"},
        {u"/dir.x/file", -1, u"/dir.x/", u"file", u"", u"/dir.x/file", u"file", u"/dir.x/"},
        {u"\\dir.x\\file", -1, u"\\dir.x\\", u"file", u"", u"\\dir.x\\file", u"file", u"\\dir.x\\"},
        {u"/d/a.b.c", 6, u"/d/", u"a.b.c", u"c", u"/d/a.b", u"a.b", u"/d/"},
        {u"/d/.profile", 3, u"/d/", u".profile", u"profile", u"/d/", u"", u"/d/"},
        {u"name.txt", 4, u"", u"name.txt", u"txt", u"name", u"name", u""},
        {u"/a/b/", -1, u"/a/b/", u"", u"", u"/a/b/", u"", u"/a/"},
        {u"/", -1, u"/", u"", u"", u"/", u"", u""},
        {u"", -1, u"", u"", u"", u"", u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(liba::to_utf8(c.path));
        EXPECT_EQ(os::find_extension_dot(c.path), c.dot);
        EXPECT_EQ(os::get_folder_part(c.path), c.folder);
        // An empty folder part becomes "." so the caller still gets a folder it can use.
        EXPECT_EQ(os::get_folder_or_current(c.path), c.folder.empty() ? std::u16string(u".") : c.folder);
        EXPECT_EQ(os::get_file_name(c.path), c.name);
        EXPECT_EQ(os::get_extension(c.path), c.extension);
        EXPECT_EQ(os::remove_extension(c.path), c.without_extension);
        EXPECT_EQ(os::get_file_title(c.path), c.title);
        // The parent of a path that ends in a separator is the folder above it: /a/b/ gives /a/,
        // and / gives empty.
        EXPECT_EQ(os::get_parent_folder(c.path), c.parent);
    }
    // With no dot in the file name, change_extension appends one, and an empty extension still
    // leaves the dot, giving "a.".
    EXPECT_EQ(os::change_extension(u"/d/a.txt", u"mp3"), u"/d/a.mp3");
    EXPECT_EQ(os::change_extension(u"/d.x/f", u"wav"), u"/d.x/f.wav");
    EXPECT_EQ(os::change_extension(u"a", u""), u"a.");
}

TEST(Path, JoinsAndTrims) {
    // At most one trailing separator of either kind is removed, so / becomes empty and /a// keeps
    // one.
    EXPECT_EQ(os::remove_trailing_separator(u"/"), u"");
    EXPECT_EQ(os::remove_trailing_separator(u"/a//"), u"/a/");  // one at most
    EXPECT_EQ(os::remove_trailing_separator(u"\\a\\"), u"\\a");
    EXPECT_EQ(os::remove_trailing_separator(u"/a"), u"/a");

    struct Case {
        std::u16string folder, name, expected;
    };
    // combine_path adds a forward slash between a non-empty folder and the name unless the folder
    // already ends in one; a trailing backslash is replaced by a forward slash, and an empty name
    // leaves the folder with a slash.
    const Case cases[] = {
        {u"", u"n", u"n"},      {u"/", u"n", u"/n"},        {u"/a/", u"n", u"/a/n"},
        {u"/a", u"n", u"/a/n"}, {u"\\a\\", u"n", u"\\a/n"}, {u"/a", u"", u"/a/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(os::combine_path(c.folder, c.name), c.expected);
}

TEST(Path, ComparesWholePathsExactly) {
    const std::u16string app = env16("TOLVANE_APP_DIR");
    // normalize_path expands macros, turns backslashes into slashes and drops one trailing
    // separator, keeping case as it is.
    EXPECT_EQ(os::normalize_path(u"%app_path%\\A.TXT\\"), app + u"/A.TXT");
    EXPECT_TRUE(os::is_same_path(u"%app_path%\\A.TXT", app + u"/A.TXT/"));
    EXPECT_TRUE(os::is_same_path(u"/a/b/", u"\\a\\b"));
    EXPECT_FALSE(os::is_same_path(u"%app_path%\\A.TXT", app + u"/a.txt"));  // case-sensitive file system
    EXPECT_FALSE(os::is_same_path(u"/a/b//", u"/a/b"));  // only one trailing separator is ignored

    struct Case {
        std::u16string folder, path;
        bool prefix;
    };
    // is_path_prefix compares after the same expansion, so %app_path% matches the literal app
    // directory. folder must be strictly shorter and must end at a separator in path. /a and /a/
    // are false because the trailing separator is dropped, which leaves the two equal.
    const Case cases[] = {
        {u"/a", u"/a/b", true},
        {u"/a", u"/a/b/c", true},
        {u"/a/", u"/a/b", true},
        {u"\\a", u"/a/b", true},
        {u"/", u"/a", true},
        {u"%app_path%", u"%app_path%/skins", true},
        {u"%app_path%", app + u"/skins", true},
        {u"/a", u"/ab", false},  // not at a separator
        {u"/a", u"/a", false},   // not strictly shorter
        {u"/a", u"/a/", false},
        {u"/a/b", u"/a", false},
        {u"/A", u"/a/b", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(os::is_path_prefix(c.folder, c.path), c.prefix)
            << liba::to_utf8(c.folder) << " in " << liba::to_utf8(c.path);
}

// The folders behind the macros when no TOLVANE_*_DIR overrides them, checked in
// a helper process started with a clean environment.
std::vector<std::string> expand_in(const std::vector<std::string>& env,
                                   const std::vector<std::string>& paths) {
    // env -i starts the helper with only the listed variables, so none of the overrides set for
    // this process reach it.
    std::vector<std::string> argv = {"env", "-i"};
    argv.insert(argv.end(), env.begin(), env.end());
    // path_helper prints one expanded path per line, in argument order, so the returned lines line
    // up with paths.
    argv.push_back(TOLVANE_BIN_DIR "/path_helper");
    argv.insert(argv.end(), paths.begin(), paths.end());
    test::RunResult r = test::run(argv);
    // If the exit code is not zero, the helper's stderr appears in the failure message.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(Path, FindsUserFoldersWithoutOverrides) {
    namespace fs = std::filesystem;
    // Fresh temporary folders serve as $HOME and the XDG data folder, so the results don't depend
    // on the real user's files.
    const std::string home = test::make_temp_subdir("home").string();
    const std::string data = test::make_temp_subdir("xdg_data").string();

    // Nothing configured: $HOME, and the data folders under ~/.local/share.
    EXPECT_EQ(expand_in({"HOME=" + home}, {"%my_documents%", "%windows%\\h.htm", "%program_files%"}),
              (std::vector<std::string>{home, home + "/.local/share/tolvane/windows/h.htm",
                                        home + "/.local/share/tolvane/program_files"}));

    // $HOME/Documents once it exists; XDG_DATA_HOME moves the data folders.
    fs::create_directories(home + "/Documents");
    // With XDG_DATA_HOME set, the data folders move from ~/.local/share to that folder, still
    // under the program's own subfolder.
    EXPECT_EQ(expand_in({"HOME=" + home, "XDG_DATA_HOME=" + data},
                        {"%my_documents%", "%startup%", "%programs%", "%start_menu%"}),
              (std::vector<std::string>{home + "/Documents", data + "/tolvane/startup",
                                        data + "/tolvane/programs", data + "/tolvane/start_menu"}));

    // The XDG user-dirs file wins over $HOME/Documents; the environment over both.
    fs::create_directories(home + "/.config");
    // The user-dirs file gives quoted, $HOME-relative folders; only the documents line affects
    // %my_documents%, and the comment and music lines don't.
    test::write_file(home + "/.config/user-dirs.dirs",
                     "# comment\nXDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    EXPECT_EQ(expand_in({"HOME=" + home}, {"%my_documents%/x"}),
              (std::vector<std::string>{home + "/Papers/x"}));
    // An XDG_DOCUMENTS_DIR variable in the environment beats the file.
    EXPECT_EQ(expand_in({"HOME=" + home, "XDG_DOCUMENTS_DIR=/srv/docs"}, {"%my_documents%"}),
              (std::vector<std::string>{"/srv/docs"}));
    // The per-folder overrides beat all of these, and a trailing slash in an override is not
    // doubled: /t/docs/ joined with /x gives /t/docs/x.
    EXPECT_EQ(expand_in({"HOME=" + home, "TOLVANE_MY_DOCUMENTS_DIR=/t/docs/", "TOLVANE_WINDOWS_DIR=/t/win"},
                        {"%my_documents%/x", "%windows%"}),
              (std::vector<std::string>{"/t/docs/x", "/t/win"}));

    // The program values come from the executable unless TOLVANE_APP_DIR moves them.
    EXPECT_EQ(expand_in({"HOME=" + home}, {"%app_full_name%", "%app_path%", "%app_name%"}),
              (std::vector<std::string>{fs::canonical(TOLVANE_BIN_DIR "/path_helper").string(),
                                        fs::canonical(TOLVANE_BIN_DIR).string(), "path_helper"}));
    // Without overrides, the program values are the canonical executable path, its folder and its
    // bare name. An app-directory override replaces the folder but keeps the executable's own name
    // in %app_full_name%.
    EXPECT_EQ(expand_in({"TOLVANE_APP_DIR=/opt/t"}, {"%app_full_name%", "%app_path%/s"}),
              (std::vector<std::string>{"/opt/t/path_helper", "/opt/t/s"}));
}

}  // namespace

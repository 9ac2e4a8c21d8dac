#include "base/finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/utf.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Records every visit as "F <path>" or "D <path>"; `stop` decides when a visitor returns false.
class Recorder : public os::Finder {
  public:
    std::vector<std::string> visits;
    std::function<bool(const std::string&)> stop = [](const std::string&) { return false; };

    bool on_file(const std::u16string& path) override { return visit("F ", path); }
    bool on_folder(const std::u16string& path) override { return visit("D ", path); }
    bool on_passed_over(const std::u16string& folder, const std::u16string& name) override {
        return visit("P ", folder + u" " + name);
    }

  private:
    bool visit(const char* kind, const std::u16string& path) {
        visits.push_back(kind + liba::to_utf8(path));
        return !stop(visits.back());
    }
};

// root/ a.wav B.WAV notes.txt sub.wav/ (a folder) linked.wav -> sub.wav (a folder link)
//       sub.wav/ c.wav deep/ d.wav
//       other/ e.wav
fs::path make_tree() {
    fs::path root = test::make_temp_subdir("tree");
    for (const char* file :
         {"a.wav", "B.WAV", "notes.txt", "sub.wav/c.wav", "sub.wav/deep/d.wav", "other/e.wav"}) {
        fs::create_directories((root / file).parent_path());
        test::write_file(root / file, std::string("x"));
    }
    fs::create_directory_symlink(root / "sub.wav", root / "linked.wav");
    return root;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST(Finder, FilesComeFirstAndFoldersAreNeverFiles) {
    const fs::path root = make_tree();
    const std::string r = root.string();
    Recorder finder;
    EXPECT_TRUE(finder.find(liba::from_utf8(r), u"*.wav", u"*", false));
    // The files (the folder sub.wav and the folder link are none), then the folders.
    ASSERT_EQ(finder.visits.size(), 5u);
    const std::vector<std::string> files(finder.visits.begin(), finder.visits.begin() + 2);
    const std::vector<std::string> folders(finder.visits.begin() + 2, finder.visits.end());
    EXPECT_EQ(sorted(files), (std::vector<std::string>{"F " + r + "/B.WAV", "F " + r + "/a.wav"}));
    EXPECT_EQ(sorted(folders), (std::vector<std::string>{"D " + r + "/linked.wav", "D " + r + "/other",
                                                         "D " + r + "/sub.wav"}));

    // A folder mask that matches nothing lists files only.
    Recorder files_only;
    files_only.find(liba::from_utf8(r), u"*.TXT", u"find.nothing", true);
    EXPECT_EQ(files_only.visits, std::vector<std::string>{"F " + r + "/notes.txt"});
}

TEST(Finder, RecursionIsDepthFirst) {
    const fs::path root = make_tree();
    const std::string r = root.string();
    Recorder finder;
    finder.find(liba::from_utf8(r), u"*.wav", u"*", true);
    auto at = [&](const std::string& visit) {
        return std::find(finder.visits.begin(), finder.visits.end(), visit) - finder.visits.begin();
    };
    EXPECT_EQ(at("F " + r + "/sub.wav/c.wav"), at("D " + r + "/sub.wav") + 1);
    EXPECT_EQ(at("D " + r + "/sub.wav/deep"), at("D " + r + "/sub.wav") + 2);
    EXPECT_EQ(at("F " + r + "/sub.wav/deep/d.wav"), at("D " + r + "/sub.wav") + 3);
    EXPECT_EQ(at("F " + r + "/other/e.wav"), at("D " + r + "/other") + 1);
    // The folder link is walked as the folder it leads to.
    EXPECT_EQ(at("F " + r + "/linked.wav/c.wav"), at("D " + r + "/linked.wav") + 1);
    EXPECT_EQ(finder.visits.size(), 12u);
}

TEST(Finder, AFolderLinkThatLeadsBackIsAFile) {
    // root/ a/ x.wav up -> root   back -> a   across -> b/
    //       b/ loop -> a   (a/across/loop leads to a again through two links)
    const fs::path root = test::make_temp_subdir("loops");
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    test::write_file(root / "a" / "x.wav", std::string("x"));
    fs::create_directory_symlink(root, root / "a" / "up");
    fs::create_directory_symlink(root / "a", root / "a" / "back");
    fs::create_directory_symlink(root / "b", root / "a" / "across");
    fs::create_directory_symlink(root / "a", root / "b" / "loop");
    const std::string a = (root / "a").string();
    Recorder finder;
    finder.find(liba::from_utf8(a), u"*", u"*", true);
    // The links that lead back are files: nothing is walked twice.
    EXPECT_EQ(sorted(finder.visits),
              (std::vector<std::string>{"D " + a + "/across", "F " + a + "/across/loop", "F " + a + "/back",
                                        "F " + a + "/up", "F " + a + "/x.wav"}));
}

TEST(Finder, PassesOverNamesHoldingABackslashOrNotUtf8AndTellsOfThem) {
    // "..\Precious.wav" inside old/ must never come out as a path: it would read
    // as Precious.wav beside old/. Each such entry, file or folder, is told of once
    // by its folder and name.
    const fs::path root = test::make_temp_subdir("backslash");
    test::write_file(root / "Precious.wav", std::string("keep"));
    fs::create_directories(root / "old" / "..\\sub");
    test::write_file(root / "old" / "..\\Precious.wav", std::string("x"));
    test::write_file(root / "old" / "plain.wav", std::string("x"));
    test::write_file(root / "old" / "bad\xFF.wav", std::string("x"));
    const std::string old = (root / "old").string();
    Recorder finder;
    finder.find(liba::from_utf8(old), u"*", u"*", true);
    EXPECT_EQ(sorted(finder.visits), (std::vector<std::string>{"F " + old + "/plain.wav", "P " + old + " ..\\Precious.wav",
                                                               "P " + old + " ..\\sub", "P " + old + " bad\uFFFD.wav"}));
}

TEST(Finder, AFalseEndsOnlyTheFolderItCameFrom) {
    const fs::path root = make_tree();
    const std::string r = root.string();

    Recorder first_file;
    first_file.stop = [](const std::string& visit) { return visit[0] == 'F'; };
    first_file.find(liba::from_utf8(r), u"*", u"*", true);
    ASSERT_EQ(first_file.visits.size(), 1u);  // no more files and no folders

    // Stopping inside sub.wav leaves the walk of the root going.
    Recorder inner;
    inner.stop = [&](const std::string& visit) { return visit == "F " + r + "/sub.wav/c.wav"; };
    inner.find(liba::from_utf8(r), u"*.wav", u"*", true);
    auto has = [&](const std::string& visit) {
        return std::find(inner.visits.begin(), inner.visits.end(), visit) != inner.visits.end();
    };
    EXPECT_FALSE(has("D " + r + "/sub.wav/deep"));
    EXPECT_TRUE(has("F " + r + "/other/e.wav"));
}

TEST(Finder, KeepsTheFolderTextAsGivenAndSkipsMissingFolders) {
    test::write_file(test::temp_dir() / "documents" / "memo.wav", std::string("x"));
    Recorder finder;
    EXPECT_TRUE(finder.find(u"%my_documents%", u"*.wav", u"find.nothing", false));
    EXPECT_EQ(finder.visits, std::vector<std::string>{"F %my_documents%/memo.wav"});

    Recorder missing;
    EXPECT_TRUE(missing.find(u"/no/such/folder", u"*", u"*", true));
    EXPECT_TRUE(missing.visits.empty());
}

TEST(Finder, MasksMatchWithoutRegardToCase) {
    struct Case {
        std::u16string name, mask;
        bool matches;
    };
    const Case cases[] = {
        {u"a.wav", u"*.WAV", true},
        {u"a.wave", u"*.wav", false},
        {u"README", u"*.*", true},
        {u"take.mp3.wav", u"*.wav", true},
        {u"abc", u"a?c", true},
        {u"ac", u"a?c", false},
        {u"aXbXc", u"a*b*c", true},
        {u"ab", u"a*b*c", false},
        {u"", u"*", true},
        {u"find.nothing", u"find.nothing", true},
        {u"\u00C4.wav", u"\u00E4.*", true},
        {u"x", u"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(os::matches_mask(c.name, c.mask), c.matches)
            << liba::to_utf8(c.name) << " ~ " << liba::to_utf8(c.mask);
}

}  // namespace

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

  private:
    bool visit(const char* kind, const std::u16string& path) {
        visits.push_back(kind + liba::to_utf8(path));
        return !stop(visits.back());
    }
};

// root/ a.wav B.WAV notes.txt sub.wav/ (a folder) linked.wav -> sub.wav (a link)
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
    // Four visits of files (the folder sub.wav is not one; the link is), then the folders.
    ASSERT_EQ(finder.visits.size(), 5u);
    const std::vector<std::string> files(finder.visits.begin(), finder.visits.begin() + 3);
    const std::vector<std::string> folders(finder.visits.begin() + 3, finder.visits.end());
    EXPECT_EQ(sorted(files),
              (std::vector<std::string>{"F " + r + "/B.WAV", "F " + r + "/a.wav", "F " + r + "/linked.wav"}));
    EXPECT_EQ(sorted(folders), (std::vector<std::string>{"D " + r + "/other", "D " + r + "/sub.wav"}));

    // A folder mask that matches nothing lists files only.
    Recorder files_only;
    files_only.find(liba::from_utf8(r), u"*.TXT", u"find.nothing", true);
    EXPECT_EQ(files_only.visits, std::vector<std::string>{"F " + r + "/notes.txt"});
}

TEST(Finder, RecursionIsDepthFirstAndNeverThroughALink) {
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
    EXPECT_EQ(finder.visits.size(), 9u);  // nothing under linked.wav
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

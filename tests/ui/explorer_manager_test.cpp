#include "ui/explorer_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_manager.h"

namespace {

using namespace ui_test;
using Manager = Scripted<ExplorerManager>;
using Paths = FileManager::Paths;

// src holds a.wav with its bookmark file a.wav.bm; dst is empty.
struct Tree : SrcDst {
    explicit Tree(const std::string& name) : SrcDst(name) {
        make_file(src / "a.wav", 40000, 'a');
        make_file(src / "a.wav.bm", 48, 'm');
    }
};

TEST(ExplorerManager, BookmarkFilesJoinTheListRightAfterTheirFile) {
    Tree t("companions");
    make_file(t.src / "b.wav", 10);
    fs::create_directories(t.src / "d");
    make_file(t.src / "d.bm", 10);
    fs::create_directories(t.src / "c.wav.bm");  // a folder is no bookmark file
    make_file(t.src / "c.wav", 10);
    ExplorerManager m;
    EXPECT_EQ(m.add_bookmark_files({u(t.src / "a.wav"), u(t.src / "b.wav"), u(t.src / "d"), u(t.src / "c.wav")}),
              (Paths{u(t.src / "a.wav"), u(t.src / "a.wav.bm"), u(t.src / "b.wav"), u(t.src / "d"),
                     u(t.src / "c.wav")}));
    // Chosen as well, it is not listed twice.
    EXPECT_EQ(m.add_bookmark_files({u(t.src / "a.wav"), u(t.src / "a.wav.bm")}),
              (Paths{u(t.src / "a.wav"), u(t.src / "a.wav.bm")}));
}

TEST(ExplorerManager, DeletingAFileDeletesItsBookmarkFileAfterIt) {
    Tree t("delete");
    Manager m;
    EXPECT_TRUE(m.delete_items({u(t.src / "a.wav")}));
    EXPECT_EQ(m.finished(), (std::vector<std::string>{"a.wav", "a.wav.bm"}));
    EXPECT_TRUE(fs::is_empty(t.src));
}

TEST(ExplorerManager, OverwritingBothAnswersOnceWithYesToAll) {
    Tree t("overwrite");
    make_file(t.dst / "a.wav", 10, 'o');
    make_file(t.dst / "a.wav.bm", 10, 'o');
    for (auto answers : {std::vector<int>{ConfirmForm::YES_TO_ALL}, std::vector<int>{ConfirmForm::YES, ConfirmForm::YES}}) {
        Manager m;
        m.answers.assign(answers.begin(), answers.end());
        EXPECT_TRUE(m.copy_items({u(t.src / "a.wav")}, u(t.dst)));
        EXPECT_EQ(m.questions.size(), answers.size());
        EXPECT_TRUE(same_tree(t.src, t.dst));
        make_file(t.dst / "a.wav.bm", 10, 'o');
    }
}

TEST(ExplorerManager, ABookmarkFileStaysWithAFileThatDoesNotGo) {
    struct Case {
        std::string what;
        std::vector<int> answers;
        bool in_use;
        std::vector<std::string> questions, errors;
    };
    const Case cases[] = {
        {"move", {ConfirmForm::NO}, false, {"overwrite a.wav"}, {}},
        {"copy", {ConfirmForm::NO_TO_ALL}, false, {"overwrite a.wav"}, {}},
        {"move", {}, true, {}, {"move a.wav"}},
        {"delete", {}, true, {}, {"delete a.wav"}},
    };
    int i = 0;
    for (const auto& c : cases) {
        Tree t("stays" + std::to_string(i++));
        if (!c.in_use) make_file(t.dst / "a.wav", 10, 'o');
        Manager m;
        m.go_on_after_error = true;
        m.answers.assign(c.answers.begin(), c.answers.end());
        if (c.in_use) m.set_paths_in_use({u(t.src / "a.wav")});
        const Paths list{u(t.src / "a.wav")};
        EXPECT_TRUE(c.what == "delete" ? m.delete_items(list)
                    : c.what == "move" ? m.move_items(list, u(t.dst))
                                       : m.copy_items(list, u(t.dst)));
        EXPECT_EQ(m.questions, c.questions) << i;
        EXPECT_EQ(m.errors, c.errors) << i;
        EXPECT_EQ(read(t.src / "a.wav.bm").size(), 48u) << i;
        EXPECT_FALSE(fs::exists(t.dst / "a.wav.bm")) << i;
        EXPECT_EQ(m.steps.back().total, 1.0);
    }
}

TEST(ExplorerManager, RenameTakesTheBookmarkFileAlong) {
    Tree t("rename");
    make_file(t.src / "b.wav", 10, 'b');
    make_file(t.src / "b.wav.bm", 10, 'b');
    set_read_only(t.src / "a.wav.bm");
    const std::string audio = read(t.src / "a.wav"), marks = read(t.src / "a.wav.bm");
    Manager declined;
    declined.answers = {ConfirmForm::NO};
    EXPECT_TRUE(declined.rename_item(u(t.src / "a.wav"), u"b.wav"));
    EXPECT_EQ(read(t.src / "a.wav.bm"), marks);
    EXPECT_EQ(read(t.src / "b.wav.bm").size(), 10u);

    Manager m;
    m.answers = {ConfirmForm::YES};
    EXPECT_TRUE(m.rename_item(u(t.src / "a.wav"), u"b.wav"));
    EXPECT_EQ(m.finished(), (std::vector<std::string>{"b.wav", "b.wav.bm"}));  // the old pair deleted first
    EXPECT_EQ(read(t.src / "b.wav"), audio);
    EXPECT_EQ(read(t.src / "b.wav.bm"), marks);
    EXPECT_FALSE(is_read_only(t.src / "b.wav.bm"));
    EXPECT_FALSE(fs::exists(t.src / "a.wav"));
    EXPECT_FALSE(fs::exists(t.src / "a.wav.bm"));
}

}  // namespace

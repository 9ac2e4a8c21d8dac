/*
 * Tests of FileManager's copy, move, delete and rename, run mostly through Scripted<FileManager>,
 * which takes preset confirmation answers and records each question, error and progress step as a
 * short string such as "overwrite a.wav" or "self a.wav". Each test builds its own tree under a
 * fresh temporary subfolder, runs one operation, then checks the returned flag, the recorded
 * strings and what is left on disk. A plain FileManager, with no scripted answers, is used where
 * questions should end as a cancel. The cases cover remembered answers, target checks made before
 * any step, read-only files, cancelling part way, progress totals, links, unreachable names,
 * rename rules, paths in use and confirm_overwrite.
 */
#include "ui/file_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/file_info.h"
#include "scripted_manager.h"

namespace {

using namespace ui_test;
using Manager = Scripted<FileManager>;
using Paths = FileManager::Paths;

// Three files in src, each with a different file of the same name in dst.
struct OverwriteTree : SrcDst {
    // Source files are 300 bytes and targets 200 bytes, so a replaced target can be told from an
    // untouched one.
    explicit OverwriteTree(const std::string& name) : SrcDst(name) {
        for (std::string f : {"a.wav", "b.wav", "c.wav"}) {
            make_file(src / f, 300, 'n');
            make_file(dst / f, 200, 'o');
        }
    }
    // The sources are listed in the order a, b, c, and the answers below are used up in that
    // order: {YES, NO_TO_ALL} replaces only a.wav.
    Paths list() const { return {u(src / "a.wav"), u(src / "b.wav"), u(src / "c.wav")}; }
    // Gives one character per file, "R" where the target now matches its source and "-" where it
    // doesn't; "R--" means only a.wav was overwritten.
    std::string replaced() const {
        std::string r;
        for (std::string f : {"a.wav", "b.wav", "c.wav"}) r += same_file(src / f, dst / f) ? "R" : "-";
        return r;
    }
};

// One overwrite question per file unless an answer covers the rest: a YES_TO_ALL or NO_TO_ALL as
// the second answer leaves two questions instead of three, and a CANCEL ends the copy at the first
// question with false.
TEST(FileManager, RemembersAnswersPerKindOfQuestion) {
    struct Case {
        std::vector<int> answers;
        size_t questions;
        std::string replaced;
        bool result;
    };
    // A NO skips one file and the copy still succeeds; only the CANCEL row returns false.
    const Case cases[] = {
        {{ConfirmForm::YES, ConfirmForm::YES, ConfirmForm::YES}, 3, "RRR", true},
        {{ConfirmForm::NO, ConfirmForm::NO, ConfirmForm::NO}, 3, "---", true},
        {{ConfirmForm::YES, ConfirmForm::YES_TO_ALL}, 2, "RRR", true},
        {{ConfirmForm::YES, ConfirmForm::NO_TO_ALL}, 2, "R--", true},
        {{ConfirmForm::CANCEL}, 1, "---", false},
    };
    // Names a fresh tree per case; it is raised before the failure messages use it, so the first
    // case is labelled 1.
    int i = 0;
    for (const auto& c : cases) {
        OverwriteTree tree("answers" + std::to_string(i++));
        Manager m;
        // The answers are used up in order, one for each question the copy asks.
        m.answers.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(m.copy_items(tree.list(), u(tree.dst)), c.result) << i;
        EXPECT_EQ(m.questions.size(), c.questions) << i;
        EXPECT_EQ(tree.replaced(), c.replaced) << i;
        // Even the cancelled copy records no error: a cancel is not an error.
        EXPECT_TRUE(m.errors.empty()) << i;
    }
}

// With no scripted answers the overwrite question ends as a cancel, so the first copy fails and
// replaces nothing, while a copy that asks nothing succeeds.
TEST(FileManager, WithoutAUserInterfaceQuestionsCancelAndErrorsStop) {
    OverwriteTree tree("base_answers");
    FileManager m;
    EXPECT_FALSE(m.copy_items(tree.list(), u(tree.dst)));
    EXPECT_EQ(tree.replaced(), "---");
    make_file(tree.src / "new.wav", 10);
    EXPECT_TRUE(m.copy_items({u(tree.src / "new.wav")}, u(tree.dst)));
    EXPECT_TRUE(same_file(tree.src / "new.wav", tree.dst / "new.wav"));
    // A missing source at the head of the list makes the whole copy fail, as an error stops the
    // operation here.
    EXPECT_FALSE(m.copy_items({u(tree.src / "missing.wav"), u(tree.src / "a.wav")}, u(tree.dst / "x")));
}

// Copying or moving a folder into itself or below it, or a file into its own folder, is refused
// before anything starts, also when the destination is reached through a link.
TEST(FileManager, TargetChecksRefuseSelfAndRecursionBeforeAnything) {
    fs::path dir = test::make_temp_subdir("targets");
    fs::create_directories(dir / "A" / "B");
    make_file(dir / "A" / "f.wav", 10);
    fs::create_directories(dir / "Music");
    make_file(dir / "Music" / "song.wav", 10);
    fs::create_directories(dir / "Music2");
    fs::create_directory_symlink(dir / "A", dir / "linkA");
    struct Case {
        fs::path item, destination;
        std::string error;  // empty: allowed
    };
    // An empty error marks the only allowed case, Music into Music2.
    const Case cases[] = {
        {dir / "A", dir, "self A"},
        {dir / "A", dir / "A" / "B", "recursive A"},
        {dir / "A" / "f.wav", dir / "A", "self f.wav"},
        {dir / "A", dir / "linkA" / "B", "recursive A"},  // the same place through a link
        {dir / "A" / "f.wav", dir / "linkA", "self f.wav"},
        {dir / "Music", dir / "Music2", ""},
    };
    for (const auto& c : cases) {
        for (bool move : {false, true}) {
            // The allowed case is only copied, never moved, so Music is still there for the check
            // after the loop.
            if (move && c.error.empty()) continue;
            Manager m;
            const Paths list{u(c.item)};
            const bool result = move ? m.move_items(list, u(c.destination)) : m.copy_items(list, u(c.destination));
            EXPECT_EQ(result, c.error.empty()) << c.item << " into " << c.destination;
            // A refusal records exactly one error, naming the kind and the item.
            EXPECT_EQ(m.errors, c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
            if (!c.error.empty()) {
                // No progress step and a total of 0: the check runs before the items are counted.
                EXPECT_TRUE(m.steps.empty());
                EXPECT_EQ(m.total(), 0);
            }
        }
    }
    // Only the allowed copy touched the disk; none of the refused ones left anything behind.
    EXPECT_TRUE(same_tree(dir / "Music", dir / "Music2" / "Music"));
    EXPECT_FALSE(fs::exists(dir / "A" / "B" / "A"));
    EXPECT_EQ(read(dir / "A" / "f.wav").size(), 10u);
}

// The owner's write bit is the read-only attribute; the table holds also when
// the test runs as root, as CI does.
TEST(FileManager, ReadOnlyFilesAsTabled) {
    // Each row names the operation, the answers to use, the expected result, questions and errors,
    // what dst/a.wav holds afterwards and whether the source is still there.
    struct Case {
        std::string what;
        std::vector<int> answers;
        bool result;
        std::vector<std::string> questions, errors;
        std::string target;  // what dst/a.wav holds afterwards: "old", "new", "none"
        bool source_left;
    };
    // The copy rows ask the same two questions in the same order; the row that fails names a.wav
    // in its error and keeps the old target.
    const Case cases[] = {
        // A copy asks both questions and then cannot open the read-only target.
        {"copy", {0, 0}, false, {"overwrite a.wav", "overwrite_read_only a.wav"}, {"copy a.wav"}, "old", true},
        {"copy", {0, 1}, true, {"overwrite a.wav", "overwrite_read_only a.wav"}, {}, "old", true},
        // A move clears the target's attribute and replaces it.
        {"move", {0, 0}, true, {"overwrite a.wav", "overwrite_read_only a.wav"}, {}, "new", false},
        {"move", {0, 3}, true, {"overwrite a.wav", "overwrite_read_only a.wav"}, {}, "old", true},
        {"move", {4}, false, {"overwrite a.wav"}, {}, "old", true},
        {"delete", {0}, true, {"delete_read_only a.wav"}, {}, "none", true},
        {"delete", {1}, true, {"delete_read_only a.wav"}, {}, "old", true},
        {"delete", {4}, false, {"delete_read_only a.wav"}, {}, "old", true},
    };
    int i = 0;
    for (const auto& c : cases) {
        // A fresh folder per case keeps a moved or deleted file from one row out of the next.
        fs::path dir = test::make_temp_subdir("read_only" + std::to_string(i++));
        fs::create_directories(dir / "src");
        fs::create_directories(dir / "dst");
        make_file(dir / "src" / "a.wav", 50, 'n');
        make_file(dir / "dst" / "a.wav", 40, 'o');
        // z.wav comes after a.wav in the delete list, so whether it survives shows whether the
        // delete went on past a.wav.
        make_file(dir / "dst" / "z.wav", 5);
        set_read_only(dir / "dst" / "a.wav");
        Manager m;
        m.answers.assign(c.answers.begin(), c.answers.end());
        bool result;
        if (c.what == "copy")
            result = m.copy_items({u(dir / "src" / "a.wav")}, u(dir / "dst"));
        else if (c.what == "move")
            result = m.move_items({u(dir / "src" / "a.wav")}, u(dir / "dst"));
        else
            result = m.delete_items({u(dir / "dst" / "a.wav"), u(dir / "dst" / "z.wav")});
        EXPECT_EQ(result, c.result) << i;
        EXPECT_EQ(m.questions, c.questions) << i;
        EXPECT_EQ(m.errors, c.errors) << i;
        const fs::path target = dir / "dst" / "a.wav";
        // The old target is 40 bytes; any other size means the 50-byte source replaced it, and
        // "none" means it was deleted.
        const std::string held = !fs::exists(target) ? "none" : read(target).size() == 40 ? "old" : "new";
        EXPECT_EQ(held, c.target) << i;
        EXPECT_EQ(fs::exists(dir / "src" / "a.wav"), c.source_left) << i;
        // A delete goes on after a skipped item and stops at a cancel.
        if (c.what == "delete") {
            // The delete rows that succeed went past a.wav and removed z.wav; the failing row
            // stopped before reaching it.
            EXPECT_EQ(fs::exists(dir / "dst" / "z.wav"), !c.result) << i;
        }
    }
}

// Moving a folder with one read-only file: a NO leaves that file behind, and with it the folder,
// while the other file moves; a later YES moves the rest and removes the folder.
TEST(FileManager, ReadOnlySourcesMoveWithTheirAttributeOrStayBehind) {
    fs::path dir = test::make_temp_subdir("move_read_only");
    fs::create_directories(dir / "F");
    fs::create_directories(dir / "dst");
    make_file(dir / "F" / "locked.wav", 20);
    make_file(dir / "F" / "free.wav", 20);
    set_read_only(dir / "F" / "locked.wav");
    Manager m;
    m.answers = {ConfirmForm::NO};
    EXPECT_TRUE(m.move_items({u(dir / "F")}, u(dir / "dst")));
    // free.wav raises no question; only the read-only file asks.
    EXPECT_EQ(m.questions, std::vector<std::string>{"move_read_only locked.wav"});
    EXPECT_TRUE(fs::exists(dir / "F" / "locked.wav"));  // skipped: it and its folder stay
    EXPECT_FALSE(fs::exists(dir / "F" / "free.wav"));
    EXPECT_TRUE(fs::exists(dir / "dst" / "F" / "free.wav"));

    Manager again;
    again.answers = {ConfirmForm::YES};
    EXPECT_TRUE(again.move_items({u(dir / "F")}, u(dir / "dst")));
    EXPECT_FALSE(fs::exists(dir / "F"));
    // The moved file keeps its read-only attribute.
    EXPECT_TRUE(is_read_only(dir / "dst" / "F" / "locked.wav"));
}

// Only the copy of big.wav is cut short: first.wav stays copied, big.wav's partial target is
// removed and last.wav is never started.
TEST(FileManager, CancelOnALaterChunkRemovesOnlyThePartialTarget) {
    fs::path dir = test::make_temp_subdir("cancel");
    fs::create_directories(dir / "dst");
    make_file(dir / "first.wav", 1000);
    // Made large enough to give at least two progress steps strictly between 0 and 1.
    make_file(dir / "big.wav", 4 * 32768 + 17);
    make_file(dir / "last.wav", 10);
    Manager m;
    int big_chunks = 0;
    // A step callback that returns false cancels; it counts big.wav's in-between steps and refuses
    // the second one.
    m.on_step = [&](const Step& s) { return !(s.source == "big.wav" && s.file > 0 && s.file < 1 && ++big_chunks == 2); };
    EXPECT_FALSE(m.copy_items({u(dir / "first.wav"), u(dir / "big.wav"), u(dir / "last.wav")}, u(dir / "dst")));
    // A cancel records no error.
    EXPECT_TRUE(m.errors.empty());
    EXPECT_TRUE(same_file(dir / "first.wav", dir / "dst" / "first.wav"));
    EXPECT_FALSE(fs::exists(dir / "dst" / "big.wav"));
    EXPECT_FALSE(fs::exists(dir / "dst" / "last.wav"));
    // Still 2: no further in-between step of big.wav reached the callback after the cancel.
    EXPECT_EQ(big_chunks, 2);
}

// A folder of three 100-byte files totals 3 × 100 + 1000 = 1300 for both a copy and a delete.
TEST(FileManager, TotalsCountFoldersAsAThousandAndFractionsStayBelowOneUntilTheEnd) {
    fs::path dir = test::make_temp_subdir("totals");
    fs::create_directories(dir / "F");
    fs::create_directories(dir / "dst");
    for (std::string f : {"1.wav", "2.wav", "3.wav"}) make_file(dir / "F" / f, 100);
    // The copy runs first so the delete that follows can remove the source folder F.
    for (bool copy : {true, false}) {
        Manager m;
        EXPECT_TRUE(copy ? m.copy_items({u(dir / "F")}, u(dir / "dst")) : m.delete_items({u(dir / "F")}));
        EXPECT_EQ(m.total(), 1300);
        ASSERT_GE(m.steps.size(), 3u);
        // Progress starts at 0 and only the last step reports 1.0 for both the whole and the
        // current file.
        EXPECT_EQ(m.steps.front().total, 0.0);
        EXPECT_EQ(m.steps.back().total, 1.0);
        EXPECT_EQ(m.steps.back().file, 1.0);
        double last = 0;
        // Every earlier step stays at or below 0.99 and never goes backwards.
        for (size_t i = 0; i + 1 < m.steps.size(); ++i) {
            EXPECT_LE(m.steps[i].total, 0.99);
            EXPECT_GE(m.steps[i].total, last);
            last = m.steps[i].total;
        }
        // Each step saw the file operation marked running; after the operations it is no longer
        // marked.
        EXPECT_EQ(m.running_seen, std::vector<bool>(m.steps.size(), true));
    }
    EXPECT_FALSE(fs::exists(dir / "F"));
    EXPECT_FALSE(is_file_operation_running());

    // Only empty files: the total is 0 and so is every fraction before the end.
    make_file(dir / "empty.wav", 0);
    // A single empty file: the total is 0, and the step after the first still reports 0.
    Manager m;
    EXPECT_TRUE(m.delete_items({u(dir / "empty.wav")}));
    EXPECT_EQ(m.steps[1].total, 0.0);
}

// File sizes of 0, exactly 32768, and three times 32768 plus 5 bytes, plus an empty folder and
// nested folders, must all arrive unchanged.
TEST(FileManager, CopiesAndMovesWholeTreesByteForByte) {
    fs::path dir = test::make_temp_subdir("trees");
    fs::path tree = dir / "tree";
    fs::create_directories(tree / "sub" / "deeper");
    fs::create_directories(tree / "empty");
    make_file(tree / "big.wav", 3 * 32768 + 5, 'b');
    make_file(tree / "zero.wav", 0);
    make_file(tree / "sub" / "x.mp3", 32768, 'x');
    make_file(tree / "sub" / "deeper" / "y.bm", 77, 'y');
    fs::create_directories(dir / "copy");
    Manager copier;
    EXPECT_TRUE(copier.copy_items({u(tree)}, u(dir / "copy")));
    EXPECT_TRUE(same_tree(tree, dir / "copy" / "tree"));
    EXPECT_TRUE(same_file(tree / "big.wav", dir / "copy" / "tree" / "big.wav"));

    // Moves, within one file system and forced across file systems.
    for (bool across : {false, true}) {
        fs::path to = dir / (across ? "across" : "within");
        fs::create_directories(to);
        // Forces the move to copy and remove as if across file systems; it is switched off
        // straight after so the checks and later tests run without it.
        os::force_copy_on_rename(across);
        Manager mover;
        EXPECT_TRUE(mover.move_items({u(dir / "copy" / "tree")}, u(to))) << across;
        os::force_copy_on_rename(false);
        EXPECT_TRUE(same_tree(tree, to / "tree")) << across;
        EXPECT_FALSE(fs::exists(dir / "copy" / "tree")) << across;
        // The tree goes back under copy/ so the next round moves the same tree again.
        fs::rename(to / "tree", dir / "copy" / "tree");
    }
}

// Four copies that each fail or stop part way must leave no target; going on after errors lets all
// four be tried, so the copy still returns true.
TEST(FileManager, FailedCopiesLeaveNoTarget) {
    fs::path dir = test::make_temp_subdir("failed_copies");
    fs::create_directories(dir / "dst");
    make_file(dir / "full.wav", 100000);
    make_file(dir / "shrinks.wav", 100000);
    // A named pipe, not a regular file; its copy is expected to fail.
    ASSERT_EQ(mkfifo((dir / "a.wav").c_str(), 0666), 0);
    fs::create_directories(dir / "folder");
    // A link to a folder whose name ends in .wav; it is the only item expected to copy.
    fs::create_symlink(dir / "folder", dir / "folder_link.wav");

    // A full disk: the target takes 40000 bytes and then no more.
    os::inject_short_write(u(dir / "dst" / "full.wav"), 40000);
    // A source that another program cuts while it is being copied.
    Manager m;
    m.go_on_after_error = true;
    m.on_step = [&](const Step& s) {
        if (s.source == "shrinks.wav" && s.file > 0 && s.file < 1) fs::resize_file(dir / "shrinks.wav", 50000);
        return true;
    };
    EXPECT_TRUE(m.copy_items({u(dir / "full.wav"), u(dir / "shrinks.wav"), u(dir / "a.wav"), u(dir / "folder_link.wav")},
                             u(dir / "dst")));
    // Cleared before the checks so no later test inherits the short write.
    os::clear_short_writes();
    EXPECT_EQ(m.errors, (std::vector<std::string>{"copy full.wav", "copy shrinks.wav", "copy a.wav"}));
    // Only the folder link made it: a copy of the (empty) folder it leads to.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "dst"), fs::directory_iterator()), 1);
    // A real folder, not a link to one: symlink_status does not follow the link.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir / "dst" / "folder_link.wav")));
}

// The same file reached through a hard link or a symbolic link is refused as "self", even with
// every question answered YES_TO_ALL, and the source keeps its bytes.
TEST(FileManager, NeverWritesOrRemovesTheSourceThroughAnotherName) {
    fs::path dir = test::make_temp_subdir("self");
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "hard");
    make_file(dir / "src" / "a.wav", 5000, 'a');
    const std::string original = read(dir / "src" / "a.wav");
    ASSERT_EQ(link((dir / "src" / "a.wav").c_str(), (dir / "hard" / "a.wav").c_str()), 0);
    fs::create_directories(dir / "soft");
    fs::create_symlink(dir / "src" / "a.wav", dir / "soft" / "a.wav");
    for (const char* into : {"hard", "soft"}) {
        for (bool move : {false, true}) {
            Manager m;
            // Two YES_TO_ALL answers are ready, so a refusal cannot come from a declined question.
            m.answers = {ConfirmForm::YES_TO_ALL, ConfirmForm::YES_TO_ALL};
            const Paths list{u(dir / "src" / "a.wav")};
            EXPECT_FALSE(move ? m.move_items(list, u(dir / into)) : m.copy_items(list, u(dir / into))) << into;
            EXPECT_EQ(m.errors, std::vector<std::string>{"self a.wav"}) << into << move;
            EXPECT_EQ(read(dir / "src" / "a.wav"), original) << into << move;
        }
    }
    // A copy over a link replaces the link, never the file it points to.
    make_file(dir / "other.wav", 10, 'o');
    // The target name in soft/ is a link to another file; the copy must replace the link, not
    // write through it.
    fs::create_symlink(dir / "other.wav", dir / "soft" / "b.wav");
    make_file(dir / "src" / "b.wav", 30, 'b');
    Manager m;
    m.answers = {ConfirmForm::YES};
    EXPECT_TRUE(m.copy_items({u(dir / "src" / "b.wav")}, u(dir / "soft")));
    EXPECT_FALSE(fs::is_symlink(dir / "soft" / "b.wav"));
    EXPECT_TRUE(same_file(dir / "src" / "b.wav", dir / "soft" / "b.wav"));
    // The file the link pointed to keeps its 10 bytes.
    EXPECT_EQ(read(dir / "other.wav").size(), 10u);
}

// Links in the tree: to_folder leads outside, to_file.wav to a file outside, cycle to the tree
// itself, up to ".." (the tree) and here to "." (sub itself).
TEST(FileManager, ACopyFollowsFolderLinksButLinksBackWhileDeleteAndMoveActOnTheLinks) {
    fs::path dir = test::make_temp_subdir("links");
    fs::create_directories(dir / "outside");
    make_file(dir / "outside" / "keep.wav", 100);
    fs::create_directories(dir / "tree" / "sub");
    make_file(dir / "tree" / "sub" / "x.wav", 10);
    fs::create_directory_symlink(dir / "outside", dir / "tree" / "sub" / "to_folder");
    fs::create_symlink(dir / "outside" / "keep.wav", dir / "tree" / "to_file.wav");
    fs::create_directory_symlink(dir / "tree", dir / "tree" / "sub" / "cycle");
    fs::create_directory_symlink("..", dir / "tree" / "sub" / "up");
    fs::create_directory_symlink(".", dir / "tree" / "sub" / "here");

    // Copying the tree: a link to a file gives its data, a link to a folder that
    // folder's entries; a link back to the tree or a folder in it is copied as the
    // link it is, with its text, and the copy goes on past it.
    fs::create_directories(dir / "copy");
    Manager copier;
    EXPECT_TRUE(copier.copy_items({u(dir / "tree")}, u(dir / "copy")));
    EXPECT_TRUE(copier.errors.empty());
    EXPECT_TRUE(same_file(dir / "outside" / "keep.wav", dir / "copy" / "tree" / "to_file.wav"));
    EXPECT_FALSE(fs::is_symlink(dir / "copy" / "tree" / "to_file.wav"));
    EXPECT_TRUE(same_file(dir / "outside" / "keep.wav", dir / "copy" / "tree" / "sub" / "to_folder" / "keep.wav"));
    EXPECT_TRUE(same_file(dir / "tree" / "sub" / "x.wav", dir / "copy" / "tree" / "sub" / "x.wav"));
    // A link back into the tree is copied with its own text, here an absolute path, so it still
    // leads to the source tree.
    EXPECT_EQ(fs::read_symlink(dir / "copy" / "tree" / "sub" / "cycle"), dir / "tree");
    EXPECT_EQ(fs::read_symlink(dir / "copy" / "tree" / "sub" / "up"), "..");
    EXPECT_EQ(fs::read_symlink(dir / "copy" / "tree" / "sub" / "here"), ".");
    // Copied again: the links are replaced after the question, a folder never.
    fs::remove(dir / "copy" / "tree" / "sub" / "here");
    fs::create_directories(dir / "copy" / "tree" / "sub" / "here");
    Manager again;
    // YES to each question, and errors don't stop the copy, so the refused folder is the only
    // failure.
    again.answers.assign(20, ConfirmForm::YES);
    again.go_on_after_error = true;
    EXPECT_TRUE(again.copy_items({u(dir / "tree")}, u(dir / "copy")));
    // The links are replaced after their questions, but the folder at "here" is never replaced,
    // and that alone is reported.
    EXPECT_EQ(again.errors, std::vector<std::string>{"copy here"});
    EXPECT_EQ(fs::read_symlink(dir / "copy" / "tree" / "sub" / "up"), "..");
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir / "copy" / "tree" / "sub" / "here")));

    // A link to a folder never carries the folder into itself.
    Manager into_itself;
    // to_folder leads to outside, so copying it into outside would carry the folder into itself.
    EXPECT_FALSE(into_itself.copy_items({u(dir / "tree" / "sub" / "to_folder")}, u(dir / "outside")));
    EXPECT_EQ(into_itself.errors, std::vector<std::string>{"recursive to_folder"});

    // Moving a link moves the link, also inside a moved folder.
    fs::create_directories(dir / "moved");
    Manager mover;
    // A file link and a folder holding links are moved as links, not as the data they lead to.
    EXPECT_TRUE(mover.move_items({u(dir / "tree" / "to_file.wav"), u(dir / "tree" / "sub")}, u(dir / "moved")));
    EXPECT_TRUE(fs::is_symlink(dir / "moved" / "to_file.wav"));
    EXPECT_TRUE(fs::is_symlink(dir / "moved" / "sub" / "to_folder"));
    EXPECT_TRUE(fs::is_symlink(dir / "moved" / "sub" / "cycle"));
    EXPECT_EQ(read(dir / "outside" / "keep.wav").size(), 100u);

    // Deleting removes the links, never what they lead to.
    Manager deleter;
    // Deleting the moved folder removes its links only: the linked file and the tree that cycle
    // led to remain.
    EXPECT_TRUE(deleter.delete_items({u(dir / "moved")}));
    EXPECT_FALSE(fs::exists(dir / "moved"));
    EXPECT_EQ(read(dir / "outside" / "keep.wav").size(), 100u);
    EXPECT_TRUE(fs::exists(dir / "tree"));
}

// "..\\Precious.wav" in old/ would read as Precious.wav beside old/, and a name
// that is not UTF-8 has no text to reach it: each is left where it is and
// reported by name. Going on, the rest of the folder is dealt with; stopping,
// the operation fails.
TEST(FileManager, ANameNoPathReachesIsLeftAndReported) {
    // The first name's backslash would make it read as a path out of old/; the second holds a byte
    // that is not UTF-8.
    const std::string odd[] = {"..\\Precious.wav", "bad\xFFname.wav"};
    for (const char* operation : {"copy", "move", "delete"}) {
        for (bool go_on : {true, false}) {
            SCOPED_TRACE(std::string(operation) + (go_on ? " going on" : " stopping"));
            // A separate folder for each operation and mode, so no round sees what an earlier one
            // left.
            fs::path dir = test::make_temp_subdir(std::string("unreachable_") + operation + (go_on ? "1" : "0"));
            make_file(dir / "Precious.wav", 100, 'p');
            const std::string precious = read(dir / "Precious.wav");
            fs::create_directories(dir / "old" / "sub");
            make_file(dir / "old" / odd[0], 10);
            make_file(dir / "old" / "sub" / odd[1], 10);
            make_file(dir / "old" / "sub" / "plain.wav", 10);
            fs::create_directories(dir / "to");
            Manager m;
            m.go_on_after_error = go_on;
            const Paths list{u(dir / "old")};
            const std::string what = operation;
            const bool result = what == "copy"   ? m.copy_items(list, u(dir / "to"))
                                : what == "move" ? m.move_items(list, u(dir / "to"))
                                                 : m.delete_items(list);
            // Going on, the operation succeeds despite the reports; stopping, it fails.
            EXPECT_EQ(result, go_on);
            // Precious.wav beside old/ is neither changed nor copied into to/, and the odd file
            // stays in old/.
            EXPECT_EQ(read(dir / "Precious.wav"), precious);
            EXPECT_FALSE(fs::exists(dir / "to" / "Precious.wav"));
            EXPECT_TRUE(fs::exists(dir / "old" / odd[0]));
            ASSERT_FALSE(m.errors.empty());
            EXPECT_EQ(m.errors[0], "unreachable ..\\Precious.wav in old");
            if (!go_on) {
                EXPECT_EQ(m.errors.size(), 1u);
                continue;
            }
            EXPECT_EQ(m.errors, (std::vector<std::string>{"unreachable ..\\Precious.wav in old",
                                                          "unreachable bad\xEF\xBF\xBDname.wav in sub"}));
            EXPECT_TRUE(fs::exists(dir / "old" / "sub" / odd[1]));
            // plain.wav stays in old/sub only for a copy, and reaches to/ only for a copy or a
            // move.
            EXPECT_EQ(fs::exists(dir / "old" / "sub" / "plain.wav"), what == "copy");
            EXPECT_EQ(fs::exists(dir / "to" / "old" / "sub" / "plain.wav"), what != "delete");
        }
    }
}

// A name must be a single entry: separators, an empty name, "." or "..", a tab or 256 bytes are
// refused as "move a.wav" and nothing is made, while 255 bytes is accepted.
TEST(FileManager, RenameTakesOneNameAndReplacesOnlyAFileAfterAsking) {
    fs::path dir = test::make_temp_subdir("rename");
    make_file(dir / "a.wav", 10, 'a');
    const std::string too_long(256, 'n');
    const std::u16string names[] = {u"../x", u"a/b", u"a\\b", u"", u".", u"..", u"tab\tname",
                                    liba::from_utf8(too_long)};
    for (const auto& name : names) {
        Manager m;
        EXPECT_FALSE(m.rename_item(u(dir / "a.wav"), name)) << liba::to_utf8(name);
        EXPECT_EQ(m.errors, std::vector<std::string>{"move a.wav"});
    }
    // Only a.wav is left after every refused name.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    // "../x" did not reach the parent folder.
    EXPECT_FALSE(fs::exists(dir.parent_path() / "x"));

    Manager same;
    // Renaming to the same name succeeds without a question or an error.
    EXPECT_TRUE(same.rename_item(u(dir / "a.wav"), u"a.wav"));
    EXPECT_TRUE(same.errors.empty() && same.questions.empty());
    Manager longest;
    EXPECT_TRUE(longest.rename_item(u(dir / "a.wav"), liba::from_utf8(std::string(255, 'n'))));
    // Named back to a.wav for the cases that follow.
    fs::rename(dir / std::string(255, 'n'), dir / "a.wav");

    // Onto an existing file: asked, the old one deleted through delete_items.
    make_file(dir / "b.wav", 20, 'b');
    Manager declined;
    declined.answers = {ConfirmForm::NO};
    // Declining the overwrite leaves b.wav as it was, and the rename still returns true.
    EXPECT_TRUE(declined.rename_item(u(dir / "a.wav"), u"b.wav"));
    EXPECT_EQ(read(dir / "b.wav").size(), 20u);
    Manager m;
    m.answers = {ConfirmForm::YES};
    EXPECT_TRUE(m.rename_item(u(dir / "a.wav"), u"b.wav"));
    EXPECT_EQ(m.questions, std::vector<std::string>{"overwrite b.wav"});
    // The old b.wav is deleted through delete_items, so its progress names b.wav as finished.
    EXPECT_EQ(m.finished(), std::vector<std::string>{"b.wav"});  // the deletion's progress
    EXPECT_FALSE(fs::exists(dir / "a.wav"));
    EXPECT_EQ(read(dir / "b.wav").size(), 10u);
}

// Folder onto folder, folder onto file and file onto folder are each refused as "move <from>"
// before any question, with YES_TO_ALL answers ready.
TEST(FileManager, RenameNeverPutsAFolderInPlaceOfAnEntryOrAnEntryInPlaceOfAFolder) {
    fs::path dir = test::make_temp_subdir("rename_folders");
    for (std::string f : {"one", "two"}) {
        fs::create_directories(dir / f);
        make_file(dir / f / (f + ".wav"), 10);
    }
    make_file(dir / "file.wav", 10);
    fs::path reference = test::make_temp_subdir("rename_folders_reference");
    // The untouched copy that the folder is compared with after the refusals.
    fs::copy(dir, reference, fs::copy_options::recursive);
    struct Case {
        std::string from, to;
    };
    for (const Case& c : {Case{"one", "two"}, Case{"one", "file.wav"}, Case{"file.wav", "one"}}) {
        Manager m;
        m.answers = {ConfirmForm::YES_TO_ALL, ConfirmForm::YES_TO_ALL};
        EXPECT_FALSE(m.rename_item(u(dir / c.from), liba::from_utf8(c.to))) << c.from << " " << c.to;
        EXPECT_EQ(m.errors, std::vector<std::string>{"move " + c.from});
        EXPECT_TRUE(m.questions.empty());
    }
    EXPECT_TRUE(same_tree(reference, dir));
    Manager m;
    // A free name is accepted, and the folder moves with its contents.
    EXPECT_TRUE(m.rename_item(u(dir / "one"), u"three"));
    EXPECT_TRUE(fs::exists(dir / "three" / "one.wav"));
}

// A path in use can't be deleted, moved or renamed, whether reached directly, through a link or
// inside a folder; it can be copied, but not over another path in use.
TEST(FileManager, PathsInUseAreNeverDeletedMovedOrRenamedButCopy) {
    fs::path dir = test::make_temp_subdir("in_use");
    fs::create_directories(dir / "rec");
    fs::create_directories(dir / "dst");
    make_file(dir / "rec" / "take.wav", 100);
    make_file(dir / "rec" / "other.wav", 100);
    fs::create_directory_symlink(dir / "rec", dir / "rec_link");
    const Paths in_use{u(dir / "rec" / "take.wav")};
    const std::string before = read(dir / "rec" / "take.wav");
    struct Case {
        std::string what;
        fs::path item;
        std::string error;
    };
    const Case cases[] = {
        {"delete", dir / "rec" / "take.wav", "delete take.wav"},
        {"delete", dir / "rec_link" / "take.wav", "delete take.wav"},
        {"delete", dir / "rec", "delete take.wav"},
        {"move", dir / "rec" / "take.wav", "move take.wav"},
        {"rename", dir / "rec" / "take.wav", "move take.wav"},
        {"rename", dir / "rec", "move rec"},
    };
    for (const auto& c : cases) {
        // Made again before each case, as the delete of rec may remove it.
        make_file(dir / "rec" / "other.wav", 100);
        Manager m;
        m.set_paths_in_use(in_use);
        bool result = c.what == "delete" ? m.delete_items({u(c.item)})
                      : c.what == "move" ? m.move_items({u(c.item)}, u(dir / "dst"))
                                         : m.rename_item(u(c.item), u"renamed");
        EXPECT_FALSE(result) << c.what << " " << c.item;
        EXPECT_EQ(m.errors, std::vector<std::string>{c.error}) << c.what << " " << c.item;
        EXPECT_EQ(read(dir / "rec" / "take.wav"), before);
    }
    Manager copier;
    copier.set_paths_in_use(in_use);
    // A copy only reads the path in use, so it is allowed.
    EXPECT_TRUE(copier.copy_items({u(dir / "rec" / "take.wav")}, u(dir / "dst")));
    // ...but never over a path in use.
    Manager over;
    over.set_paths_in_use({u(dir / "dst" / "take.wav")});
    // The copy is refused before any overwrite question is asked.
    EXPECT_FALSE(over.copy_items({u(dir / "rec" / "take.wav")}, u(dir / "dst")));
    EXPECT_EQ(over.errors, std::vector<std::string>{"copy take.wav"});
    EXPECT_TRUE(over.questions.empty());
}

TEST(FileManager, ConfirmOverwriteAnswersForCallersOfTheirOwn) {
    fs::path dir = test::make_temp_subdir("confirm");
    make_file(dir / "list.m3u", 10);
    Manager m;
    // Starts true so the first call shows it clears the flag.
    bool cancelled = true;
    // A target that doesn't exist needs no question: true, not cancelled.
    EXPECT_TRUE(m.confirm_overwrite(cancelled, u"", u(dir / "new.m3u")));
    EXPECT_FALSE(cancelled);
    EXPECT_TRUE(m.questions.empty());
    m.answers = {ConfirmForm::CANCEL};
    // A CANCEL gives false and sets the flag.
    EXPECT_FALSE(m.confirm_overwrite(cancelled, u"", u(dir / "list.m3u")));
    EXPECT_TRUE(cancelled);
    m.answers = {7};  // not an answer: the file is left alone
    EXPECT_FALSE(m.confirm_overwrite(cancelled, u"", u(dir / "list.m3u")));
    EXPECT_FALSE(cancelled);
}

}  // namespace

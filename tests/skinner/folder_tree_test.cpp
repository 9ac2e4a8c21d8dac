// Folder trees over temporary folders: listing sorted without regard to case and
// afresh at every expansion, unreadable folders, finding a folder, the selection
// staying on its folder, Left and Right; the folder combo box opening on the folder
// shown and reporting the folder picked; the reviewed picture of a tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "base/text.h"
#include "panel_fixture.h"
#include "platform/messages.h"
#include "skinner/controls/folder_tree.h"

namespace {

namespace fs = std::filesystem;
using fw::TestForm;
using skinner::ControlTreeFolderNode;
using skinner::Point;
using Names = std::vector<std::string>;

std::u16string u16(const fs::path& p) {
    return liba::from_utf8(p.string());
}

// The tree with one selected row; at every selection change it notes the folder then
// at the selected row, as a listener mapping rows at once would see it.
class TestTree : public skinner::ControlTreeFolderSelectionStrategySingleRow {
  public:
    TestTree(skinner::Container* parent, std::u16string_view name)
        : ControlTreeFolderSelectionStrategySingleRow(parent, name) {}
    void selection_changed() override {
        seen.push_back(fw::narrow(get_selected_node()->get_path()));
        ControlTreeFolderSelectionStrategySingleRow::selection_changed();
    }
    // The display names of the visible rows, indented two blanks per level.
    Names rows() {
        Names out;
        for (int32_t r = 0; r < get_row_count(); ++r) {
            Node* n = get_node_at_row(r);
            out.push_back(std::string(size_t(2 * n->get_depth()), ' ') +
                          fw::narrow(static_cast<ControlTreeFolderNode*>(n)->get_display_name()));
        }
        return out;
    }
    std::string selected() { return fw::narrow(get_selected_node()->get_display_name()); }
    Names seen;
};

// Temporary folders: root/{b, A/{B/{deep}, a2}, c, gone} and a file and a link back to
// the root (a walk would loop there), which are no folders to list.
class FolderTreeTest : public fw::FrameworkTest {
  protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        base = test::make_temp_subdir("folders");
        for (const char* d : {"b", "A/B/deep", "A/a2", "c", "gone"}) fs::create_directories(base / d);
        test::write_file(base / "file.wav", std::string("RIFF"));
        fs::create_directory_symlink(base, base / "link");
        form = std::make_unique<TestForm>(nullptr, props.get(), u"FolderTreeHost", &journal);
        tree = std::make_unique<TestTree>(form.get(), u"treFolders");
        show(*form);
        tree->set_root_folder(u16(base));
        pump();
    }
    void TearDown() override {
        tree.reset();
        form.reset();
        FrameworkTest::TearDown();
    }
    // Found (which expands it and the way to it).
    ControlTreeFolderNode* node(const std::string& relative) { return tree->find_node(u16(base / relative)); }
    // The visible row of that name, left as it is.
    ControlTreeFolderNode* shown(const std::string& name) {
        for (int32_t r = 0; r < tree->get_row_count(); ++r) {
            auto* n = static_cast<ControlTreeFolderNode*>(tree->get_node_at_row(r));
            if (fw::narrow(n->get_display_name()) == name) return n;
        }
        return nullptr;
    }

    fs::path base;
    std::unique_ptr<TestForm> form;
    std::unique_ptr<TestTree> tree;
};

TEST_F(FolderTreeTest, ANewTreeShowsTheDeviceWithItsFoldersSortedWithoutRegardToCase) {
    TestForm other(nullptr, props.get(), u"FolderTreeHost", &journal);
    TestTree device(&other, u"treFolders");
    ControlTreeFolderNode* top = device.get_top_node();
    ASSERT_TRUE(top);
    EXPECT_EQ(top->get_path(), u"/");
    EXPECT_EQ(top->get_display_name(), u"My Device");
    EXPECT_TRUE(top->is_expanded());
    EXPECT_EQ(device.get_row_count(), 1 + int32_t(top->get_children().size()));
    Names names;
    for (const auto* child : top->get_children())
        names.push_back(fw::narrow(liba::to_lower(static_cast<const ControlTreeFolderNode*>(child)->get_display_name())));
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));

    // Here: folders only, no link, sorted without regard to case; collapsed ones show an expander.
    EXPECT_EQ(tree->rows(), (Names{base.filename().string(), "  A", "  b", "  c", "  gone"}));
    EXPECT_TRUE(shown("A")->has_children());
    EXPECT_TRUE(shown("c")->has_children());
}

TEST_F(FolderTreeTest, FoldersAreListedAfreshAtEveryExpansionAndAnUnreadableOneLosesItsExpander) {
    ControlTreeFolderNode* a = node("A");
    EXPECT_EQ(tree->rows().size(), 7u);  // finding A expanded it
    fs::create_directory(base / "A" / "new");
    a->set_expanded(true);  // already expanded: changes nothing
    EXPECT_EQ(tree->rows().size(), 7u);
    a->set_expanded(false);
    EXPECT_TRUE(a->get_children().empty());
    EXPECT_TRUE(a->has_children());
    a->set_expanded(true);
    EXPECT_EQ(tree->rows(), (Names{base.filename().string(), "  A", "    a2", "    B", "    new", "  b", "  c",
                                   "  gone"}));

    ControlTreeFolderNode* gone = shown("gone");
    fs::remove(base / "gone");
    EXPECT_TRUE(gone->has_children());
    gone->set_expanded(true);
    EXPECT_TRUE(gone->is_expanded());
    EXPECT_TRUE(gone->get_children().empty());
    EXPECT_FALSE(gone->has_children());
}

TEST_F(FolderTreeTest, FindingAFolderExpandsTheWayToItAndOnlyFoldersBelowTheRootAreFound) {
    ControlTreeFolderNode* deep = node("A/B/deep");
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->get_path(), u16(base / "A/B/deep"));
    EXPECT_TRUE(node("A")->is_expanded());
    EXPECT_TRUE(node("A/B")->is_expanded());
    EXPECT_TRUE(deep->is_expanded());
    // Either separator, and a trailing one, name the same folder.
    std::u16string handheld = u16(base) + u"\\A\\B\\";
    EXPECT_EQ(tree->find_node(handheld), node("A/B"));
    EXPECT_EQ(tree->find_node(u16(base)), tree->get_top_node());
    for (const std::u16string& missing : {u16(base / "A/none"), u16(base / "link"), u16(base.parent_path()),
                                          std::u16string(u"/"), u16(base) + u"x", std::u16string(u"relative")})
        EXPECT_EQ(tree->find_node(missing), nullptr) << fw::narrow(missing);
}

// Hidden folders stay out, except those on the way to a folder kept in reach (a
// documents folder under "~/.local"); other hidden ones beside and below stay out.
TEST_F(FolderTreeTest, HiddenFoldersOnTheWayToAKeptFolderAreListed) {
    for (const char* d : {".local/share/docs/.inner", ".local/.other", ".cache"}) fs::create_directories(base / d);
    EXPECT_EQ(node(".local/share/docs"), nullptr) << "hidden, and not kept";
    tree->keep_reachable(u16(base) + u"\\.local\\share\\docs\\");
    tree->set_root_folder(u16(base));
    ControlTreeFolderNode* docs = node(".local/share/docs");
    ASSERT_TRUE(docs);
    EXPECT_EQ(docs->get_path(), u16(base / ".local/share/docs"));
    EXPECT_EQ(tree->rows(), (Names{base.filename().string(), "  .local", "    share", "      docs", "  A", "  b",
                                   "  c", "  gone"}));
}

TEST_F(FolderTreeTest, TheSelectionStaysOnItsFolderWhenAFolderAboveItOpensOrCloses) {
    tree->set_selected_row(node("c")->get_row());
    tree->seen.clear();
    ControlTreeFolderNode* a = node("A");  // expands A above c
    EXPECT_EQ(tree->selected(), "c");
    a->set_expanded(false);
    EXPECT_EQ(tree->selected(), "c");
    node("A/B")->set_expanded(true);
    EXPECT_EQ(tree->selected(), "c");
    // Every change was seen with the tree in its new shape.
    EXPECT_EQ(tree->seen, Names(tree->seen.size(), fw::narrow(u16(base / "c"))));
    EXPECT_FALSE(tree->seen.empty());

    // Closing the folder of the selection drops it.
    tree->set_selected_row(node("A/B")->get_row());
    node("A")->set_expanded(false);
    EXPECT_EQ(tree->get_selected_row(), -1);
}

TEST_F(FolderTreeTest, LeftAndRightFoldUnfoldAndMoveBetweenParentAndChild) {
    tree->take_focus();
    const std::string top = base.filename().string();
    struct Step {
        uint32_t key;
        const char* selected;
        size_t rows;
    };
    // From no selection: the top folder is the node at row 0.
    const Step steps[] = {
        {platform::VK_LEFT, "", 1},    // the top folder collapses
        {platform::VK_RIGHT, "", 5},   // and expands
        {platform::VK_RIGHT, "A", 5},  // shows children: its first child
        {platform::VK_RIGHT, "A", 7},  // A unfolds
        {platform::VK_RIGHT, "a2", 7},
        {platform::VK_RIGHT, "a2", 7},  // a2 has none: it loses its expander
        {platform::VK_RIGHT, "a2", 7},  // nothing below
        {platform::VK_LEFT, "A", 7},    // no children: the parent
        {platform::VK_LEFT, "A", 5},    // A folds
        {platform::VK_LEFT, top.c_str(), 5},
        {platform::VK_LEFT, top.c_str(), 1},
        {platform::VK_LEFT, top.c_str(), 1},  // row 0 has no parent row to go to
    };
    for (const Step& s : steps) {
        type(s.key);
        SCOPED_TRACE(tree->rows().size());
        EXPECT_EQ(tree->get_selected_row() < 0 ? "" : tree->selected(), s.selected);
        EXPECT_EQ(tree->rows().size(), s.rows);
    }

    // While a name is edited in place, the arrows stay with the editor.
    skinner::ControlEdit& editor = tree->get_inplace_editor();
    editor.set_text(u"name");
    tree->start_inplace_edit(&editor, 0, 0);
    pump();
    int32_t caret = editor.get_caret();
    type(platform::VK_RIGHT);
    type(platform::VK_LEFT);
    type(platform::VK_LEFT);
    EXPECT_EQ(tree->rows().size(), 1u);
    EXPECT_EQ(tree->get_editor(), &editor);
    EXPECT_EQ(editor.get_caret(), caret - 2);  // at the end, Right stays
}

TEST_F(FolderTreeTest, AFolderTreeMatchesItsReviewedImage) {
    tree->set_selected_row(node("A/B")->get_row());
    tree->set_highlight(0, node("c")->get_row());
    pump();
    expect_screen_matches("folder_tree_240x320.png");
}

// ---- the folder combo box -------------------------------------------------------------

class FolderComboTest : public FolderTreeTest {
  protected:
    FolderComboTest() : listener(&events) {}
    void SetUp() override {
        FolderTreeTest::SetUp();
        host = std::make_unique<TestForm>(nullptr, props.get(), u"FolderComboHost", &journal, &listener);
        combo = std::make_unique<skinner::ControlComboBoxFolderTree>(host.get(), u"cmbFolder");
        show(*host);
        combo->set_path(u16(base));
    }
    void TearDown() override {
        combo.reset();
        host.reset();
        FolderTreeTest::TearDown();
    }
    void open() {
        combo->open_dropdown();
        pump();
        ASSERT_TRUE(combo->is_dropped_down());
        ASSERT_TRUE(combo->get_list());
    }

    fw::Journal events;
    fw::RecordingListener listener;
    std::unique_ptr<TestForm> host;
    std::unique_ptr<skinner::ControlComboBoxFolderTree> combo;
};

TEST_F(FolderComboTest, TheDropDownOpensOnTheFolderShownOrOnNothing) {
    // The root path is shown until another folder is.
    EXPECT_EQ(combo->get_path(), u16(base));
    combo->get_path_frame().set_text(u16(base) + u"\\A\\B");
    open();
    skinner::ControlTreeFolderSelectionStrategySingleRow* tree = combo->get_list();
    EXPECT_EQ(tree->get_selected_node()->get_path(), u16(base / "A/B"));
    EXPECT_TRUE(tree->get_selected_node()->is_expanded());
    EXPECT_EQ(combo->get_dropdown()->get_focused(), tree);
    EXPECT_EQ(combo->get_path(), u16(base / "A/B"));
    combo->close_dropdown();
    pump();
    EXPECT_EQ(combo->get_list(), nullptr);

    // A folder shown under a hidden one is reached all the same.
    fs::create_directories(base / ".hidden/in");
    combo->get_path_frame().set_text(u16(base / ".hidden/in"));
    open();
    EXPECT_EQ(combo->get_list()->get_selected_node()->get_path(), u16(base / ".hidden/in"));
    combo->close_dropdown();
    pump();

    combo->get_path_frame().set_text(u16(base.parent_path()));
    open();
    EXPECT_EQ(combo->get_list()->get_selected_row(), -1);
    EXPECT_EQ(combo->get_path(), u16(base.parent_path()));
}

TEST_F(FolderComboTest, PickingAFolderShowsItsPathAndTellsTheParentAtOnce) {
    open();
    events.clear();
    type(platform::VK_DOWN);  // from the root folder to "A"
    EXPECT_EQ(combo->get_path(), u16(base / "A"));
    EXPECT_EQ(events, (Names{"selection cmbFolder"}));
    type(platform::VK_ESCAPE);
    EXPECT_FALSE(combo->is_dropped_down());
    EXPECT_EQ(events, (Names{"selection cmbFolder", "dropdown_closed cmbFolder"}));
    // The next opening finds it again.
    open();
    EXPECT_EQ(combo->get_list()->get_selected_node()->get_path(), u16(base / "A"));
}

TEST_F(FolderComboTest, OpeningAndClosingManyTimesLeavesNoTreeBehind) {
    for (int i = 0; i < 12; ++i) {
        combo->open_dropdown();
        if (i % 3 == 0) combo->open_dropdown();  // over an open one
        pump();
        if (i % 2) tap(*host, Point{230, 250});
    }
    combo.reset();  // open: the tree and the drop-down go with it
    pump();
    EXPECT_EQ(skinner::all_forms().size(), 2u);
}

}  // namespace

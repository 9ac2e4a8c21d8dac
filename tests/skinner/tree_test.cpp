// Trees: rows and counts through expansion, collapse and edits of the hierarchy
// (also over random trees against a full recount), what the selection strategy is
// told, the expander boxes under the pointer, and the branch pictures by position.
#include <gtest/gtest.h>

#include <random>

#include "panel_fixture.h"
#include "skinner/canvas.h"
#include "skinner/controls/tree.h"

namespace {

using fw::Journal;
using fw::TestForm;
using skinner::ControlTree;
using skinner::Point;
using Node = skinner::ControlTree::Node;

const platform::Colour kCross = platform::rgb(0xE5, 0x48, 0x4D);
const platform::Colour kBranch = platform::rgb(0x3D, 0xD6, 0x8C);
const platform::Colour kLine = platform::rgb(0x7A, 0x81, 0x90);
const platform::Colour kSpace = platform::rgb(0x20, 0x30, 0x40);
const platform::Colour kOpened = platform::rgb(0xFF, 0xD0, 0x00);
const platform::Colour kClosed = platform::rgb(0xC0, 0x40, 0xFF);
const platform::Colour kOwn = platform::rgb(0xFF, 0xFF, 0xFF);

// A node that fills its own part of the row in white.
class TestNode : public Node {
  public:
    using Node::Node;
    void paint(skinner::Canvas& canvas, const Point& position, const Point& size, bool, bool) override {
        canvas.fill_rect(position, size, skinner::Colour{255, 255, 255, 255});
    }
};

// A tree with one selected row that notes the rows its strategy is told of.
class TestTree : public skinner::ControlTreeGeneric<TestNode>, public skinner::GridSelectionStrategySingleRow {
  public:
    TestTree(skinner::Container* parent, std::u16string_view name) : ControlTreeGeneric(parent, name) {
        set_root(std::make_unique<TestNode>(this));
    }
    void on_rows_inserted(int32_t after, int32_t count) override {
        told.push_back("inserted " + std::to_string(after) + " " + std::to_string(count));
        GridSelectionStrategySingleRow::on_rows_inserted(after, count);
    }
    void on_rows_removed(int32_t after, int32_t count) override {
        told.push_back("removed " + std::to_string(after) + " " + std::to_string(count));
        GridSelectionStrategySingleRow::on_rows_removed(after, count);
    }
    Node* root() { return get_root(); }
    // A new node appended to the parent (owned by it).
    Node* add(Node* parent) {
        Node* n = new TestNode(this);
        parent->add_child(n);
        return n;
    }

    std::vector<std::string> told;
};

class TreeTest : public fw::FrameworkTest {
  protected:
    // TreeHost: "ctlTree" (rows 20 high, branch boxes 20 wide) and "ctlFlatTree" (no
    // branch column).
    void open() {
        form = std::make_unique<TestForm>(nullptr, props.get(), u"TreeHost", &journal);
        tree = std::make_unique<TestTree>(form.get(), u"ctlTree");
        flat = std::make_unique<TestTree>(form.get(), u"ctlFlatTree");
        show(*form);
    }
    void TearDown() override {
        flat.reset();
        tree.reset();
        form.reset();
        FrameworkTest::TearDown();
    }
    // A point `x` pixels into row `row` of the tree, on the row's top line + y.
    static Point in_row(TestTree& t, int32_t row, int32_t x, int32_t y = 10) {
        return t.get_painter().get_position() + Point{x, row * t.get_item_height() + y};
    }
    platform::Colour pixel(Point p) { return FrameworkTest::pixel(*form, p); }

    std::unique_ptr<TestForm> form;
    std::unique_ptr<TestTree> tree, flat;
};

// The visible count of every node computed afresh, compared with the kept one.
int32_t expect_counts_right(const Node* n) {
    int32_t count = 0;
    for (const Node* c : n->get_children()) {
        int32_t below = expect_counts_right(c);
        count += 1 + (c->is_expanded() ? below : 0);
    }
    EXPECT_EQ(n->get_visible_count(), count);
    return count;
}

TEST_F(TreeTest, ExpandingAndCollapsingMoveTheRowsAndTellTheStrategyWhere) {
    open();
    Node* a = tree->add(tree->root());
    Node* a1 = tree->add(a);
    Node* a2 = tree->add(a);
    Node* b = tree->add(tree->root());
    EXPECT_EQ(tree->get_row_count(), 2);
    EXPECT_EQ(a->get_row(), 0);
    EXPECT_EQ(b->get_row(), 1);
    EXPECT_EQ(a1->get_row(), -1);
    EXPECT_EQ(tree->root()->get_row(), -1);
    EXPECT_TRUE(tree->told.empty());  // building the tree tells nothing

    a->set_expanded(true);
    EXPECT_EQ(tree->told, (std::vector<std::string>{"inserted 0 2"}));
    EXPECT_EQ(tree->get_row_count(), 4);
    const Node* by_row[] = {a, a1, a2, b};
    for (int32_t r = 0; r < 4; ++r) {
        EXPECT_EQ(by_row[r]->get_row(), r);
        EXPECT_EQ(tree->get_node_at_row(r), by_row[r]);
    }
    // No node at a row: the root.
    for (int32_t r : {-1, 4, 100}) EXPECT_EQ(tree->get_node_at_row(r), tree->root()) << r;

    // Collapsing drops a selection inside and moves one below.
    struct Case {
        Node* selected;
        int32_t after;
    };
    for (Case c : {Case{a2, -1}, Case{b, 1}, Case{a, 0}}) {
        a->set_expanded(true);
        tree->set_selected_row(c.selected->get_row());
        tree->told.clear();
        a->set_expanded(false);
        EXPECT_EQ(tree->told, (std::vector<std::string>{"removed 0 2"}));
        EXPECT_EQ(tree->get_selected_row(), c.after);
    }
    // The flag already held: nothing.
    a->set_expanded(false);
    EXPECT_EQ(tree->told.size(), 1u);
}

TEST_F(TreeTest, ANodeUnderACollapsedAncestorHasNoRowAndReportsNothing) {
    open();
    Node* a = tree->add(tree->root());
    Node* a1 = tree->add(a);
    tree->add(a1);
    tree->add(a);
    a1->set_expanded(true);
    EXPECT_TRUE(tree->told.empty());
    EXPECT_EQ(a1->get_row(), -1);
    EXPECT_EQ(a->get_visible_count(), 3);
    EXPECT_EQ(tree->get_row_count(), 1);

    a->set_expanded(true);
    EXPECT_EQ(tree->told, (std::vector<std::string>{"inserted 0 3"}));
    EXPECT_EQ(tree->get_row_count(), 4);
    a1->set_expanded(false);
    EXPECT_EQ(tree->told.back(), "removed 1 1");
    EXPECT_EQ(tree->get_row_count(), 3);

    // Deleting a shown subtree keeps every count above it right, and tells nothing.
    a1->set_expanded(true);
    tree->told.clear();
    delete a1;
    EXPECT_EQ(tree->get_row_count(), 2);
    expect_counts_right(tree->root());
    EXPECT_TRUE(tree->told.empty());

    // A node cannot take itself or an ancestor.
    Node* child = a->get_children().front();
    child->add_child(a);
    child->add_child(child);
    EXPECT_EQ(a->get_parent(), tree->root());
    EXPECT_TRUE(child->get_children().empty());
}

TEST_F(TreeTest, OverRandomTreesEveryVisibleRowMapsBackAndTheCountsMatchARecount) {
    open();
    std::mt19937 random(27);
    for (int round = 0; round < 20; ++round) {
        tree->root()->delete_children();
        std::vector<Node*> nodes{tree->root()};
        for (int step = 0; step < 200; ++step) {
            Node* n = nodes[random() % nodes.size()];
            switch (random() % 5) {
                case 0:
                case 1:
                    nodes.push_back(tree->add(n));
                    break;
                case 2:
                    n->set_expanded(!n->is_expanded());
                    break;
                case 3: {  // move a subtree under another node (refused into itself)
                    Node* to = nodes[random() % nodes.size()];
                    if (n != tree->root()) to->insert_child(random() % (to->get_children().size() + 1), n);
                    break;
                }
                default:
                    if (n == tree->root()) break;
                    delete n;
                    // Forget the deleted node and its descendants: keep what the root still reaches.
                    std::vector<Node*> kept{tree->root()};
                    for (size_t i = 0; i < kept.size(); ++i)
                        for (Node* c : kept[i]->get_children()) kept.push_back(c);
                    nodes = kept;
            }
            expect_counts_right(tree->root());
            int32_t rows = tree->get_row_count();
            for (int32_t r = 0; r < rows; ++r) {
                Node* found = tree->root()->find_visible(r);
                ASSERT_NE(found, nullptr) << r;
                ASSERT_EQ(found->get_row(), r);
            }
            ASSERT_EQ(tree->root()->find_visible(rows), nullptr);
            // Every node with a row is one of those rows.
            int32_t with_rows = 0;
            for (Node* m : nodes) with_rows += m->get_row() >= 0 ? 1 : 0;
            ASSERT_EQ(with_rows, rows);
            if (HasFatalFailure() || HasFailure()) return;
        }
    }
}

TEST_F(TreeTest, OnlyATapInTheNodesOwnBoxTogglesIt) {
    open();
    // P (expanded) holds C (collapsed, with a child) and D: C is row 1 at depth 1.
    for (TestTree* t : {tree.get(), flat.get()}) {
        Node* p = t->add(t->root());
        t->add(t->add(p));
        t->add(p);
        p->set_expanded(true);
    }
    pump();
    struct Case {
        TestTree* t;
        int32_t x;
        bool expanded;
        int32_t selected;
    };
    const Case cases[] = {
        {tree.get(), 25, true, -1}, {tree.get(), 39, false, -1}, {tree.get(), 20, true, -1},
        {tree.get(), 5, true, -1},  {tree.get(), 40, true, 1},   {flat.get(), 5, false, 1},
        {flat.get(), 25, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fw::narrow(c.t->get_name()) + " at " + std::to_string(c.x));
        Node* node = c.t->get_node_at_row(1);
        tap(*form, in_row(*c.t, 1, c.x));
        EXPECT_EQ(node->is_expanded(), c.expanded);
        EXPECT_EQ(c.t->get_selected_row(), c.selected);
        EXPECT_EQ(c.t->get_expander_width(1), c.t == tree.get() ? 40 : 0);
    }
}

TEST_F(TreeTest, BranchPicturesShowJunctionsLinesAndBoxesByPosition) {
    open();
    //  A (expanded)          Cross+Opened
    //  | A1 (expanded)       Line | Branch+Opened
    //  |    A1x              Line | Space | Branch
    //  B (collapsed, child)  Branch+Closed
    Node* a = tree->add(tree->root());
    Node* a1 = tree->add(a);
    tree->add(a1);
    Node* b = tree->add(tree->root());
    tree->add(b);
    a1->set_expanded(true);
    a->set_expanded(true);
    pump();
    struct Box {
        platform::Colour edge, middle;
    };
    const std::vector<Box> rows[] = {
        {{kCross, kOpened}},
        {{kLine, kLine}, {kBranch, kOpened}},
        {{kLine, kLine}, {kSpace, kSpace}, {kBranch, kBranch}},
        {{kBranch, kClosed}},
    };
    for (int32_t r = 0; r < 4; ++r) {
        for (size_t k = 0; k < rows[r].size(); ++k) {
            int32_t x = int32_t(k) * 20;
            EXPECT_EQ(pixel(in_row(*tree, r, x, 0)), rows[r][k].edge) << "row " << r << " box " << k;
            EXPECT_EQ(pixel(in_row(*tree, r, x + 10, 10)), rows[r][k].middle) << "row " << r << " box " << k;
        }
        // The node's own part begins right after its boxes.
        EXPECT_EQ(pixel(in_row(*tree, r, int32_t(rows[r].size()) * 20, 10)), kOwn) << "row " << r;
    }
}

}  // namespace

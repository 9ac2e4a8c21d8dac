/*
 * Implements a tree shown as grid rows, in which each Node owns its children and keeps
 * visible_count, the number of rows its open subtree adds below it. insert_child, detach and
 * set_expanded update that count upwards through add_visible_count. The count climbs only through
 * expanded ancestors, so collapsed branches absorb their changes. find_visible uses the counts to
 * reach row n without walking hidden nodes, and get_row adds up earlier siblings' rows in the
 * other direction. ControlTree maps grid rows to nodes this way, and it paints and taps a column
 * of BranchWidth boxes per depth level to the left of each node.
 */
#include "skinner/controls/tree.h"

#include <algorithm>

#include "skinner/canvas.h"

namespace skinner {

// ---- nodes ---------------------------------------------------------------------------

ControlTree::Node::Node(ControlTree* tree_) : tree(tree_) {}

ControlTree::Node::~Node() {
    // The node leaves its parent's list and counts first; its children then detach from it one by
    // one as they are deleted.
    detach();
    delete_children();
}

void ControlTree::Node::add_visible_count(int32_t delta) {
    for (Node* n = this;; n = n->parent) {
        n->visible_count += delta;
        // A collapsed node absorbs the change: its ancestors' counts do not include the rows
        // hidden beneath it.
        if (!n->parent || !n->expanded) break;
    }
}

void ControlTree::Node::insert_child(size_t index, Node* child) {
    if (!child) return;
    // A node cannot hold itself or an ancestor: the tree would become a loop.
    for (const Node* n = this; n; n = n->parent)
        if (n == child) return;
    // Also detaches the child from this same node, so a move within one parent lands at the index
    // counted after the removal.
    child->detach();
    child->parent = this;
    children.insert(children.begin() + std::ptrdiff_t(std::min(index, children.size())), child);
    // The rows the child brings are added here and passed upwards through every expanded ancestor.
    add_visible_count(child->rows_taken());
}

void ControlTree::Node::detach() {
    if (!parent) return;
    std::vector<Node*>& sisters = parent->children;
    sisters.erase(std::remove(sisters.begin(), sisters.end(), this), sisters.end());
    parent->add_visible_count(-rows_taken());
    parent = nullptr;
}

void ControlTree::Node::delete_children() {
    // Each child's destructor detaches it, so the front changes every round.
    while (!children.empty()) delete children.front();
}

void ControlTree::Node::set_expanded(bool e) {
    if (e == expanded) return;
    // The node is whole before the strategy hears of it, so a listener that reads
    // rows in that notice sees the tree as it now is.
    if (parent) parent->add_visible_count(e ? visible_count : -visible_count);
    expanded = e;
    int32_t row = get_row();
    if (row != -1 && tree) {
        // The notice gives the node's row and the number of rows below it that appeared or
        // disappeared.
        if (e)
            tree->on_rows_inserted(row, visible_count);
        else
            tree->on_rows_removed(row, visible_count);
    }
    if (tree) tree->invalidate();
}

// A node whose ancestor is not open has no row and returns -1. The root also returns -1, and its
// first child is row 0: it starts at -1, adds no earlier siblings and then adds 1.
int32_t ControlTree::Node::get_row() const {
    int32_t row = -1;
    for (const Node* p = this; p->parent; p = p->parent) {
        if (!p->parent->is_open()) return -1;
        for (const Node* sister : p->parent->children) {
            if (sister == p) break;
            row += sister->rows_taken();
        }
        row += 1;
    }
    return row;
}

ControlTree::Node* ControlTree::Node::find_visible(int32_t index) const {
    if (index < 0) return nullptr;
    const Node* level = this;
    for (size_t i = 0; i < level->children.size();) {
        Node* child = level->children[i];
        // Row 0 relative to this level is its first child itself.
        if (index == 0) return child;
        if (child->expanded && child->visible_count >= index) {
            // The row lies inside this child's subtree.
            index -= 1;
            level = child;
            i = 0;
            continue;
        }
        index -= child->rows_taken();
        ++i;
    }
    return nullptr;
}

ControlTree::Node* ControlTree::Node::get_next_sibling() const {
    if (!parent) return nullptr;
    const std::vector<Node*>& sisters = parent->children;
    auto it = std::find(sisters.begin(), sisters.end(), this);
    if (it == sisters.end() || ++it == sisters.end()) return nullptr;
    return *it;
}

int32_t ControlTree::Node::get_depth() const {
    // The root has depth -1 and its children have depth 0, so the root's children get one box.
    int32_t depth = -1;
    for (const Node* p = parent; p; p = p->parent) ++depth;
    return depth;
}

// ---- the tree ------------------------------------------------------------------------

ControlTree::ControlTree(Container* parent_, std::u16string_view name_or_kind, int32_t mode_)
    : ControlGrid(parent_, name_or_kind, mode_) {}

ControlTree::~ControlTree() = default;

void ControlTree::reload_skin() {
    ControlGrid::reload_skin();
    Opened = get_picture(u"Opened", Picture());
    Closed = get_picture(u"Closed", Picture());
    Cross = get_picture(u"Cross", Picture());
    Line = get_picture(u"Line", Picture());
    Branch = get_picture(u"Branch", Picture());
    Space = get_picture(u"Space", Picture());
    BranchWidth = get_scaled_int(u"BranchWidth", 0);
}

int32_t ControlTree::get_row_count() {
    const Node* root = get_root();
    return root ? root->get_visible_count() : 0;
}

ControlTree::Node* ControlTree::get_node_at_row(int32_t row) {
    Node* root = get_root();
    if (!root) return nullptr;
    Node* node = root->find_visible(row);
    // Any row outside the visible range falls back to the root node.
    return node ? node : root;
}

int32_t ControlTree::get_expander_width(int32_t row) {
    const Node* node = get_node_at_row(row);
    return node ? BranchWidth * (node->get_depth() + 1) : 0;
}

void ControlTree::on_expander_tap(const GridCellEvent& event) {
    Node* node = get_node_at_row(event.row);
    if (!node || node == get_root() || !node->has_children() || BranchWidth <= 0) return;
    // Only the node's own box toggles; the ancestors' boxes to its left do nothing.
    if (event.offset.x / BranchWidth == node->get_depth()) node->set_expanded(!node->is_expanded());
}

void ControlTree::paint_cell(int32_t, int32_t row, Canvas& canvas, const Point& position, const Point& size,
                             bool selected, bool highlighted) {
    Node* node = get_node_at_row(row);
    if (!node) return;
    const int32_t bw = BranchWidth;
    const int32_t depth = node->get_depth();
    const int32_t branches = bw * (depth + 1);
    // The node paints its own content right of its branch boxes.
    node->paint(canvas, Point{position.x + branches, position.y}, Point{size.x - branches, size.y}, selected,
                highlighted);
    if (node == get_root()) return;
    const Point box{bw, size.y};
    const Node* a = node;
    // Walks from the node's own box at column depth leftwards to its ancestors, one box per level.
    // Each ancestor shows a line only if a later sibling continues below it.
    for (int32_t k = depth; k >= 0; --k, a = a->get_parent()) {
        Point at{position.x + k * bw, position.y};
        if (k == depth) {
            (a->get_next_sibling() ? Cross : Branch).draw(canvas, at, box);
            if (a->has_children()) (a->is_expanded() ? Opened : Closed).draw(canvas, at, box);
        } else {
            (a->get_next_sibling() ? Line : Space).draw(canvas, at, box);
        }
    }
}

}  // namespace skinner

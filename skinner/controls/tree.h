// The tree: a hierarchy of nodes shown as the rows of a one-column grid.
//
// Every visible node is one row, drawn after a branch column of skin pictures (one
// `BranchWidth` per level: junctions, lines, open and closed boxes). An invisible
// root, supplied by the concrete tree, holds the top-level nodes. Each node keeps how
// many rows its subtree shows while it is expanded, so that mapping rows to nodes,
// expanding and collapsing need no walk of the whole tree. A node without a parent
// (the root, or a detached node) counts as expanded wherever expansion is tested.
//
// Inserting, detaching and deleting nodes only keep the counts right; only
// set_expanded tells the selection strategy (mixed into the concrete class) where
// rows came or went. Interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/nocopy.h"
#include "skinner/controls/grid.h"
#include "skinner/picture.h"
#include "skinner/point.h"

namespace skinner {

class ControlTree : public ControlGrid {
  public:
    // One node; it owns its children and deletes them after detaching itself.
    class Node : private liba::Nocopy {
      public:
        explicit Node(ControlTree* tree);
        // Detaches the node from its parent, then deletes its children.
        virtual ~Node();

        // Shows or hides the children. A change moves the ancestors' counts, tells the
        // tree's strategy when the node has a row, and repaints the tree.
        virtual void set_expanded(bool e);
        // Draws the node's own part of its row (right of the branch column).
        virtual void paint(Canvas&, const Point&, const Point&, bool, bool) {}
        // Whether an open or closed box is drawn and a tap on it toggles the node.
        virtual bool has_children() const { return !children.empty(); }

        // This node's count and those of its expanded ancestors, up to the first one
        // that is collapsed or has no parent.
        void add_visible_count(int32_t delta);
        // Takes ownership of the child (detached from where it was) and puts it at the
        // index (the end for an index past it). Nothing for null, for this node or
        // for one of its ancestors.
        void insert_child(size_t index, Node* child);
        void add_child(Node* child) { insert_child(children.size(), child); }
        // Removes the node from its parent's children (ownership passes to the caller).
        void detach();
        void delete_children();

        // The node's row: -1 for the root, a detached node and a node under a
        // collapsed ancestor; the first top-level node has row 0.
        int32_t get_row() const;
        // The visible node `index` rows below this one (0: its first child); null when
        // the rows run out.
        Node* find_visible(int32_t index) const;
        // The next child of the parent; null for the last child and without a parent.
        Node* get_next_sibling() const;
        // Ancestors less one: 0 for a top-level node, -1 for the root.
        int32_t get_depth() const;

        ControlTree* get_tree() const { return tree; }
        Node* get_parent() const { return parent; }
        const std::vector<Node*>& get_children() const { return children; }
        bool is_expanded() const { return expanded; }
        // Rows shown below the node while it is expanded.
        int32_t get_visible_count() const { return visible_count; }

      protected:
        ControlTree* tree;
        std::vector<Node*> children;
        bool expanded = false;
        int32_t visible_count = 0;
        Node* parent = nullptr;

      private:
        // Expanded, or without a parent.
        bool is_open() const { return !parent || expanded; }
        // The rows the node takes in its parent: itself and, when open, its subtree.
        int32_t rows_taken() const { return 1 + (is_open() ? visible_count : 0); }
    };

    ControlTree(Container* parent, std::u16string_view name_or_kind, int32_t mode = MODE_SKIN_KIND);
    ~ControlTree() override;

    // The invisible root of the concrete tree (may be null: then there are no rows).
    virtual Node* get_root() = 0;
    virtual const Node* get_root() const = 0;

    // The root's visible count.
    int32_t get_row_count() override;
    int32_t get_column_count() override { return 1; }
    // The node's own paint right of its branch column, then the branch pictures.
    void paint_cell(int32_t column, int32_t row, Canvas& canvas, const Point& position, const Point& size,
                    bool selected, bool highlighted) override;
    // Toggles a node with children when the tap is in the node's own branch box.
    void on_expander_tap(const GridCellEvent& event) override;
    // The branch column of the row's node: `BranchWidth` per level.
    int32_t get_expander_width(int32_t row) override;
    // The grid's properties, then the six branch pictures and the skin-scaled "BranchWidth".
    void reload_skin() override;

    // The node at a visible row; the root when no node has that row.
    Node* get_node_at_row(int32_t row);
    int32_t get_branch_width() const { return BranchWidth; }

  protected:
    Picture Cross;
    Picture Branch;
    Picture Line;
    Picture Space;
    Picture Opened;
    Picture Closed;
    int32_t BranchWidth = 0;
};

// A tree that owns its root, a node of type T (null at construction).
template <class T>
class ControlTreeGeneric : public ControlTree {
  public:
    using ControlTree::ControlTree;

    Node* get_root() override { return root.get(); }
    const Node* get_root() const override { return root.get(); }
    // Replacing the root deletes the previous one with its whole subtree.
    void set_root(std::unique_ptr<T> new_root) { root = std::move(new_root); }
    T* get_typed_root() const { return root.get(); }

  protected:
    std::unique_ptr<T> root;
};

}  // namespace skinner

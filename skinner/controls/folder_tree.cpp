/*
 * Browses folders as a tree whose nodes list their sub-folders from disk only when expanded and
 * delete them again when collapsed, so each expansion shows the folder's current contents.
 * ControlTreeFolder holds a parentless root with one top folder beneath it, and every path it
 * stores or compares first passes through tree_path. FinderForTree adds one child per folder
 * found, skipping hidden ones unless a path registered with keep_reachable lies at or below them.
 * The single-row variant adds Left and Right navigation. The combo box builds such a tree each
 * time its list drops down and deletes it when the list closes.
 */
#include "skinner/controls/folder_tree.h"

#include <algorithm>

#include "base/file_info.h"
#include "base/path.h"
#include "base/text.h"
#include "skinner/canvas.h"

namespace skinner {

namespace {

// A path as the tree keeps it: "/" separators (either is read), no trailing
// separator, the device root "/" (also for an empty path).
std::u16string tree_path(std::u16string_view path) {
    // Separators are trimmed from the end only while more than one character is left, so "/a/b//"
    // becomes "/a/b" and "/" stays "/".
    std::u16string p = os::expand_path_macros(path);
    while (p.size() > 1 && os::is_separator(p.back())) p.pop_back();
    return p.empty() ? std::u16string(u"/") : p;
}

}  // namespace

// ---- nodes ----------------------------------------------------------------------------

ControlTreeFolderNode::ControlTreeFolderNode(ControlTreeFolder* tree_, std::u16string_view path_)
    : Node(tree_), path(path_), display_name(os::get_file_name(path_)), folder_tree(tree_) {
    if (display_name.empty()) display_name = u"My Device";
}

bool ControlTreeFolderNode::has_children() const {
    // A collapsed node with a parent is assumed to have sub-folders, because they are listed only
    // on expansion; the parentless root reports only the children it really holds.
    return (parent && !expanded) || !children.empty();
}

void ControlTreeFolderNode::set_expanded(bool expand) {
    // The parentless root never expands or collapses through here, and a repeated request does
    // nothing, so a folder is never listed twice.
    if (!parent || expand == expanded) return;
    if (expand) {
        // Listed while collapsed, the new children count only inside this node.
        list_sub_folders();
        Node::set_expanded(true);
    } else {
        Node::set_expanded(false);
        // Collapsing frees the listed children, so a later expansion lists the folder from disk
        // again.
        delete_children();
    }
}

void ControlTreeFolderNode::list_sub_folders() {
    FinderForTree finder(this, folder_tree);
    (void)finder.find(path, u"*", u"*", false);
    // Stable and case-insensitive, so names differing only in case keep the finder's order.
    std::stable_sort(children.begin(), children.end(), [](const Node* a, const Node* b) {
        return liba::to_lower(static_cast<const ControlTreeFolderNode*>(a)->display_name) <
               liba::to_lower(static_cast<const ControlTreeFolderNode*>(b)->display_name);
    });
}

void ControlTreeFolderNode::paint(Canvas& canvas, const Point& position, const Point& size, bool selected,
                                  bool highlighted) {
    if (!folder_tree) return;
    const Look& look = folder_tree->get_item_look(selected, highlighted);
    look.picture.draw(canvas, position, size);
    const Picture& folder = folder_tree->get_folder_icon();
    const Picture& icon = path == u"/" ? folder_tree->get_root_icon() : folder;
    const int32_t column = folder_tree->get_icon_width();
    // The root icon is drawn at the folder icon's size, centred in the icon column; with a
    // 32-pixel column and a 20-pixel icon it starts 6 pixels in.
    Point icon_size = folder.get_size();
    icon.draw(canvas, Point{position.x + (column - icon_size.x) / 2, position.y}, icon_size);
    look.font.draw_text(canvas, look.colour, display_name, Point{position.x + column, position.y},
                        Point{size.x - column, size.y}, HAlignment::LEFT, VAlignment::VCENTER);
}

bool FinderForTree::on_folder(const std::u16string& path) {
    // Hidden folders (dot-names) hold other programs' settings, not recordings,
    // unless the user keeps recordings there.
    if (os::is_hidden_name(os::get_file_name(path)) && !tree->is_kept_reachable(tree_path(path))) return true;
    // The node takes this path as given, not passed through tree_path.
    node->add_child(new ControlTreeFolderNode(tree, path));
    // The result is true whether or not the folder was added.
    return true;
}

// ---- the tree -------------------------------------------------------------------------

ControlTreeFolder::ControlTreeFolder(Container* parent_, std::u16string_view name_or_kind, int32_t mode_)
    : ControlTreeGeneric(parent_, name_or_kind, mode_) {
    set_root_folder(u"/");
}

void ControlTreeFolder::set_root_folder(std::u16string_view path) {
    // The new root has an empty path and no parent, so it stays unexpandable, and the visible
    // folders start at its single child.
    set_root(std::make_unique<ControlTreeFolderNode>(this, u""));
    auto* top = new ControlTreeFolderNode(this, tree_path(path));
    root->add_child(top);
    // The top folder has the root as parent, so this lists its sub-folders at once.
    top->set_expanded(true);
}

ControlTreeFolderNode* ControlTreeFolder::get_top_node() const {
    if (!root || root->get_children().empty()) return nullptr;
    return static_cast<ControlTreeFolderNode*>(root->get_children().front());
}

ControlTreeFolderNode* ControlTreeFolder::find_node(std::u16string_view path) {
    ControlTreeFolderNode* top = get_top_node();
    return top ? find_below(top, tree_path(path)) : nullptr;
}

void ControlTreeFolder::keep_reachable(std::u16string_view path) {
    if (!path.empty()) kept_reachable.push_back(tree_path(path));
}

bool ControlTreeFolder::is_kept_reachable(std::u16string_view path) const {
    return std::any_of(kept_reachable.begin(), kept_reachable.end(),
                       [&](const std::u16string& kept) { return kept == path || os::is_path_prefix(path, kept); });
}

ControlTreeFolderNode* ControlTreeFolder::find_below(ControlTreeFolderNode* top, const std::u16string& path) {
    if (path == top->get_path()) return top;
    // Climbing stops at the tree's own root folder: a folder outside it is not found.
    if (!os::is_path_prefix(top->get_path(), path)) return nullptr;
    // Recursing on the parent first opens each ancestor in turn: with top "/a", finding "/a/b/c"
    // resolves "/a" and expands "/a/b", and then finds "/a/b/c" among its children.
    ControlTreeFolderNode* parent_node = find_below(top, tree_path(os::get_parent_folder(path)));
    if (!parent_node) return nullptr;
    for (Node* child : parent_node->get_children()) {
        auto* folder = static_cast<ControlTreeFolderNode*>(child);
        if (folder->get_path() == path) {
            // The found folder is expanded as well, which lists its children so the next level can
            // be searched, and leaves the target open.
            folder->set_expanded(true);
            return folder;
        }
    }
    return nullptr;
}

void ControlTreeFolder::reload_skin() {
    folder_icon = get_picture(u"IconFolder", folder_icon);
    // Loaded after the folder icon, so a skin without "IconRoot" shows the newly loaded folder
    // icon.
    root_icon = get_picture(u"IconRoot", folder_icon);
    icon_width = get_scaled_int(u"IconFolderWidth", icon_width);
    ControlTreeGeneric::reload_skin();
}

// ---- the tree with one selected row ---------------------------------------------------

ControlTreeFolderSelectionStrategySingleRow::ControlTreeFolderSelectionStrategySingleRow(
    Container* parent_, std::u16string_view name_or_kind, int32_t mode_)
    : ControlTreeFolder(parent_, name_or_kind, mode_),
      editor(&panel_container, get_string(u"EditKind", u""), MODE_KIND_ONLY) {
    editor.set_visible(false);
}

ControlTreeFolderNode* ControlTreeFolderSelectionStrategySingleRow::get_selected_node() {
    return static_cast<ControlTreeFolderNode*>(get_node_at_row(selected_row));
}

bool ControlTreeFolderSelectionStrategySingleRow::on_key_down(Key key) {
    // While a name is edited in place, Left and Right move its caret.
    if ((key != KEY_LEFT && key != KEY_RIGHT) || get_editor())
        return ControlTreeFolder::on_key_down(key);
    // With no row selected, the first row is used.
    Node* node = get_node_at_row(selected_row < 0 ? 0 : selected_row);
    if (!node) return true;
    if (key == KEY_LEFT) {
        if ((node->is_expanded() || !node->get_parent()) && node->has_children()) {
            node->set_expanded(false);
        } else if (selected_row > 0) {
            // A parent without a row leads to row 0.
            int32_t row = node->get_parent() ? node->get_parent()->get_row() : -1;
            set_selected_row(row < 0 ? 0 : row);
            request_row_visible(selected_row);
        }
    } else {
        if (node->get_parent() && !node->is_expanded()) {
            node->set_expanded(true);
        } else if (node->get_visible_count() > 0) {
            // Moves one row down, to the first shown child; with no selection this is row 1.
            set_selected_row(selected_row < 0 ? 1 : selected_row + 1);
            request_row_visible(selected_row);
        }
    }
    // Left and Right are consumed even when nothing changed.
    return true;
}

// ---- the folder combo box -------------------------------------------------------------

ControlComboBoxFolderTree::ControlComboBoxFolderTree(Container* parent_, std::u16string_view name_or_kind,
                                                     int32_t mode_)
    : ControlComboBox(parent_, name_or_kind, mode_),
      path_frame(&panel_container, get_string(u"EditKind", u""), MODE_KIND_ONLY) {}

ControlComboBoxFolderTree::~ControlComboBoxFolderTree() {
    // The list is not owned by any container here, so it is freed by hand; delete_list nulls the
    // pointer, so further calls do nothing.
    delete_list();
}

void ControlComboBoxFolderTree::set_path(std::u16string_view path) {
    root_path = path;
    path_frame.set_text(root_path);
}

void ControlComboBoxFolderTree::delete_list() {
    delete list;
    list = nullptr;
}

Control* ControlComboBoxFolderTree::create_list(CBForm* form, const Point&, const Point&) {
    delete_list();
    list = new Tree(form, get_string(u"TreeKind", u""), MODE_KIND_ONLY);
    // The folder shown is reachable even under a hidden one.
    list->keep_reachable(path_frame.get_text());
    list->set_root_folder(root_path);
    // Only a path found under the root gets selected, scrolled into view and focused.
    if (ControlTreeFolderNode* node = list->find_node(path_frame.get_text())) {
        list->set_selected_row(node->get_row());
        list->request_row_visible(node->get_row());
        list->take_focus();
    }
    return list;
}

void ControlComboBoxFolderTree::on_dropdown_closed(Control* sender) {
    ControlComboBox::on_dropdown_closed(sender);
    // The base handler runs first, while the list still exists.
    delete_list();
}

void ControlComboBoxFolderTree::on_selection_changed(Control* sender) {
    if (!list || sender != static_cast<Control*>(list)) {
        ControlComboBox::on_selection_changed(sender);
        return;
    }
    // Only the list's own selection changes reach this point; the text is updated before listeners
    // are told, and they see the combo box as the sender.
    path_frame.set_text(list->get_selected_node()->get_path());
    ControlComboBox::on_selection_changed(this);
}

}  // namespace skinner

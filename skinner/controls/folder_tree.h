// Choosing a folder of the device: a tree of folders, and a combo box whose edit
// area shows the chosen folder's path (a path frame) and whose drop-down is a tree.
//
// Sub-folders are listed lazily: a node lists its folder's sub-folders (sorted by
// name without regard to case; a link to a folder is one, unless it leads back to
// a folder on the way, which the walk takes as a file) when it is expanded and
// forgets them when it is collapsed, so the tree shows the file system of that
// moment. A folder that cannot be read gets no children and loses its expander once
// expanded. Paths may come with "\" or "/" separators; the tree keeps "/" paths, and
// its device root "/" shows as "My Device". Interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/finder.h"
#include "skinner/controls/combo_box.h"
#include "skinner/controls/control_edit_skinned.h"
#include "skinner/controls/path_frame.h"
#include "skinner/controls/tree.h"
#include "skinner/picture.h"

namespace skinner {

class ControlTreeFolder;

// One folder of a folder tree; the invisible root has an empty path.
class ControlTreeFolderNode : public ControlTree::Node {
  public:
    ControlTreeFolderNode(ControlTreeFolder* tree, std::u16string_view path);

    // Expanding a collapsed node lists its sub-folders, then tells the tree's
    // selection how many rows came; expanding an expanded one changes nothing.
    // Collapsing tells the selection the rows that go, then forgets the children.
    // The selection is told with the tree already in its new shape, so a listener may
    // map rows to nodes at once. The invisible root stays as it is.
    void set_expanded(bool expand) override;
    // The item look's picture, the folder (or device) icon centred in the icon
    // column at the top, the name in the rest of the cell.
    void paint(Canvas& canvas, const Point& position, const Point& size, bool selected, bool highlighted) override;
    // A collapsed folder may have sub-folders, so it shows an expander until listed.
    bool has_children() const override;

    const std::u16string& get_path() const { return path; }
    const std::u16string& get_display_name() const { return display_name; }

  private:
    void list_sub_folders();

    std::u16string path;
    std::u16string display_name;
    ControlTreeFolder* folder_tree;
};

// Fills a node with a child per sub-folder of the node's folder, hidden ones
// (dot-names) left out unless they lie on the way to a folder the tree keeps
// reachable (ControlTreeFolder::keep_reachable).
class FinderForTree : public os::Finder {
  public:
    FinderForTree(ControlTreeFolderNode* node, ControlTreeFolder* tree) : node(node), tree(tree) {}
    bool on_folder(const std::u16string& path) override;

  private:
    ControlTreeFolderNode* node;
    ControlTreeFolder* tree;
};

// A folder tree: an invisible root holding one node for its root folder.
class ControlTreeFolder : public ControlTreeGeneric<ControlTreeFolderNode> {
  public:
    // Rooted at the device root "/".
    ControlTreeFolder(Container* parent, std::u16string_view name_or_kind, int32_t mode = MODE_SKIN_KIND);

    // A new root holding one node for the folder, expanded at once; the previous
    // nodes are deleted. An empty path is the device root.
    void set_root_folder(std::u16string_view path);
    // The node of the folder, expanding every folder on the way to it and the node
    // itself; null when the folder is not in the tree (not below its root folder).
    ControlTreeFolderNode* find_node(std::u16string_view path);
    // The folders on the way to the path, and the path's own, are listed even when
    // hidden: a documents folder kept under a dot-folder stays in reach. Counts for
    // the folders listed from then on (set_root_folder lists the top anew).
    void keep_reachable(std::u16string_view path);
    // True when the folder is kept reachable or lies on the way to one that is.
    bool is_kept_reachable(std::u16string_view path) const;
    // "IconFolder", "IconRoot" (the folder icon when absent), the skin-scaled
    // "IconFolderWidth", then the tree's properties.
    void reload_skin() override;

    ControlTreeFolderNode* get_top_node() const;
    const Picture& get_folder_icon() const { return folder_icon; }
    const Picture& get_root_icon() const { return root_icon; }
    int32_t get_icon_width() const { return icon_width; }

  private:
    ControlTreeFolderNode* find_below(ControlTreeFolderNode* top, const std::u16string& path);

    std::vector<std::u16string> kept_reachable;
    Picture folder_icon;
    Picture root_icon;
    int32_t icon_width = 0;
};

// The folder tree with one selected row; Left and Right fold and unfold. It holds a
// hidden in-place editor of the kind "EditKind" for its user.
class ControlTreeFolderSelectionStrategySingleRow : public ControlTreeFolder, public GridSelectionStrategySingleRow {
  public:
    ControlTreeFolderSelectionStrategySingleRow(Container* parent, std::u16string_view name_or_kind,
                                                int32_t mode = MODE_SKIN_KIND);

    // For the node at the selected row (row 0 when none): Left collapses an expanded
    // node, else selects its parent; Right expands a collapsed node, else selects its
    // first child. Both count as handled; other keys, and every key while an edit in
    // place runs, go to the grid.
    bool on_key_down(Key key) override;

    // The node at the selected row; the invisible root when none is selected.
    ControlTreeFolderNode* get_selected_node();
    ControlEdit& get_inplace_editor() { return editor; }

  private:
    ControlEdit editor;
};

// A combo box whose edit area shows a folder path and whose drop-down is a folder
// tree rooted at the path given by set_path, opened on the folder shown. Picking a
// folder shows its path and tells the parent (sender: the combo box) at once.
class ControlComboBoxFolderTree : public ControlComboBox {
  public:
    using Tree = ControlTreeFolderSelectionStrategySingleRow;

    ControlComboBoxFolderTree(Container* parent, std::u16string_view name_or_kind, int32_t mode = MODE_SKIN_KIND);
    ~ControlComboBoxFolderTree() override;

    // The folder the drop-down tree is rooted at, also shown in the frame.
    void set_path(std::u16string_view path);

    Control* get_edit_control() override { return &path_frame; }
    // A tree of the kind "TreeKind" rooted at the root path, with the shown folder
    // selected and in view when the tree has it.
    Control* create_list(CBForm* form, const Point& position, const Point& size) override;
    // The close is told; then the tree goes.
    void on_dropdown_closed(Control* sender) override;
    // From the tree: the frame shows the selected folder (nothing selected: the empty
    // path), then the parent hears of it from the combo box.
    void on_selection_changed(Control* sender) override;

    ControlPathFrame& get_path_frame() { return path_frame; }
    const std::u16string& get_path() const { return path_frame.get_text(); }
    const std::u16string& get_root_path() const { return root_path; }
    Tree* get_list() const { return list; }

  protected:
    void delete_list() override;

    ControlPathFrame path_frame;
    Tree* list = nullptr;
    std::u16string root_path;
};

}  // namespace skinner

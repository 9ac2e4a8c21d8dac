// Menus as the framework describes them: a tree of `MenuEntry` values, independent of
// the platform. The soft-key bar builds its buttons and their popups from them,
// controls and forms build context menus from them, and `on_menu_popup` handlers add
// children to a popup about to open. The builders here turn a tree into a native
// menu, recording the command of every item in a command table (the item's command
// id is its index there), and show a tree as a popup menu. Interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window.h"
#include "skinner/point.h"
#include "skinner/pocketpc/vb_collection.h"

namespace skinner {

class Control;
class Form;

// One entry; a value (copies are deep). An entry with children is a sub-menu.
class MenuEntry {
  public:
    MenuEntry(std::u16string_view name = {}, std::u16string_view text = {});

    void set_owner(Control* control) { owner = control; }
    bool has_no_children() const { return children.is_empty(); }

    VBCollection<MenuEntry> children;  // the sub-menu, in order
    std::u16string name;               // the command that choosing the item yields
    Control* owner = nullptr;          // receives the command; not owned
    std::u16string text;               // the label
    std::u16string shortcut_text;      // shown after a tab behind the label
    bool enabled = true;               // false: grayed
    bool separator_after = false;      // unless it is the last of its menu
    bool checked = false;
    int32_t image = -1;  // toolbar image number of a bar button; -1 none; popups ignore it
};

// The command table the builders fill: names and owners side by side.
using MenuCommandNames = std::vector<std::u16string>;
using MenuCommandOwners = std::vector<Control*>;

// Appends every child of `entry` to the menu (the last one as last of its menu).
void append_menu_entries(const MenuEntry& entry, platform::Hmenu menu, MenuCommandNames& names,
                         MenuCommandOwners* owners);
// Appends one entry: a leaf takes the next command id (its name and owner go to the
// table); an entry with children becomes a sub-menu filled the same way, and is not
// itself recorded. A separator follows when asked for and the entry is not last.
void append_menu_entry(const MenuEntry& entry, platform::Hmenu menu, MenuCommandNames& names,
                       MenuCommandOwners* owners, bool is_last);

// Shows the children of `entry` as a popup menu at a point of the form's client area
// (screen coordinates without a form), the point being the menu's left / centre /
// right (horizontal index 0 to 2) and top / centre / bottom (vertical index 0 to 2).
// Returns the chosen command name, empty when the menu was dismissed; `owner`, when
// given, receives the chosen item's owner (null when dismissed).
std::u16string track_popup_menu_aligned(Form* form, const MenuEntry& entry, const Point& point,
                                        int32_t horizontal, int32_t vertical, Control** owner = nullptr);
// The same, aligned left and top.
std::u16string track_popup_menu(Form* form, const MenuEntry& entry, const Point& point, Control** owner = nullptr);

}  // namespace skinner

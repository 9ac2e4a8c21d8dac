/*
 * Builds a native popup menu from a MenuEntry tree, shows it and maps the chosen command id back
 * to the entry's name and owner. Each leaf's id is its index in a names vector, and in a parallel
 * owners vector, that grows as leaves are appended. Slot 0 is a placeholder, so a dismissed menu
 * resolves to it.
 */
#include "skinner/pocketpc/menu_entry.h"

#include "skinner/form.h"

namespace skinner {

using namespace platform;

MenuEntry::MenuEntry(std::u16string_view name_, std::u16string_view text_) : name(name_), text(text_) {}

void append_menu_entries(const MenuEntry& entry, Hmenu menu, MenuCommandNames& names, MenuCommandOwners* owners) {
    const int32_t count = entry.children.count();
    for (int32_t i = 0; i < count; ++i)
        append_menu_entry(entry.children[i], menu, names, owners, i == count - 1);
}

void append_menu_entry(const MenuEntry& entry, Hmenu menu, MenuCommandNames& names, MenuCommandOwners* owners,
                       bool is_last) {
    uint32_t flags = (entry.checked ? MF_CHECKED : 0) | (entry.enabled ? 0 : MF_GRAYED);
    std::u16string label = entry.text;
    if (!entry.shortcut_text.empty()) label += u"\t" + entry.shortcut_text;
    if (entry.has_no_children()) {
        // The id is the leaf's index in names before the push. With the caller's placeholder at 0,
        // the first leaf gets id 1 and the second id 2.
        append_menu(menu, flags, names.size(), label);
        names.push_back(entry.name);
        if (owners) owners->push_back(entry.owner);
    } else {
        Hmenu sub = create_popup_menu();
        // The submenu's leaves are numbered before any later sibling. The popup item itself takes
        // no id and no slot in names.
        append_menu_entries(entry, sub, names, owners);
        append_menu(menu, flags | MF_POPUP, sub, label);
    }
    if (entry.separator_after && !is_last) append_menu(menu, MF_SEPARATOR, 0, u"");
}

std::u16string track_popup_menu_aligned(Form* form, const MenuEntry& entry, const Point& point,
                                        int32_t horizontal, int32_t vertical, Control** owner) {
    static constexpr uint32_t kHorizontal[] = {TPM_LEFTALIGN, TPM_CENTERALIGN, TPM_RIGHTALIGN};
    static constexpr uint32_t kVertical[] = {TPM_TOPALIGN, TPM_VCENTERALIGN, TPM_BOTTOMALIGN};
    // Id 0, the answer of a dismissed menu, yields no command and no owner.
    MenuCommandNames names(1);
    MenuCommandOwners owners(1, nullptr);
    Hmenu menu = create_popup_menu();
    append_menu_entries(entry, menu, names, &owners);
    Hwnd window = form ? form->get_hwnd() : Hwnd{};
    platform::Point at{point.x, point.y};
    if (window) client_to_screen(window, &at);
    // An index outside the tables means the default alignment, never a read past them.
    uint32_t flags = (horizontal >= 0 && horizontal < 3 ? kHorizontal[horizontal] : TPM_LEFTALIGN) |
                     (vertical >= 0 && vertical < 3 ? kVertical[vertical] : TPM_TOPALIGN) | TPM_RETURNCMD;
    int32_t id = platform::track_popup_menu(menu, flags, at.x, at.y, window);
    destroy_menu(menu);
    // A dismissed menu (0) or any id outside names maps to slot 0, the placeholder added above.
    size_t chosen = id > 0 && static_cast<size_t>(id) < names.size() ? static_cast<size_t>(id) : 0;
    if (owner) *owner = owners[chosen];
    return names[chosen];
}

std::u16string track_popup_menu(Form* form, const MenuEntry& entry, const Point& point, Control** owner) {
    return track_popup_menu_aligned(form, entry, point, 0, 0, owner);
}

}  // namespace skinner

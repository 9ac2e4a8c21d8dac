// The controls behind a form's soft-key bar (menu_manager.h): `ControlMenuMain` gives
// its form a bar (one per form); every `MenuMainButton` (a command) or
// `MenuMainSubMenu` (a button that opens a popup) on the form is one button of it,
// ordered by its ZOrder. They draw nothing of their own: the bar is the platform's.
// Interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "skinner/control.h"
#include "skinner/pocketpc/menu_manager.h"

namespace skinner {

class MenuMainButton : public Control, public MenuManager::Item {
  public:
    // A named control without kind (its skin node is not needed), not focusable, with
    // `order` as ZOrder; registers with its form's menu manager.
    MenuMainButton(Container* parent, std::u16string_view name, std::u16string_view caption, int32_t order,
                   std::u16string_view command);
    ~MenuMainButton() override;

    // Shown registers the item again, hidden unregisters it.
    void on_visible_changed(bool visible) override;
    void on_enabled_changed(bool enabled) override;
    // A caption is translated with the control's name as key (the current caption by
    // default). The common skin properties are not read: the item has no skin node.
    void reload_skin() override;

    // Each asks for a rebuild when the value changed.
    void set_separator_after(bool separator);
    void set_image(int32_t image);

    // Name = the control's name, text = the caption, enabled = the effective state,
    // separator, checked, image, owner = this control.
    void get_menu_entry(MenuEntry& entry) override;
    bool has_popup() override { return false; }
    // The command, or the control's name without one.
    std::u16string get_command() override;
    int32_t get_order() override { return z_order; }

    const std::u16string& get_caption() const { return caption; }

  protected:
    std::u16string caption;
    bool separator_after = false;
    bool checked = false;
    int32_t image = -1;
    std::u16string command;
};

// A bar button that opens a popup menu, filled by its form's `on_menu_popup`.
class MenuMainSubMenu : public MenuMainButton {
  public:
    using MenuMainButton::MenuMainButton;
    bool has_popup() override { return true; }
};

// Gives its form the soft-key bar; a second one on a form ends the program.
class ControlMenuMain : public Control {
  public:
    ControlMenuMain(Container* parent, std::u16string_view name, int32_t mode = MODE_SKIN_KIND);
    ~ControlMenuMain() override;
};

}  // namespace skinner

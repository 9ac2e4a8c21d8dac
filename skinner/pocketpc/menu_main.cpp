/*
 * Bar buttons and the bar's control keep the form's menu manager informed. A MenuMainButton
 * registers with it when built or shown, and unregisters when destroyed or hidden. Each change to
 * its caption, enabled state, separator or image asks for a refresh. That refresh reaches
 * Form::refresh_soft_buttons, which passes it to the window-side manager only while a
 * ControlMenuMain is registered, so buttons created before it wait until its registration
 * refreshes the bar.
 */
#include "skinner/pocketpc/menu_main.h"

#include "base/fatal_error.h"
#include "base/log.h"
#include "skinner/container.h"
#include "skinner/form.h"
#include "skinner/form_impl.h"
#include "skinner/pocketpc/menu_entry.h"

namespace skinner {

// ---- MenuMainButton ------------------------------------------------------------------

MenuMainButton::MenuMainButton(Container* parent_, std::u16string_view name_, std::u16string_view caption_,
                               int32_t order, std::u16string_view command_)
    : Control(parent_, name_, MODE_NO_KIND), caption(caption_), command(command_) {
    // The ZOrder is the item's get_order, so it is set before add_item sorts the items by it.
    set_z_order(order);
    want_focus = false;
    get_form()->get_menu_manager().add_item(this);
}

MenuMainButton::~MenuMainButton() {
    get_form()->get_menu_manager().remove_item(this);
}

void MenuMainButton::on_visible_changed(bool shown) {
    if (shown)
        get_form()->get_menu_manager().add_item(this);
    else
        get_form()->get_menu_manager().remove_item(this);
}

void MenuMainButton::on_enabled_changed(bool) {
    get_form()->get_menu_manager().refresh();
}

void MenuMainButton::reload_skin() {
    // An empty caption stays empty, so a button without one gets no translated label.
    if (!caption.empty()) caption = translate_or(name, caption);
    get_form()->get_menu_manager().refresh();
}

void MenuMainButton::set_separator_after(bool separator) {
    // An unchanged value returns early, so repeated calls ask for no rebuild.
    if (separator_after == separator) return;
    separator_after = separator;
    get_form()->get_menu_manager().refresh();
}

void MenuMainButton::set_image(int32_t new_image) {
    if (image == new_image) return;
    image = new_image;
    get_form()->get_menu_manager().refresh();
}

void MenuMainButton::get_menu_entry(MenuEntry& entry) {
    // The entry is replaced whole, so children left in it by an earlier use are dropped.
    entry = MenuEntry(name, caption);
    entry.enabled = is_enabled();
    entry.separator_after = separator_after;
    entry.checked = checked;
    entry.image = image;
    entry.owner = this;
}

std::u16string MenuMainButton::get_command() {
    return command.empty() ? name : command;
}

// ---- ControlMenuMain -----------------------------------------------------------------

ControlMenuMain::ControlMenuMain(Container* parent_, std::u16string_view name_, int32_t mode_)
    : Control(parent_, name_, mode_) {
    want_focus = false;
    os::get_log() << "ControlMenuMain::ControlMenuMain\n";
    get_form()->register_menu_main(this);
}

ControlMenuMain::~ControlMenuMain() {
    get_form()->unregister_menu_main(this);
}

// ---- the form's side -----------------------------------------------------------------

void Form::register_menu_main(ControlMenuMain* control) {
    if (main_menu) liba::fatal_error(u"Form::register_menu_main", u"Menu main is already exists");
    main_menu = control;
    os::get_log() << "Form::register_menu_main\n";
    menu_manager.refresh();
}

void Form::unregister_menu_main(ControlMenuMain* control) {
    // Only the registered control may unregister; any other ends the program.
    if (control != main_menu) liba::fatal_error(u"Form::unregister_menu_main", u"Menus do not match");
    main_menu = nullptr;
    os::get_log() << "Form::unregister_menu_main\n";
    menu_manager.refresh();
}

void Form::refresh_soft_buttons() {
    // The log names the main menu control by a number of its address (0: none).
    os::get_log() << "Form::refresh_soft_buttons() - "
                  << static_cast<int>(reinterpret_cast<uintptr_t>(main_menu) & 0x7FFFFFFF) << "\n";
    // Without a registered main menu nothing is requested; register_menu_main refreshes again once
    // one arrives.
    if (!main_menu) return;
    get_impl().menu_impl.request_refresh(get_hwnd());
    main_menu->invalidate();
}

}  // namespace skinner

// A form's soft-key menu bar, built from controls.
//
// Every `MenuManager::Item` (a bar button control, menu_main.h) registers with its
// form's `MenuManager`, which keeps them in ascending order (stable, so equal orders
// stay in registration order). Any change to the items or their state only asks for
// a rebuild; the form's window procedure finishes it after the message it is
// handling, so many changes during one message rebuild the bar once.
//
// `MenuManagerImpl`, part of the form's window, owns the bar window itself (created
// lazily once the form's window shows, with a toolbar id from a program-wide pool)
// and the command table: ids 0 to 99 are placeholders, 100 + k is the k-th bar
// button, and the ids after the buttons belong to the popup that opened last. A
// command goes to the control that owns its entry as `on_command` (its name).
// Interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/nocopy.h"
#include "platform/shell.h"
#include "platform/window.h"

namespace skinner {

class Control;
class Form;
class MenuEntry;

class MenuManager : private liba::Nocopy {
  public:
    // One bar entry.
    class Item {
      public:
        virtual ~Item() = default;
        virtual void get_menu_entry(MenuEntry& entry) = 0;
        virtual bool has_popup() = 0;
        virtual std::u16string get_command() = 0;
        virtual int32_t get_order() = 0;
    };

    explicit MenuManager(Form* form) : form_(form) {}

    // Registers an item (one already registered is left as it is), keeps the order
    // and asks for a rebuild.
    void add_item(Item* item);
    // Unregisters every occurrence and asks for a rebuild.
    void remove_item(Item* item);
    // Asks the form for a rebuild of its bar.
    void refresh();
    // A popup of the bar opens: every item whose entry has the popup's name hears
    // `on_menu_popup` (its handlers add children), and then every entry of the popup
    // without owner gets that item's control.
    void fill_popup(MenuEntry& popup);

    const std::vector<Item*>& get_items() const { return items_; }

  private:
    Form* form_;
    std::vector<Item*> items_;  // not owned
};

class MenuManagerImpl : private liba::Nocopy {
  public:
    MenuManagerImpl() = default;
    // Destroys the bar window and gives its toolbar id back to the pool.
    ~MenuManagerImpl();

    // Marks the bar for a rebuild and makes sure a message soon reaches the window
    // (`window`, when given), whose procedure then finishes it.
    void request_refresh(platform::Hwnd window);
    // The form shows or hides: so does its bar (a shown one is rebuilt).
    void show_bar(Form& form, bool show);
    // After every message of the form's window: a pending rebuild creates the bar
    // when needed and fills it with the registered items.
    void finish_refresh_menu(Form& form);
    // WM_COMMAND from the bar: ids below 100 or beyond the table are ignored.
    void on_command(Form& form, int32_t id);
    // WM_INITMENUPOPUP: fills a bar button's popup (low word of `position`: its
    // command id) from its item's entry, after dropping the commands of the last one.
    void on_init_menu_popup(Form& form, platform::Hmenu popup, platform::LParam position);

    platform::Hwnd get_bar() const { return bar_info_.hwnd_mb; }
    const std::vector<std::u16string>& get_command_names() const { return command_names_; }
    int32_t get_command_count() const { return command_count_; }
    int32_t get_first_image() const { return first_image_; }
    int32_t get_image_count() const { return image_count_; }

  private:
    // Creates the bar for the form's shown window; false when there is none.
    bool create_bar(Form& form);
    // Deletes every button and refills the table with its 100 placeholders.
    void clear_bar();

    platform::MenuBarInfo bar_info_;
    std::vector<std::u16string> command_names_;
    std::vector<Control*> command_owners_;
    int32_t command_count_ = 0;
    int32_t first_image_ = -1;
    int32_t image_count_ = 0;
    bool rebuild_ = false;
    bool holds_id_ = false;  // bar_info_.n_tool_bar_id came from the pool
};

// The pool of menu-bar template ids (117 to 121), one per form with a bar at a time.
std::vector<uint32_t>& toolbar_id_pool();

}  // namespace skinner

/*
 * Keeps a form's soft-key bar in step with its registered items and turns bar commands into calls
 * on controls. MenuManager holds the items in order and forwards each change as a refresh.
 * MenuManagerImpl only marks the bar dirty and posts a message; finish_refresh_menu, run after the
 * form's message, creates the bar if needed, clears it and inserts one button per item. The
 * command table keeps each name and owner at the index equal to its command id.
 */
#include "skinner/pocketpc/menu_manager.h"

#include <algorithm>

#include "base/fatal_error.h"
#include "base/log.h"
#include "base/path.h"
#include "platform/gdi.h"
#include "skinner/control.h"
#include "skinner/form.h"
#include "skinner/pocketpc/menu_entry.h"

namespace skinner {

using namespace platform;

namespace {

// Bar and popup commands are numbered from here; clear_bar fills this many placeholder slots so
// that a table index equals its command id.
constexpr int32_t kFirstBarCommand = 100;

// Every entry of the tree below `entry` without an owner gets `owner`.
void adopt_entries(MenuEntry& entry, Control* owner) {
    for (int32_t i = 0; i < entry.children.count(); ++i) {
        MenuEntry& child = entry.children[i];
        // An owner set by the handler, or deeper in the tree, is kept; only ownerless entries are
        // filled, at every depth.
        if (!child.owner) child.owner = owner;
        adopt_entries(child, owner);
    }
}

std::u16string without_ampersands(std::u16string text) {
    // Every '&' goes, so "&Play" is labelled "Play".
    std::erase(text, u'&');
    return text;
}

}  // namespace

std::vector<uint32_t>& toolbar_id_pool() {
    static auto* pool = new std::vector<uint32_t>{117, 118, 119, 120, 121};
    return *pool;
}

// ---- MenuManager ---------------------------------------------------------------------

void MenuManager::add_item(Item* item) {
    // A button shown again (its panel became visible) must not get a second bar button.
    if (std::find(items_.begin(), items_.end(), item) == items_.end()) {
        items_.push_back(item);
        std::stable_sort(items_.begin(), items_.end(),
                         [](Item* a, Item* b) { return a->get_order() < b->get_order(); });
    }
    refresh();
}

void MenuManager::remove_item(Item* item) {
    std::erase(items_, item);
    refresh();
}

void MenuManager::refresh() {
    form_->refresh_soft_buttons();
}

void MenuManager::fill_popup(MenuEntry& popup) {
    // A handler may register or drop items: walk a copy.
    std::vector<Item*> items = items_;
    for (Item* item : items) {
        // An item dropped by an earlier handler in this walk is skipped.
        if (std::find(items_.begin(), items_.end(), item) == items_.end()) continue;
        MenuEntry entry;
        item->get_menu_entry(entry);
        if (entry.name != popup.name) continue;
        // on_menu_popup belongs to Control, so an item that is not a control cannot fill a popup.
        auto* control = dynamic_cast<Control*>(item);
        if (!control) continue;
        control->on_menu_popup(popup);
        // Adopting after each handler gives the entries it added to its control, while those of
        // earlier handlers keep theirs.
        adopt_entries(popup, control);
    }
}

// ---- MenuManagerImpl -----------------------------------------------------------------

MenuManagerImpl::~MenuManagerImpl() {
    if (bar_info_.hwnd_mb) destroy_window(bar_info_.hwnd_mb);
    // Only an id the pool handed out goes back: a failed create_bar has already returned its own.
    if (holds_id_) toolbar_id_pool().push_back(bar_info_.n_tool_bar_id);
}

void MenuManagerImpl::request_refresh(Hwnd window) {
    // Some message must reach the window for its procedure to finish the rebuild; a
    // form without timers might otherwise wait for the next tap. One is enough.
    if (!rebuild_ && window) post_message(window, WM_NULL);
    rebuild_ = true;
}

void MenuManagerImpl::show_bar(Form& form, bool show) {
    if (show) request_refresh(form.get_hwnd());
    if (bar_info_.hwnd_mb) show_window(bar_info_.hwnd_mb, show ? SW_SHOW : SW_HIDE);
}

bool MenuManagerImpl::create_bar(Form& form) {
    Hwnd window = form.get_hwnd();
    // No bar for a hidden or windowless form. finish_refresh_menu has then already cleared
    // rebuild_, so creation waits for the next request, such as show_bar when the form shows.
    if (!window || !is_window_visible(window)) return false;
    bar_info_ = MenuBarInfo{};
    bar_info_.cb_size = 36;
    bar_info_.hwnd_parent = window;
    std::vector<uint32_t>& pool = toolbar_id_pool();
    if (pool.empty()) liba::fatal_error(u"ControlMenuMainImpl", u"Add more tolbar ids to the resource file! :)");
    bar_info_.n_tool_bar_id = pool.back();
    pool.pop_back();
    bar_info_.h_inst_res = os::get_folder_part(os::get_module_path());
    if (!sh_create_menu_bar(&bar_info_)) {
        os::get_log() << "ERROR: SHCreateMenuBar failed\n";
        // The next attempt takes an id again: this one goes back, so failures cannot
        // drain the pool.
        pool.push_back(bar_info_.n_tool_bar_id);
        bar_info_.hwnd_mb = Hwnd{};
        return false;
    }
    holds_id_ = true;

    DcPtr screen = get_dc();
    // A screen reporting 192 logical pixels per inch horizontally tries the 32-pixel strip first;
    // without it, or on any other screen, the 16-pixel strip is loaded.
    const bool double_resolution = get_device_caps(screen.get(), DeviceCap::LogPixelsX) == 192;
    int32_t bitmap_id = 0, image_size = 0;
    BitmapPtr bitmap;
    if (double_resolution) {
        bitmap = load_bitmap(bar_info_.h_inst_res, 125);
        bitmap_id = 125;
        image_size = 32;
    }
    if (!bitmap) {
        bitmap = load_bitmap(bar_info_.h_inst_res, 115);
        bitmap_id = 115;
        image_size = 16;
    }
    BitmapDesc desc;
    if (!bitmap) {
        os::get_log() << "ERROR: LoadBitmap failed\n";
    } else if (get_object(bitmap.get(), &desc)) {
        // The strip is one row of square images: a 160-pixel-wide strip of 16-pixel images holds
        // 10.
        image_count_ = desc.width / image_size;
        first_image_ = command_bar_add_bitmap(bar_info_.hwnd_mb, bar_info_.h_inst_res, bitmap_id, image_count_,
                                              image_size, image_size);
    } else {
        os::get_log() << "ERROR: Toolbar image failed to load\n";
    }
    clear_bar();
    return true;
}

void MenuManagerImpl::clear_bar() {
    Hwnd bar = bar_info_.hwnd_mb;
    LResult count = send_message(bar, TB_BUTTONCOUNT);
    for (LResult i = 0; i < count; ++i)
        send_message(bar, TB_DELETEBUTTON, 0);
    command_names_.assign(kFirstBarCommand, std::u16string());
    command_owners_.assign(kFirstBarCommand, nullptr);
    command_count_ = kFirstBarCommand;
}

void MenuManagerImpl::finish_refresh_menu(Form& form) {
    if (!rebuild_) return;
    // Cleared before building, so a request made during the build sets it again and posts its own
    // message.
    rebuild_ = false;
    if (!bar_info_.hwnd_mb && !create_bar(form)) return;
    clear_bar();
    const std::vector<MenuManager::Item*> items = form.get_menu_manager().get_items();
    os::get_log() << "MenuManagerImpl::finish_refresh_menu items.size()=" << static_cast<int>(items.size()) << "\n";
    const Hwnd bar = bar_info_.hwnd_mb;
    int32_t position = 0;
    for (size_t k = 0; k < items.size(); ++k) {
        MenuManager::Item* item = items[k];
        MenuEntry entry;
        item->get_menu_entry(entry);
        os::get_log() << "wince_bug_resource_id=" << entry.image << " text=" << entry.text << " id=" << entry.name
                      << "\n";
        TbButton button;
        button.i_bitmap = I_IMAGENONE;
        // An image is used only when the strip loaded and the number falls inside it: with
        // first_image_ 5 and 10 images, image 3 becomes bitmap 8, while image 10 is logged and the
        // button stays without one.
        if (entry.image >= 0 && first_image_ >= 0) {
            if (entry.image < image_count_) {
                button.i_bitmap = entry.image + first_image_;
                os::get_log() << "Using bitmap with wince_bug_resource_id=" << entry.image << "\n";
            } else {
                os::get_log() << "ERROR: invalid toolbar image requested. wince_bug_resource_id=" << entry.image
                              << "\n";
            }
        }
        // The button's id is the slot its name is about to take: after clear_bar the k-th button
        // gets 100 + k.
        button.id_command = static_cast<int32_t>(command_names_.size());
        button.fs_state = entry.enabled ? TBSTATE_ENABLED : 0;
        button.label = without_ampersands(entry.text);
        if (auto* control = dynamic_cast<Control*>(item)) {
            // An image-only button is still named: by its skin's tooltip, else the
            // language file's text for its command.
            const std::u16string tip = control->get_tooltip_text();
            button.tooltip = without_ampersands(tip.empty() ? control->translate_or(entry.name, u"") : tip);
        }
        command_names_.push_back(entry.name);
        command_owners_.push_back(entry.owner);
        const bool labelled = !button.label.empty();
        if (item->has_popup()) {
            // A popup button gets an empty menu of its own; on_init_menu_popup fills it when it
            // opens.
            button.dw_data = create_popup_menu();
            button.fs_style = TBSTYLE_DROPDOWN | TBSTYLE_NO_DROPDOWN_ARROW | (labelled ? TBSTYLE_AUTOSIZE : 0);
        } else {
            button.fs_style = labelled ? TBSTYLE_AUTOSIZE : 0;
        }
        LResult result = send_message(bar, TB_INSERTBUTTON, static_cast<WParam>(position),
                                      reinterpret_cast<LParam>(&button));
        os::get_log() << "ret_val=" << static_cast<int>(result) << "\n";
        ++position;
        // Separators take a position but no command id, and none follows the last item. With items
        // A (separator after) and B, A is id 100 at position 0, the separator takes position 1,
        // and B is id 101 at position 2.
        if (entry.separator_after && k + 1 < items.size()) {
            TbButton separator;
            separator.i_bitmap = I_IMAGENONE;
            separator.fs_style = TBSTYLE_SEP;
            result = send_message(bar, TB_INSERTBUTTON, static_cast<WParam>(position),
                                  reinterpret_cast<LParam>(&separator));
            os::get_log() << "separated ret_val=" << static_cast<int>(result) << "\n";
            ++position;
        }
    }
    command_count_ = static_cast<int32_t>(command_names_.size());
}

void MenuManagerImpl::on_command(Form&, int32_t id) {
    if (id < kFirstBarCommand || id >= static_cast<int32_t>(command_names_.size())) return;
    // An entry without owner carries null: its command is dropped.
    if (Control* owner = command_owners_[static_cast<size_t>(id)])
        owner->on_command(command_names_[static_cast<size_t>(id)]);
}

void MenuManagerImpl::on_init_menu_popup(Form& form, Hmenu popup, LParam position) {
    const int32_t id = low_word(static_cast<uintptr_t>(position));
    os::get_log() << "hmenuPopup=" << static_cast<int>(popup) << " uPos=" << id << "\n";
    if (id < kFirstBarCommand || id >= command_count_) return;
    // The items may have changed since the bar was built (its rebuild still pending):
    // only an item that is there can fill the popup.
    const std::vector<MenuManager::Item*>& items = form.get_menu_manager().get_items();
    if (static_cast<size_t>(id - kFirstBarCommand) >= items.size()) return;
    // Truncating to the bar's count drops the previous popup's commands, so the new popup's leaves
    // take ids from command_count_ on: with three buttons, the first leaf is 103.
    command_names_.resize(static_cast<size_t>(command_count_));
    command_owners_.resize(static_cast<size_t>(command_count_));
    // The popup may still hold the items of an earlier opening: all are deleted before refilling.
    while (delete_menu(popup, 0)) {
    }
    MenuEntry entry;
    items[static_cast<size_t>(id - kFirstBarCommand)]->get_menu_entry(entry);
    form.get_menu_manager().fill_popup(entry);
    append_menu_entries(entry, popup, command_names_, &command_owners_);
}

}  // namespace skinner

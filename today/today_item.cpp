#include "today/today_item.h"

#include <list>
#include <memory>
#include <string>

#include "base/file_info.h"
#include "base/path.h"
#include "base/registry.h"
#include "platform/gdi.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "skinner/fatal_box.h"
#include "skinner/form.h"
#include "skinner/form_impl.h"
#include "today/main_form.h"
#include "today/today_link.h"

namespace {

TodayItem* held_item = nullptr;
std::list<skinner::Form*>* pending_forms = nullptr;
TodayLink* test_link = nullptr;

TodayLink& current_link() {
    return test_link ? *test_link : default_today_link();
}

}  // namespace

skinner::Point get_screen_size() {
    platform::DcPtr dc = platform::get_dc();
    return {platform::get_device_caps(dc.get(), platform::DeviceCap::HorzRes),
            platform::get_device_caps(dc.get(), platform::DeviceCap::VertRes)};
}

TodayItem::TodayItem(platform::TodayInstance instance) : application(instance, kTodayApplicationName) {
    std::u16string path;
    if (os::read_registry_string(kTodaySkinKeyPath, kTodaySkinValue, path) && !path.empty()) {
        os::FileInfo info(path);
        // Only a regular file: a folder of that name is no skin.
        if (info.exists() && !info.is_folder()) properties.load_skin(os::expand_path(path), get_screen_size());
    }
    if (!properties.has_skin()) properties.load_skin(os::expand_path(kTodayDefaultSkin), get_screen_size());
    if (!properties.has_skin()) return;  // no class: the entry builds no window
    platform::unregister_class(kTodayWindowClass);
    platform::WndClass wc;
    wc.style = platform::CS_HREDRAW | platform::CS_VREDRAW;
    wc.name = std::u16string(kTodayWindowClass);
    platform::register_class(wc);
}

TodayItem::~TodayItem() {
    platform::unregister_class(kTodayWindowClass);
    flush_pending_form_deletions();
    // The link's window and clipboard belong to this library's code.
    current_link().stop();
}

platform::Hwnd TodayItem::create_window(platform::Hwnd parent) {
    platform::Hwnd window =
        platform::create_window(0, kTodayWindowClass, kTodayWindowTitle, platform::WS_CHILD | platform::WS_VISIBLE, 0,
                                0, platform::get_screen_config().width, 0, parent);
    if (!window) return {};
    // Owned by the deletion list once the window goes (its hook queues it).
    auto* form = new today::MainForm(new skinner::FormImpl(window, false), &properties,
                              current_link());
    form->reload_skin();
    return form->get_hwnd();
}

TodayItem* today_item() {
    return held_item;
}

void reset_today_item(TodayItem* item) {
    if (item != held_item) delete held_item;
    held_item = item;
}

void queue_form_deletion(skinner::Form* form) {
    if (!pending_forms) pending_forms = new std::list<skinner::Form*>;
    pending_forms->push_back(form);
}

void flush_pending_form_deletions() {
    if (!pending_forms) return;
    while (!pending_forms->empty()) {
        skinner::Form* form = pending_forms->front();
        pending_forms->pop_front();
        delete form;
    }
    delete pending_forms;
    pending_forms = nullptr;
}

void set_today_link(TodayLink* link) {
    test_link = link;
}

platform::Hwnd initialize_custom_item(platform::TodayListItem* item, platform::Hwnd parent) {
    if (!item || !item->fEnabled) return {};
    // Disabled while it is built: a build that never finishes leaves it off next time.
    (void)os::write_registry_dword(kTodayItemKeyPath, kTodayItemEnabledValue, 0);
    flush_pending_form_deletions();
    if (!held_item) reset_today_item(new TodayItem(item->hinstDLL));
    if (!held_item->is_loaded()) return {};
    platform::Hwnd window = held_item->create_window(parent);
    if (!window) return {};
    (void)os::write_registry_dword(kTodayItemKeyPath, kTodayItemEnabledValue, 1);
    return window;
}

bool today_dll_main(platform::TodayInstance, uint32_t reason) {
    // The home screen loads the library on its interface thread: a fatal error of the
    // item's code shows its box there, as in the program.
    if (reason == platform::DLL_PROCESS_ATTACH) install_fatal_box();
    if (reason == platform::DLL_PROCESS_DETACH) reset_today_item(nullptr);
    return true;
}

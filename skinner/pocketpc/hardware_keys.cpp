/*
 * Reads the shell's button list into HardwareKey records, hooks the form's window and turns its
 * hot-key messages into listener commands. The constructor builds the list once, sorted by key
 * code. register_keys and release_keys walk the whole list on each activation change and command
 * assignment, and a press is looked up in that same list, the one the HardwareKeys handle exposes.
 */
#include "skinner/pocketpc/hardware_keys.h"

#include <algorithm>

#include "base/log.h"
#include "base/registry.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "skinner/form.h"

namespace skinner {

namespace {

const std::u16string kKeysPath = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shell\\Keys";

// Any character that is not a hexadecimal digit counts as 0, so a malformed sub-key name still
// yields a code.
int32_t hex_digit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return 0;
}

// The button's small icon: "Icon" holds a file name, a comma and an icon index.
platform::Hicon find_icon(const std::u16string& key_path) {
    constexpr uint32_t flags =
        platform::SHGFI_SYSICONINDEX | platform::SHGFI_ICON | platform::SHGFI_SMALLICON;
    std::u16string icon_path;
    os::read_registry_string(key_path, u"Icon", icon_path);
    std::u16string whole = icon_path;
    // Everything from the last comma on is dropped, so "file,3" asks for "file"; the icon index
    // itself is never used.
    if (size_t comma = icon_path.rfind(u','); comma != std::u16string::npos) icon_path.resize(comma);
    platform::ShFileInfo info;
    platform::sh_get_file_info(icon_path, 0, &info, flags);
    // Index 5 is the shell's icon for a file it could not read: try the value whole.
    if (info.i_icon == 5) {
        // The first lookup's icon is freed before the retry, so only the returned handle is left
        // for the grabber's destructor to destroy.
        platform::destroy_icon(info.h_icon);
        platform::sh_get_file_info(whole, 0, &info, flags);
    }
    return info.h_icon;
}

}  // namespace

HardwareKey::HardwareKey(platform::Hicon icon, std::u16string_view name, std::u16string_view subkey_name)
    : name(name), icon(icon), key_code(key_code_of_subkey(subkey_name)) {}

int32_t key_code_of_subkey(std::u16string_view subkey_name) {
    if (subkey_name.size() < 2) return 0;
    size_t n = subkey_name.size();
    // Example: sub-key "40C1" ends in "C1", giving 12 × 16 + 1 = 193.
    return hex_digit(subkey_name[n - 2]) * 16 + hex_digit(subkey_name[n - 1]);
}

// ---- HardwareKeysImpl --------------------------------------------------------------------

HardwareKeysImpl::HardwareKeysImpl(Form* form)
    : listener(form), unregister_func(platform::get_unregister_func1()) {
    // The hook is attached before the shell's release call is checked, so an inert grabber still
    // sees messages but has an empty key list.
    subclass(form->get_hwnd());
    if (!unregister_func) return;
    for (const std::u16string& sub : os::list_registry_subkeys(kKeysPath)) {
        std::u16string path = kKeysPath + u"\\" + sub;
        std::u16string name;
        os::read_registry_string(path, u"Name", name);
        platform::Hicon icon = find_icon(path);
        keys.emplace_back(icon, name, sub);
    }
    // Buttons with equal key codes keep their registry order, so the lookup in window_proc finds
    // the first of them listed.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const HardwareKey& a, const HardwareKey& b) { return a.key_code < b.key_code; });
}

HardwareKeysImpl::~HardwareKeysImpl() {
    for (HardwareKey& key : keys)
        platform::destroy_icon(key.icon);
}

void HardwareKeysImpl::register_keys() {
    if (!unregister_func) return;
    platform::Hwnd window = get_hwnd();
    for (const HardwareKey& key : keys) {
        // Every key is taken from the shell, command or not; unregistering the command-less ones
        // drops any hot key an earlier assignment made.
        unregister_func(platform::MOD_WIN, static_cast<uint32_t>(key.key_code));
        if (!key.command.empty())
            platform::register_hot_key(window, key.key_code, platform::MOD_WIN,
                                       static_cast<uint32_t>(key.key_code));
        else
            platform::unregister_hot_key(window, key.key_code);
    }
}

void HardwareKeysImpl::release_keys() {
    if (!unregister_func) return;
    platform::Hwnd window = get_hwnd();
    for (const HardwareKey& key : keys) {
        unregister_func(platform::MOD_WIN, static_cast<uint32_t>(key.key_code));
        platform::unregister_hot_key(window, key.key_code);
    }
}

platform::LResult HardwareKeysImpl::window_proc(uint32_t message, platform::WParam w, platform::LParam l,
                                                bool&) {
    switch (message) {
        case platform::WM_HOTKEY: {
            if (!listener) break;
            // The high word of l is the virtual key, matched against key_code, which is also the
            // hot-key id registered above.
            int32_t vk = platform::high_word(static_cast<uintptr_t>(l));
            os::get_log() << "WM_HOTKEY " << vk << "\n";
            auto key = std::find_if(keys.begin(), keys.end(),
                                    [vk](const HardwareKey& k) { return k.key_code == vk; });
            // The listener may destroy the form, and this grabber with it: nothing of
            // this object is touched after the call.
            if (key != keys.end()) listener->on_command(std::u16string(key->command));
            break;
        }
        case platform::WM_ACTIVATE:
            // A non-zero w means activation. On deactivation the keys stay grabbed unless
            // release_when_inactive is set.
            if (w != 0)
                register_keys();
            else if (release_when_inactive)
                release_keys();
            break;
    }
    // pass_on is never cleared, so both messages still reach older hooks and the window's own
    // procedure.
    return 0;
}

// ---- HardwareKeys ------------------------------------------------------------------------

HardwareKeys::HardwareKeys(Form* form) : impl_(std::make_unique<HardwareKeysImpl>(form)) {}

HardwareKeys::~HardwareKeys() = default;

const std::vector<HardwareKey>& HardwareKeys::get_keys() const {
    return impl_->keys;
}

void HardwareKeys::set_release_when_inactive(bool release) {
    impl_->release_when_inactive = release;
}

void HardwareKeys::set_key_command(int32_t index, const std::u16string& command) {
    if (index < 0 || static_cast<size_t>(index) >= impl_->keys.size()) return;
    impl_->keys[static_cast<size_t>(index)].command = command;
    // All keys are grabbed anew, not only the changed one, whether or not the form is active.
    impl_->register_keys();
}

int count_hardware_keys() {
    // The registry is listed on every call; nothing is cached.
    return static_cast<int>(os::list_registry_subkeys(kKeysPath).size());
}

}  // namespace skinner

// The shell's list of the hardware buttons in the registry, and the availability of
// its button release call (implemented with the hot keys, platform/window/hot_key_release.cpp).
#include "platform/hardware_buttons.h"

#include <atomic>
#include <string>

#include "platform/registry.h"

namespace platform {

namespace win {
bool release_hot_key_everywhere(uint32_t modifiers, uint32_t vk);
}

namespace {

// Atomic so a test on any thread can switch the release call off; it starts available.
std::atomic<bool> g_release_available{true};

bool release_button(uint32_t modifiers, uint32_t vk) {
    return win::release_hot_key_everywhere(modifiers, vk);
}

}  // namespace

bool seed_hardware_button_keys() {
    // A shell keys key that already opens counts as seeded, and nothing is written.
    if (registry_open_key(RegistryRoot::local_machine, kShellKeysSubKey)) return true;
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    for (int32_t n = 1; n <= 8; ++n) {
        // Buttons 1 to 8 take the key codes 0xC1 to 0xC8; for n = 1, vk 0xC1 gives the subkey
        // suffix "\40C1" from its two uppercase hex digits.
        uint32_t vk = 0xC0 + static_cast<uint32_t>(n);
        std::u16string sub = std::u16string(kShellKeysSubKey) + u"\\40" + kHex[vk >> 4] + kHex[vk & 0xF];
        auto key = registry_create_key(RegistryRoot::local_machine, sub);
        // Stops at the first key or value it cannot write, keeping those written before.
        if (!key) return false;
        // A single digit suffices because n never exceeds 8.
        std::u16string name = u"Button " + std::u16string(1, static_cast<char16_t>(u'0' + n));
        if (!registry_set_string(*key, u"Name", name) || !registry_set_string(*key, u"Icon", u""))
            return false;
    }
    return true;
}

UnregisterFunc1 get_unregister_func1() {
    // Null while a test has made the release call unavailable.
    return g_release_available ? &release_button : nullptr;
}

void set_unregister_func1_available(bool available) {
    g_release_available = available;
}

}  // namespace platform

// The shell's button release (UnregisterFunc1, platform/hardware_buttons.h): a hot
// key is taken away from whichever window holds it.
#include "platform/window/state.h"

namespace platform::win {

bool release_hot_key_everywhere(uint32_t modifiers, uint32_t vk) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return std::erase_if(s.hot_keys, [&](const HotKey& k) {
               return k.vk == vk && (k.modifiers & ~MOD_KEYUP) == (modifiers & ~MOD_KEYUP);
           }) > 0;
}

}  // namespace platform::win

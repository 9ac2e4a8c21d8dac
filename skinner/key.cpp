/*
 * Maps the platform's virtual-key codes onto the framework's Key values and reads the live state
 * of the three modifier keys. Letters and digits map by offset from their first code, the rest
 * through a fixed table, and every other code gives KEY_NONE.
 */
#include "skinner/key.h"

#include "platform/window.h"

namespace skinner {

Key translate_key(uint32_t vk) {
    using namespace platform;
    // Letter and digit codes equal their upper-case characters, so 'C' (67) becomes KEY_A + 2 = 22
    // and '7' becomes KEY_0 + 7 = 53.
    if (vk >= 'A' && vk <= 'Z') return static_cast<Key>(KEY_A + static_cast<int32_t>(vk - 'A'));
    if (vk >= '0' && vk <= '9') return static_cast<Key>(KEY_0 + static_cast<int32_t>(vk - '0'));
    switch (vk) {
        case VK_SHIFT:
            return KEY_SHIFT;
        case VK_CONTROL:
            return KEY_CTRL;
        case VK_MENU:
            return KEY_ALT;
        case VK_LEFT:
            return KEY_LEFT;
        case VK_RIGHT:
            return KEY_RIGHT;
        case VK_UP:
            return KEY_UP;
        case VK_DOWN:
            return KEY_DOWN;
        case VK_ESCAPE:
            return KEY_ESCAPE;
        case VK_RETURN:
            return KEY_ENTER;
        case VK_SPACE:
            return KEY_SPACE;
        case VK_BACK:
            return KEY_BACK;
        case VK_DELETE:
            return KEY_DELETE;
        case VK_INSERT:
            return KEY_INSERT;
        case VK_HOME:
            return KEY_HOME;
        case VK_END:
            return KEY_END;
        case VK_NEXT:
            return KEY_PAGE_DOWN;
        case VK_PRIOR:
            return KEY_PAGE_UP;
        case VK_TAB:
            return KEY_TAB;
        case VK_APPS:
            return KEY_APPS;
    }
    return KEY_NONE;
}

bool is_modifier_down(Key key) {
    int32_t vk = 0;
    switch (key) {
        case KEY_SHIFT:
            vk = platform::VK_SHIFT;
            break;
        case KEY_CTRL:
            vk = platform::VK_CONTROL;
            break;
        case KEY_ALT:
            vk = platform::VK_MENU;
            break;
        default:
            return false;
    }
    // Only the top bit of the low 16 bits of the state is tested, and it is read as the key being
    // held.
    return (static_cast<uint16_t>(platform::get_key_state(vk)) & 0x8000) != 0;
}

}  // namespace skinner

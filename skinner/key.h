// The framework's key codes, and the questions about keys that forms and controls ask.
#pragma once

#include <cstdint>

namespace skinner {

// Key codes: the handheld's virtual keys that the framework knows, all others 0.
enum Key : int32_t {
    KEY_NONE = 0,
    KEY_SHIFT = 1,
    KEY_CTRL = 2,
    KEY_ALT = 3,
    KEY_LEFT = 4,
    KEY_RIGHT = 5,
    KEY_UP = 6,
    KEY_DOWN = 7,
    KEY_ESCAPE = 8,
    KEY_ENTER = 9,
    KEY_SPACE = 10,
    KEY_BACK = 11,
    KEY_DELETE = 12,
    KEY_INSERT = 13,
    KEY_HOME = 14,
    KEY_END = 15,
    KEY_PAGE_DOWN = 16,
    KEY_PAGE_UP = 17,
    KEY_TAB = 18,
    KEY_APPS = 19,
    KEY_A = 20,  // letters A to Z: 20 .. 45
    KEY_0 = 46,  // digits 0 to 9: 46 .. 55
};

// The key of a virtual key code; KEY_NONE for every key outside the table.
Key translate_key(uint32_t virtual_key);

// Whether Shift, Ctrl or Alt is held now; false for any other key. UI thread.
bool is_modifier_down(Key key);

// The key that activates a focused button: Enter.
inline Key get_action_key() {
    return KEY_ENTER;
}

}  // namespace skinner

// The device's hardware buttons as the shell knows them: the list the shell keeps in
// the registry, and the shell's call that gives a button up so that a program can
// take it as a hot key.
//
// The buttons are keys VK_APP1 .. VK_APP1 + 7 pressed with MOD_WIN (input_button of
// platform/window.h; F1-F8 on the SDL display). The shell lists them under
// "HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Shell\Keys", one sub-key per button named
// "40" followed by the key code in hexadecimal ("40C1" ... "40C8"), with the string
// values "Name" and "Icon". Any thread.
#pragma once

#include <cstdint>

namespace platform {

// The shell's key of the buttons, under HKEY_LOCAL_MACHINE.
inline constexpr char16_t kShellKeysSubKey[] = u"SOFTWARE\\Microsoft\\Shell\\Keys";

// Writes the shell's list of the eight buttons ("40C1" ... "40C8", "Name" = "Button 1"
// ... "Button 8", "Icon" empty) when the key is missing; an existing key, whatever it
// holds, is left as it is. screen_open calls it, as the device lists its buttons when
// it starts. False when the registry could not be written.
bool seed_hardware_button_keys();

// UnregisterFunc1: takes the key combination away from whoever holds it as a hot key
// (any window of this process), so that RegisterHotKey can have it. True when a
// registration was removed.
using UnregisterFunc1 = bool (*)(uint32_t modifiers, uint32_t vk);

// LoadLibraryW ("coredll.dll") + GetProcAddressW ("UnregisterFunc1"): the call, or
// null while a test has taken it away.
UnregisterFunc1 get_unregister_func1();

// Tests: whether get_unregister_func1 finds the call (it does by default).
void set_unregister_func1_available(bool available);

}  // namespace platform

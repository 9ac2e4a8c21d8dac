// The device's hardware buttons as program commands.
//
// The shell lists the buttons under "HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Shell\Keys",
// one sub-key per button whose name ends in the button's virtual key code in two
// hexadecimal digits ("40C1"). A HardwareKeys grabber, made for a form, reads that
// list once, takes each button that has a command away from the shell (its button
// release call) and registers it as a hot key of the form's window; a press then
// reaches the form as `on_command` with that command. The grab follows the form's
// activation: keys are grabbed at every activation and at every command assignment,
// and released at deactivation only when release-when-inactive is set. Without the
// shell's release call the grabber lists no keys and grabs nothing.
//
// Interface thread only, except count_hardware_keys.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hardware_buttons.h"
#include "platform/icon.h"
#include "skinner/pocketpc/control_subclass.h"

namespace skinner {

class Form;
class Listener;

// One button as the shell lists it, with the command the program gives it. Copies
// share the icon handle: the grabber that made it destroys it.
struct HardwareKey {
    HardwareKey() = default;
    // The key code comes from the last two characters of the sub-key's name.
    HardwareKey(platform::Hicon icon, std::u16string_view name, std::u16string_view subkey_name);

    std::u16string name;     // the sub-key's value "Name"
    platform::Hicon icon;    // small icon; null when none
    std::u16string command;  // empty: the button is not grabbed
    int32_t key_code = 0;    // virtual key code
};

// The virtual key code a button's sub-key name stands for: its last two characters
// as hexadecimal digits, case ignored, anything else counting 0; 0 for a name
// shorter than two characters.
int32_t key_code_of_subkey(std::u16string_view subkey_name);

// The grabber, hooked on the form's window.
class HardwareKeysImpl : public ControlSubclass {
  public:
    explicit HardwareKeysImpl(Form* form);
    // Destroys the icons and unhooks; the hot keys stay registered (they go with the
    // window).
    ~HardwareKeysImpl();

    platform::LResult window_proc(uint32_t message, platform::WParam w, platform::LParam l,
                                  bool& pass_on) override;

    // Releases every key from the shell, registering the ones with a command as hot
    // keys of the form's window and unregistering the others. Nothing without the
    // shell's release call.
    void register_keys();
    // Releases every key from the shell and unregisters its hot key.
    void release_keys();

  private:
    bool release_when_inactive = false;
    std::vector<HardwareKey> keys;              // ascending key codes; equal ones in registry order
    Listener* listener;                         // the form
    platform::UnregisterFunc1 unregister_func;  // null: inert

    friend class HardwareKeys;
};

// The owning handle the application holds.
class HardwareKeys {
  public:
    explicit HardwareKeys(Form* form);
    ~HardwareKeys();
    HardwareKeys(const HardwareKeys&) = delete;
    HardwareKeys& operator=(const HardwareKeys&) = delete;

    // The buttons, for presenting their names, icons, commands and key codes.
    const std::vector<HardwareKey>& get_keys() const;
    void set_release_when_inactive(bool release);
    // Gives the button at `index` a command (empty: none) and grabs the keys anew;
    // an index outside the list is ignored.
    void set_key_command(int32_t index, const std::u16string& command);

  private:
    std::unique_ptr<HardwareKeysImpl> impl_;
};

// The number of hardware buttons the shell lists now; 0 when the key is missing.
// Any thread.
int count_hardware_keys();

}  // namespace skinner

// The device's hardware buttons as the shell lists them: one sub-key per button
// under "HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Shell\Keys".
#pragma once

namespace skinner {

// The number of hardware buttons the shell lists now; 0 when the key is missing.
// Any thread.
int count_hardware_keys();

}  // namespace skinner

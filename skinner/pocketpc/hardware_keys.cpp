#include "skinner/pocketpc/hardware_keys.h"

#include "base/registry.h"

namespace skinner {

int count_hardware_keys() {
    return static_cast<int>(os::list_registry_subkeys(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shell\\Keys").size());
}

}  // namespace skinner

// Second process of the registry tests: writes `count` numbers named
// <prefix>0, <prefix>1, ... under a key of the given registry file.
// Usage: registry_writer_helper FILE KEY PREFIX COUNT; exit code 0 when every write succeeded.
#include <cstdlib>
#include <string>

#include "base/utf.h"
#include "platform/registry.h"

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    platform::set_registry_file(argv[1]);
    std::u16string key = liba::from_utf8(argv[2]);
    std::u16string prefix = liba::from_utf8(argv[3]);
    int count = std::atoi(argv[4]);
    for (int i = 0; i < count; ++i) {
        auto opened = platform::registry_create_key(platform::RegistryRoot::current_user, key);
        if (!opened) return 1;
        std::u16string name = prefix + liba::from_utf8(std::to_string(i));
        if (!platform::registry_set_dword(*opened, name, static_cast<uint32_t>(i))) return 1;
    }
    return 0;
}

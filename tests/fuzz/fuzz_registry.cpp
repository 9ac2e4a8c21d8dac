// Bytes as the registry file another process (or a hand edit) left behind:
// reading, listing, writing and deleting over it must neither crash nor lose
// the ability to save a file that reads back.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/registry.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

const std::filesystem::path& registry_file() {
    static const std::filesystem::path file = fuzz::temp_folder() / "registry.xml";
    return file;
}

void walk(const platform::RegistryKey& key, int depth) {
    auto names = platform::registry_enum_keys(key);
    if (!names || depth > 8) return;
    for (const auto& name : *names) {
        (void)platform::registry_query_value(key, name);
        platform::RegistryKey child = key;
        child.names.push_back(name);
        walk(child, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& file = registry_file();
    std::filesystem::remove(file.string() + ".bad");
    fuzz::write_file(file, data, size);
    platform::set_registry_file(file);
    for (auto root : {platform::RegistryRoot::current_user, platform::RegistryRoot::local_machine}) {
        if (auto key = platform::registry_open_key(root, u"")) walk(*key, 0);
    }
    auto key = platform::registry_create_key(platform::RegistryRoot::current_user, u"Software\\Brask");
    if (!key || !platform::registry_set_dword(*key, u"Log", 1)) abort();
    (void)platform::registry_delete_key(platform::RegistryRoot::current_user, u"Software\\Brask\\Tolvane");
    platform::set_registry_file(file);  // read back what was saved
    auto again = platform::registry_open_key(platform::RegistryRoot::current_user, u"software\\brask");
    auto value = again ? platform::registry_query_value(*again, u"LOG") : std::nullopt;
    if (!value || value->type != platform::RegistryType::dword || value->number != 1) abort();
    return 0;
}

/*
 * Turns full key paths into a root enum plus a sub-key and forwards each operation to the platform
 * registry layer. Reads and writes both go through create_key, so reading a value from a missing
 * key creates that key empty; only deletion and sub-key listing work without creating.
 */
#include "base/registry.h"

namespace os {

namespace {

struct Root {
    std::u16string_view name;
    platform::RegistryRoot key;
};

// Tried in this order; the handheld's own paths only ever use these four.
constexpr Root kRoots[] = {
    {u"HKEY_CLASSES_ROOT", platform::RegistryRoot::classes_root},
    {u"HKEY_LOCAL_MACHINE", platform::RegistryRoot::local_machine},
    {u"HKEY_USERS", platform::RegistryRoot::users},
    {u"HKEY_CURRENT_USER", platform::RegistryRoot::current_user},
};

std::optional<platform::RegistryKey> create_key(std::u16string_view key_path) {
    RegistryPath path = split_registry_path(key_path);
    // A path with no known root name fails here without touching the registry.
    if (!path.root) return std::nullopt;
    return platform::registry_create_key(*path.root, path.sub_key);
}

}  // namespace

RegistryPath split_registry_path(std::u16string_view path) {
    for (const Root& root : kRoots) {
        if (path.starts_with(root.name)) {
            // The root name and the one separator after it, whatever character it is.
            std::u16string_view rest = path.substr(std::min(path.size(), root.name.size() + 1));
            return {root.key, std::u16string(rest)};
        }
    }
    return {};
}

bool write_registry_string(std::u16string_view key_path, std::u16string_view name, std::u16string_view text) {
    auto key = create_key(key_path);
    return key && platform::registry_set_string(*key, name, text);
}

bool read_registry_string(std::u16string_view key_path, std::u16string_view name, std::u16string& out) {
    auto key = create_key(key_path);
    if (!key) return false;
    auto value = platform::registry_query_value(*key, name);
    // A value of another type counts as absent, so out keeps what the caller put there.
    if (!value || value->type != platform::RegistryType::sz) return false;
    out = value->text;
    return true;
}

bool write_registry_dword(std::u16string_view key_path, std::u16string_view name, int value) {
    auto key = create_key(key_path);
    return key && platform::registry_set_dword(*key, name, static_cast<uint32_t>(value));
}

bool read_registry_dword(std::u16string_view key_path, std::u16string_view name, int& out) {
    auto key = create_key(key_path);
    if (!key) return false;
    auto value = platform::registry_query_value(*key, name);
    // Unlike the string read, a missing or mistyped value still returns true; callers preset out
    // as their default, as the log switch does with 0.
    if (value && value->type == platform::RegistryType::dword) out = static_cast<int>(value->number);
    return true;
}

bool delete_registry_key(std::u16string_view key_path) {
    RegistryPath path = split_registry_path(key_path);
    return path.root && platform::registry_delete_key(*path.root, path.sub_key);
}

std::vector<std::u16string> list_registry_subkeys(std::u16string_view key_path) {
    RegistryPath path = split_registry_path(key_path);
    if (!path.root) return {};
    // The key is opened, not created, so listing a missing key leaves the registry unchanged.
    auto key = platform::registry_open_key(*path.root, path.sub_key);
    if (!key) return {};
    return platform::registry_enum_keys(*key).value_or(std::vector<std::u16string>{});
}

uint64_t registry_change_stamp() {
    return platform::registry_change_stamp();
}

uint64_t registry_seen_stamp() {
    return platform::registry_seen_stamp();
}

}  // namespace os

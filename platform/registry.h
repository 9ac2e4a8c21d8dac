// The handheld's registry: keys under four roots holding string and 32-bit
// values, kept in one XML file that every process of the user shares (the
// program and the home-screen host). Key and value names are compared without
// regard to case and keep the case they were created with; "\" separates the
// names of a sub-key path. The unnamed value ("") is the key's default value.
//
// Every call takes the process-wide store lock, re-reads the file when another
// process changed it, and a call that changes something saves the file
// atomically (temporary file + rename) under a file lock. Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The predefined root keys, with the handheld's handle values.
enum class RegistryRoot : uint32_t {
    classes_root = 0x80000000,
    current_user = 0x80000001,
    local_machine = 0x80000002,
    users = 0x80000003,
};

// Value types the program stores (REG_SZ, REG_DWORD); `other` is anything else
// found in the file, which is kept but reads as neither.
enum class RegistryType : uint32_t { other = 0, sz = 1, dword = 4 };

struct RegistryValue {
    RegistryType type = RegistryType::other;
    std::u16string text;  // REG_SZ: the text up to its first NUL
    uint32_t number = 0;  // REG_DWORD
};

// An open key (HKEY). Keys are addressed by name, so closing one is a no-op and
// a handle whose key was deleted meanwhile refers to nothing: its calls fail.
struct RegistryKey {
    RegistryRoot root = RegistryRoot::current_user;
    std::vector<std::u16string> names;  // the sub-key path, one name per level
};

// RegCreateKeyEx: opens the key, first creating it and its missing parents
// (which saves the file). An existing key is opened without touching the file.
// Empty: the sub-key path is malformed ("\\" inside, a leading "\", a NUL) or
// the file could not be written.
[[nodiscard]] std::optional<RegistryKey> registry_create_key(RegistryRoot root, std::u16string_view sub_key);

// RegOpenKeyEx: the key when it exists; empty otherwise (nothing is created).
[[nodiscard]] std::optional<RegistryKey> registry_open_key(RegistryRoot root, std::u16string_view sub_key);

// RegSetValueEx with REG_SZ / REG_DWORD: creates or replaces the value. False
// when the key no longer exists, the name holds a NUL or the file could not be
// written. A text is stored up to its first NUL, as it would read back.
[[nodiscard]] bool registry_set_string(const RegistryKey& key, std::u16string_view name,
                                       std::u16string_view text);
[[nodiscard]] bool registry_set_dword(const RegistryKey& key, std::u16string_view name, uint32_t number);

// RegQueryValueEx: the value, or empty when the key or the value is missing.
[[nodiscard]] std::optional<RegistryValue> registry_query_value(const RegistryKey& key,
                                                                std::u16string_view name);

// RegEnumValue over every index: the key's values with their names, in the
// order of the file, or empty when the key no longer exists.
struct RegistryNamedValue {
    std::u16string name;
    RegistryValue value;
};
[[nodiscard]] std::optional<std::vector<RegistryNamedValue>> registry_enum_values(const RegistryKey& key);

// RegDeleteValue: false when the key or the value is missing or the file could
// not be written.
[[nodiscard]] bool registry_delete_value(const RegistryKey& key, std::u16string_view name);

// Deletes a string value only while it still holds `text` (compared exactly),
// in one step under the store's lock and the file lock, so of two callers that
// read the same text, in one process or two, exactly one succeeds. False when
// the value is missing, holds something else or the file could not be written.
[[nodiscard]] bool registry_delete_string_if(const RegistryKey& key, std::u16string_view name,
                                             std::u16string_view text);

// RegEnumKeyEx over every index: the names of the key's sub-keys in the stable
// order of the file (new keys are placed in case-insensitive name order), or
// empty when the key no longer exists.
[[nodiscard]] std::optional<std::vector<std::u16string>> registry_enum_keys(const RegistryKey& key);

// RegDeleteKey: deletes the key with all its sub-keys and values, as the
// handheld does. False for a missing key, a root key or a failed save.
[[nodiscard]] bool registry_delete_key(RegistryRoot root, std::u16string_view sub_key);

// A number that changes whenever the registry's content may have changed (a
// save by this process, or another process's save seen on the file). Costs one
// stat of the file: callers cache what they read by it.
uint64_t registry_change_stamp();
// The same number as this process last saw it, without looking at the file: it
// changes at once with this process's saves, and with another's once a read or
// registry_change_stamp has seen it.
uint64_t registry_seen_stamp();

// The registry file: TOLVANE_REGISTRY, else $XDG_CONFIG_HOME/tolvane/registry.xml,
// else ~/.config/tolvane/registry.xml. Resolved on first use.
std::filesystem::path registry_file();

// Points the store at another file from now on (tests).
void set_registry_file(const std::filesystem::path& file);

// Whether a save waits until the file and its rename are on the disk (the default),
// or leaves that to the system: only a fuzz target, saving thousands of throw-away
// files, turns the wait off. Any thread.
enum class RegistrySync { durable, skip_fsync };
void set_registry_sync(RegistrySync sync);

}  // namespace platform

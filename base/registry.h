// Registry access by full key paths such as "HKEY_CURRENT_USER\Software\Brask":
// the root key's name, one separator, then the sub-key. Every call opens the
// key, does its one thing and closes it; failures are only the bool (or an
// empty list). Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace os {

struct RegistryPath {
    std::optional<platform::RegistryRoot> root;  // empty when the path begins with no root name
    std::u16string sub_key;                      // empty for the root key itself
};

// Splits a key path: the root names are tried in the order HKEY_CLASSES_ROOT,
// HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_CURRENT_USER as exact-case prefixes; the
// sub-key is what follows the root name and the one character after it.
RegistryPath split_registry_path(std::u16string_view path);

// Creates the key (and its missing parents) and sets a string value; an empty
// name is the key's default value. True when the value was set.
bool write_registry_string(std::u16string_view key_path, std::u16string_view name, std::u16string_view text);

// Opens the key, creating it empty when missing, and reads a string value.
// True with the text when it is a string; false otherwise, `out` unchanged.
bool read_registry_string(std::u16string_view key_path, std::u16string_view name, std::u16string& out);

// As write_registry_string, for a 32-bit number.
bool write_registry_dword(std::u16string_view key_path, std::u16string_view name, int value);

// Opens as read_registry_string does (a missing key is created empty); stores a
// 32-bit number value in `out`, leaving it unchanged when the value is missing
// or of another type. True whenever the key could be opened.
bool read_registry_dword(std::u16string_view key_path, std::u16string_view name, int& out);

// Deletes the key with its sub-keys. True on success.
bool delete_registry_key(std::u16string_view key_path);

// The names of the key's sub-keys in enumeration order; empty when the key
// cannot be opened (a missing key is not created).
std::vector<std::u16string> list_registry_subkeys(std::u16string_view key_path);

// Changes whenever a registry value may have changed, in this process or
// another; cheap, so a reader may cache a value by it.
uint64_t registry_change_stamp();
// The same without looking at the file (platform::registry_seen_stamp).
uint64_t registry_seen_stamp();

}  // namespace os

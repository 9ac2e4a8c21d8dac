// The registry's key tree inside the store's XML document:
//
//   <registry>
//     <key name="HKEY_CURRENT_USER">
//       <key name="Software">
//         <value name="" type="sz" data="default text"/>
//         <value name="Log" type="dword" data="1"/>
//         <key name="Brask"/> ...
//
// Key names only ever become attribute texts, never file names.
#include "platform/registry.h"

#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <mutex>

#include "platform/lower_case.h"
#include "platform/registry/file_store.h"
#include "platform/utf.h"

namespace platform {

namespace {

using registry_detail::Change;
using registry_detail::FileStore;

constexpr const char* kRegistry = "registry";
constexpr const char* kKey = "key";
constexpr const char* kValue = "value";
constexpr const char* kName = "name";
constexpr const char* kType = "type";
constexpr const char* kData = "data";
constexpr const char* kTypeSz = "sz";
constexpr const char* kTypeDword = "dword";

// Maps each root to the name its top-level key element carries; these four names are what
// create_key writes for roots and what find_root matches.
const char* root_name(RegistryRoot root) {
    switch (root) {
        case RegistryRoot::classes_root:
            return "HKEY_CLASSES_ROOT";
        case RegistryRoot::current_user:
            return "HKEY_CURRENT_USER";
        case RegistryRoot::local_machine:
            return "HKEY_LOCAL_MACHINE";
        case RegistryRoot::users:
            return "HKEY_USERS";
    }
    return "";
}

// Picks the file in this order: a non-empty TOLVANE_REGISTRY as given, then an absolute
// XDG_CONFIG_HOME, then HOME, then the password database's home folder, then the current folder.
// With only HOME=/home/u set, the result is /home/u/.config/tolvane/registry.xml.
std::filesystem::path default_file() {
    if (const char* file = std::getenv("TOLVANE_REGISTRY"); file && *file) return file;
    std::filesystem::path config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        config = xdg;  // the XDG rules ignore a relative value
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* user = ::getpwuid(::getuid());
            home = user && user->pw_dir ? user->pw_dir : ".";
        }
        config = std::filesystem::path(home) / ".config";
    }
    return config / "tolvane" / "registry.xml";
}

// Never destroyed: other objects' destructors may still read the registry at exit.
FileStore& store() {
    // A function-local static is initialised once even when several threads call store() first, so
    // every caller shares one FileStore and its mutex.
    static FileStore* instance = new FileStore(default_file());
    return *instance;
}

// Names compare as the handheld's do: without regard to case.
int compare_names(std::u16string_view a, std::u16string_view b) {
    // Compares the lower-cased characters up to the shorter length; when those are equal, the
    // shorter name orders first. So "ab" orders before "ABC", and "Log" equals "LOG".
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t x = to_lower(a[i]), y = to_lower(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::u16string name_of(pugi::xml_node node) {
    // An element without a name attribute has an empty attribute text, so it reads as the empty
    // name.
    return from_utf8(node.attribute(kName).value());
}

// The names of a sub-key path: one trailing "\" is accepted; a leading one, an
// empty name inside or a NUL makes the path malformed.
std::optional<std::vector<std::u16string>> split_names(std::u16string_view sub_key) {
    // Examples: "" gives no names, which means the root itself; "Software\Brask\" gives Software
    // and Brask; "\Software", and a path with two backslashes in a row, are malformed.
    std::vector<std::u16string> names;
    if (sub_key.empty()) return names;
    if (sub_key.front() == u'\\' || sub_key.find(u'\0') != std::u16string_view::npos) return std::nullopt;
    // Only one trailing separator is removed. With two, the last name is empty and is rejected at
    // the check in the loop.
    if (sub_key.back() == u'\\') sub_key.remove_suffix(1);
    for (;;) {
        size_t end = sub_key.find(u'\\');
        std::u16string_view name = sub_key.substr(0, end);
        if (name.empty()) return std::nullopt;
        names.emplace_back(name);
        if (end == std::u16string_view::npos) return names;
        sub_key.remove_prefix(end + 1);
    }
}

// Scans the parent's children of one element kind and returns the first whose name matches without
// regard to case, or a null node. A null parent has no children, so it also gives a null node.
pugi::xml_node find_child(pugi::xml_node parent, const char* element, std::u16string_view name) {
    for (pugi::xml_node child : parent.children(element))
        if (compare_names(name_of(child), name) == 0) return child;
    return {};
}

pugi::xml_node find_root(const pugi::xml_document& document, RegistryRoot root) {
    // Root names are compared exactly as root_name spells them, not through compare_names. A
    // document without a registry element gives a null node.
    return document.child(kRegistry).find_child_by_attribute(kKey, kName, root_name(root));
}

pugi::xml_node find_key(const pugi::xml_document& document, RegistryRoot root,
                        const std::vector<std::u16string>& names) {
    // Walks one name per level. Once a step finds nothing, the node stays null and the loop stops,
    // so a missing root or a missing step gives a null node, and an empty list gives the root
    // itself.
    pugi::xml_node node = find_root(document, root);
    for (const auto& name : names) {
        if (!node) break;
        node = find_child(node, kKey, name);
    }
    return node;
}

// A new sub-key goes before the first sibling whose name orders after it, so a
// key's sub-keys stay in name order whoever created them.
pugi::xml_node add_key(pugi::xml_node parent, std::u16string_view name) {
    // Example: with sub-keys Alpha and Gamma, adding "beta" passes Alpha, which orders before it,
    // and stops at Gamma, so it goes between them. With no later sibling it is appended.
    pugi::xml_node next;
    for (pugi::xml_node child : parent.children(kKey)) {
        if (compare_names(name_of(child), name) > 0) {
            next = child;
            break;
        }
    }
    pugi::xml_node key = next ? parent.insert_child_before(kKey, next) : parent.append_child(kKey);
    // The name is stored with its case as given; later lookups ignore case.
    key.append_attribute(kName) = to_utf8(name).c_str();
    return key;
}

Change create_key(pugi::xml_document& document, RegistryRoot root, const std::vector<std::u16string>& names) {
    // Reports changed only when a root or some level had to be added, so for a path that already
    // exists modify has nothing to save.
    Change result = Change::unchanged;
    pugi::xml_node node = find_root(document, root);
    if (!node) {
        node = document.child(kRegistry).append_child(kKey);
        node.append_attribute(kName) = root_name(root);
        result = Change::changed;
    }
    for (const auto& name : names) {
        pugi::xml_node child = find_child(node, kKey, name);
        if (!child) {
            child = add_key(node, name);
            result = Change::changed;
        }
        node = child;
    }
    return result;
}

// Shared by both setters: type and data arrive as the attribute texts to write. A NUL in the name
// fails before any lock is taken. The change runs on the document modify has just re-read, so a
// key another process deleted after it was opened makes the call fail.
bool set_value(const RegistryKey& key, std::u16string_view name, const char* type, const std::string& data) {
    if (name.find(u'\0') != std::u16string_view::npos) return false;
    FileStore& s = store();
    std::lock_guard lock(s.mutex());
    return s.modify([&](pugi::xml_document& document) {
        pugi::xml_node node = find_key(document, key.root, key.names);
        if (!node) return Change::failed;
        pugi::xml_node value = find_child(node, kValue, name);
        if (value) {
            // The same type and the same text mean nothing to save. A different type under the
            // same name is overwritten in place and keeps its position.
            if (std::string_view(value.attribute(kType).value()) == type &&
                value.attribute(kData).value() == data)
                return Change::unchanged;
        } else {
            // Values are kept together, ahead of the sub-keys.
            pugi::xml_node last = node.last_child();
            // Example: with children value A, key K1 and key K2, the search steps back past K2 and
            // K1 to A, and the new value is inserted right after A. With no value at all, it is
            // prepended.
            while (last && std::string_view(last.name()) != kValue)
                last = last.previous_sibling();
            value = last ? node.insert_child_after(kValue, last) : node.prepend_child(kValue);
            value.append_attribute(kName) = to_utf8(name).c_str();
        }
        (value.attribute(kType) ? value.attribute(kType) : value.append_attribute(kType)) = type;
        (value.attribute(kData) ? value.attribute(kData) : value.append_attribute(kData)) = data.c_str();
        // Reaching this point means the value is new or its type or data differs, so modify saves.
        return Change::changed;
    });
}

// A value node as the caller sees it.
RegistryValue read_value(pugi::xml_node value) {
    // Any type other than sz or dword, or a dword text that fails the checks below, comes back as
    // the default-constructed RegistryValue.
    RegistryValue result;
    std::string_view type = value.attribute(kType).value();
    std::string_view data = value.attribute(kData).value();
    if (type == kTypeSz) {
        result.type = RegistryType::sz;
        result.text = from_utf8(data);
    } else if (type == kTypeDword) {
        // Anything but a plain decimal 32-bit number (edited by hand) reads as another type.
        uint32_t number = 0;
        auto [end, error] = std::from_chars(data.data(), data.data() + data.size(), number);
        // The whole text must be consumed. "12" reads as 12, while "12x" stops early, "" reads
        // nothing and "4294967296" is out of range, so each keeps the default type.
        if (error == std::errc() && end == data.data() + data.size() && !data.empty()) {
            result.type = RegistryType::dword;
            result.number = number;
        }
    }
    return result;
}

// Deletes the value; with `only_if` set, only a string value holding that text.
// The file is re-read under its lock first, so the comparison sees every save.
bool delete_value(const RegistryKey& key, std::u16string_view name, const std::u16string_view* only_if) {
    FileStore& s = store();
    std::lock_guard lock(s.mutex());
    return s.modify([&](pugi::xml_document& document) {
        pugi::xml_node node = find_key(document, key.root, key.names);
        // A missing key, a missing value and a failed guard all end as Change::failed, so the call
        // returns false and nothing is saved.
        pugi::xml_node value = node ? find_child(node, kValue, name) : pugi::xml_node();
        if (!value) return Change::failed;
        if (only_if) {
            RegistryValue current = read_value(value);
            // A value that is not a string, or whose text differs, fails the guard. The comparison
            // is exact, so "On" does not match "on".
            if (current.type != RegistryType::sz || current.text != *only_if) return Change::failed;
        }
        node.remove_child(value);
        return Change::changed;
    });
}

}  // namespace

std::optional<RegistryKey> registry_create_key(RegistryRoot root, std::u16string_view sub_key) {
    auto names = split_names(sub_key);
    if (!names) return std::nullopt;
    RegistryKey key{root, std::move(*names)};
    FileStore& s = store();
    std::lock_guard lock(s.mutex());
    // An existing key is opened without taking the file lock or saving.
    if (find_key(s.document(), root, key.names)) return key;
    // modify re-reads the file under its lock. If another process created the key in the meantime,
    // create_key reports unchanged and nothing is written.
    bool ok = s.modify([&](pugi::xml_document& document) { return create_key(document, root, key.names); });
    if (!ok) return std::nullopt;
    return key;
}

std::optional<RegistryKey> registry_open_key(RegistryRoot root, std::u16string_view sub_key) {
    auto names = split_names(sub_key);
    if (!names) return std::nullopt;
    FileStore& s = store();
    std::lock_guard lock(s.mutex());
    // Takes only the store mutex. document() re-reads the file when its identity has changed, so a
    // key saved by another process is found without the file lock.
    if (!find_key(s.document(), root, *names)) return std::nullopt;
    return RegistryKey{root, std::move(*names)};
}

// Example: "ab", NUL, "cd" is stored as "ab". Text without a NUL is stored whole, because find
// returns npos and substr then takes everything.
bool registry_set_string(const RegistryKey& key, std::u16string_view name, std::u16string_view text) {
    // The handheld stores the terminating NUL and reads up to the first one.
    return set_value(key, name, kTypeSz, to_utf8(text.substr(0, text.find(u'\0'))));
}

bool registry_set_dword(const RegistryKey& key, std::u16string_view name, uint32_t number) {
    // Written in decimal, the only form read_value accepts back as a dword: 1 is stored as "1".
    return set_value(key, name, kTypeDword, std::to_string(number));
}

// A missing key or value gives nullopt. A value of an unknown type still comes back, in the form
// read_value gives it.
std::optional<RegistryValue> registry_query_value(const RegistryKey& key, std::u16string_view name) {
    FileStore& s = store();
    std::lock_guard lock(s.mutex());
    pugi::xml_node node = find_key(s.document(), key.root, key.names);
    pugi::xml_node value = node ? find_child(node, kValue, name) : pugi::xml_node();
    if (!value) return std::nullopt;
    return read_value(value);
}

std::optional<std::vector<RegistryNamedValue>> registry_enum_values(const RegistryKey& key) {
    FileStore& s = store();
    std::lock_guard lock(s.mutex());
    pugi::xml_node node = find_key(s.document(), key.root, key.names);
    if (!node) return std::nullopt;
    std::vector<RegistryNamedValue> values;
    // Values come in document order. set_value inserts each new value after the existing ones, so
    // values it created are listed in creation order.
    for (pugi::xml_node value : node.children(kValue))
        values.push_back({name_of(value), read_value(value)});
    return values;
}

bool registry_delete_value(const RegistryKey& key, std::u16string_view name) {
    // A missing key or value counts as a failure here, so the result is false in that case too.
    return delete_value(key, name, nullptr);
}

bool registry_delete_string_if(const RegistryKey& key, std::u16string_view name, std::u16string_view text) {
    // Deletes only a string value whose text equals `text` in the document re-read under the file
    // lock; any other value, or none, gives false.
    return delete_value(key, name, &text);
}

std::optional<std::vector<std::u16string>> registry_enum_keys(const RegistryKey& key) {
    FileStore& s = store();
    std::lock_guard lock(s.mutex());
    pugi::xml_node node = find_key(s.document(), key.root, key.names);
    if (!node) return std::nullopt;
    std::vector<std::u16string> names;
    // Sub-keys come in document order. add_key keeps that order sorted by case-insensitive name,
    // so keys created by this code are listed sorted.
    for (pugi::xml_node child : node.children(kKey))
        names.push_back(name_of(child));
    return names;
}

bool registry_delete_key(RegistryRoot root, std::u16string_view sub_key) {
    auto names = split_names(sub_key);
    // An empty or malformed path is refused, so a root key itself is never deleted here.
    if (!names || names->empty()) return false;
    FileStore& s = store();
    std::lock_guard lock(s.mutex());
    return s.modify([&](pugi::xml_document& document) {
        pugi::xml_node node = find_key(document, root, *names);
        if (!node) return Change::failed;
        // Removing the element drops its whole subtree: its values and every sub-key below it.
        node.parent().remove_child(node);
        return Change::changed;
    });
}

uint64_t registry_change_stamp() {
    FileStore& s = store();
    std::lock_guard lock(s.mutex());
    return s.stamp();
}

uint64_t registry_seen_stamp() {
    FileStore& s = store();
    std::lock_guard lock(s.mutex());
    // Gives 0 until the store has read a document, so a caller can tell "never read" apart from
    // any stamp.
    return s.seen_stamp();
}

std::filesystem::path registry_file() {
    FileStore& s = store();
    std::lock_guard lock(s.mutex());
    return s.file();
}

void set_registry_file(const std::filesystem::path& file) {
    FileStore& s = store();
    std::lock_guard lock(s.mutex());
    // The store forgets the document it read, so the next call reads the new file.
    s.set_file(file);
}

void set_registry_sync(RegistrySync sync) {
    FileStore& s = store();
    std::lock_guard lock(s.mutex());
    // Any setting other than durable turns off the fsync of saves.
    s.set_durable(sync == RegistrySync::durable);
}

}  // namespace platform

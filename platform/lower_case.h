// towlower: locale-independent lower-casing, so that names the system compares
// without regard to case (registry keys, extensions, masks) compare alike
// whatever the user's locale.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// A copy with every character lower-cased (simple Unicode case mapping of the
// Latin, Greek, Cyrillic, Armenian and full-width letters; locale-independent).
// Any thread.
std::u16string to_lower(std::u16string_view text);
char16_t to_lower(char16_t c);

}  // namespace platform

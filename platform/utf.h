// The one place where the program's text (UTF-16, std::u16string) meets
// Linux's (UTF-8): file names, environment, SDL, FreeType and pugixml. Stands
// for MultiByteToWideChar / WideCharToMultiByte at the UTF-8 boundary.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// UTF-8 bytes to UTF-16; each invalid or truncated sequence becomes U+FFFD.
// Any thread.
std::u16string from_utf8(std::string_view utf8);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD. Any thread.
std::string to_utf8(std::u16string_view utf16);

// The code point that starts at text[i] (i < text.size()), advancing i past it: a
// surrogate pair gives one code point, an unpaired surrogate U+FFFD. Any thread.
char32_t next_code_point(std::u16string_view text, size_t& i);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool is_valid_utf8(std::string_view bytes);

}  // namespace platform

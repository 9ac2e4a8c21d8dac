/*
 * Converts text between UTF-8 and UTF-16 and checks UTF-8 for well-formedness, with no shared
 * state. decode_utf8 reads one UTF-8 sequence; from_utf8 and is_valid_utf8 both loop over it.
 * next_code_point joins surrogate pairs, and to_utf8 loops over it to emit bytes.
 */
#include "platform/utf.h"

#include <cstdint>

namespace platform {

namespace {

// The replacement for malformed input, which is_valid_utf8 must also tell apart from a genuine
// U+FFFD in the input.
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `i`, advancing it; returns kReplacement (and
// advances by one byte) for anything malformed, so decoding always progresses.
char32_t decode_utf8(std::string_view s, size_t& i) {
    // The cast to uint8_t keeps bytes of 0x80 and above from sign-extending through char.
    auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    uint8_t b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra;
    char32_t cp;
    char32_t min;
    // The lead byte sets the count of continuation bytes, its payload bits and the smallest code
    // point that length may encode; for example 0xE2 gives extra 2, cp 2 and min 0x800.
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    // The last continuation byte sits at i + extra, so it must be below size; a cut-off sequence
    // yields one replacement per byte.
    if (i + static_cast<size_t>(extra) >= s.size()) {
        ++i;
        return kReplacement;
    }
    for (int k = 1; k <= extra; ++k) {
        uint8_t b = byte(i + static_cast<size_t>(k));
        if ((b & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below min 0x80), values beyond U+10FFFF and
    // surrogate halves.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += static_cast<size_t>(extra) + 1;
    return cp;
}

}  // namespace

std::u16string from_utf8(std::string_view utf8) {
    std::u16string out;
    // Each input byte yields at most one UTF-16 unit, since four bytes become a pair, so this
    // reserve is never exceeded.
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = decode_utf8(utf8, i);
        // U+1F600 becomes 0xF600, giving a high unit of 0xD800 + 0x3D = 0xD83D and a low unit of
        // 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

char32_t next_code_point(std::u16string_view text, size_t& i) {
    char32_t c = text[i++];
    // A high surrogate joins only a low one right after it; otherwise i has moved one unit.
    if (c >= 0xD800 && c <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
        return 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[i++]) - 0xDC00);
    if (c >= 0xD800 && c <= 0xDFFF) return kReplacement;
    return c;
}

std::string to_utf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size();) {
        const char32_t cp = next_code_point(utf16, i);
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        size_t start = i;
        char32_t cp = decode_utf8(bytes, i);
        // A genuine U+FFFD is three bytes; a replacement for bad input advances one.
        if (cp == kReplacement && i - start != 3) return false;
    }
    return true;
}

}  // namespace platform

/*
 * Converts between the program's UTF-16 text and 8-bit text, formats numbers and bools, and parses
 * them back from UTF-16 ranges. Reading 8-bit text tries UTF-8 first and falls back to a
 * Windows-1252 table, while writing produces UTF-8, except in wide_to_cp1252. The integer and
 * double scanners share scan_sign for blanks and sign; the double scanner gathers ASCII digits and
 * converts them once with strtod_l in a "C" locale made on first use. One bool name table serves
 * both formatting and parsing, and the token readers and chained appends build on the same
 * conversions.
 */
#include "base/text.h"

#include <locale.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/utf.h"

namespace liba {

namespace {

// Windows-1252 bytes 0x80-0x9F. The five bytes the code page leaves unassigned
// map to the C1 control with the same number, as the old platform did.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

struct BoolName {
    bool value;
    std::u16string_view name;
};

// Lookups by value take the first row, so formatting writes "true" or "false".
constexpr BoolName kBoolNames[] = {
    {true, u"true"}, {false, u"false"}, {true, u"True"}, {false, u"False"},
    {true, u"TRUE"}, {false, u"FALSE"}, {true, u"1"},    {false, u"0"},
};

// Each byte becomes one UTF-16 unit; used only for the ASCII output of the number formatters.
std::u16string widen_ascii(std::string_view s) {
    return std::u16string(s.begin(), s.end());
}

// The "C" locale, made once, for strtod: number texts always use a dot,
// whatever the process's global locale says.
locale_t c_locale() {
    // A function-local static is initialised once even with concurrent first calls, so every
    // thread shares one locale object.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Steps shared by scan_int and scan_double: blanks, then an optional sign.
// Null when the range is empty, blank, or ends right after the sign.
const char16_t* scan_sign(const char16_t* first, const char16_t* last, bool& negative) {
    // negative is set first so callers see a defined value even when null is returned.
    negative = false;
    if (!first || first >= last) return nullptr;
    first = skip_spaces(first, last);
    if (first == last) return nullptr;
    if (*first == u'-' || *first == u'+') {
        negative = *first == u'-';
        ++first;
        if (first == last) return nullptr;
    }
    return first;
}

}  // namespace

NarrowText::NarrowText(const char* s) : text(s), length(s ? static_cast<int>(std::strlen(s)) : 0) {}

WideText::WideText(const char16_t* s)
    : text(s), length(s ? static_cast<int>(std::char_traits<char16_t>::length(s)) : 0) {}

// ---- ANSI <-> UTF-16 ----------------------------------------------------------

std::u16string cp1252_to_wide(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        auto b = static_cast<uint8_t>(ch);
        // Bytes 0x80-0x9F index the table from 0; all others map to the code point with the same
        // number, e.g. 0x41 gives U+0041 and 0xE9 gives U+00E9.
        out.push_back(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b));
    }
    return out;
}

std::string wide_to_cp1252(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // A character outside the BMP, or half of one, is one "?".
        const char32_t c = next_code_point(text, i);
        // ASCII and 0xA0-0xFF are the same in Windows-1252 and Unicode, so they pass as one byte.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        const char16_t* hit = std::find(std::begin(kCp1252High), std::end(kCp1252High), c);
        // The table index recovers the byte: a match at index 3 is written as 0x83, so the five C1
        // entries also go back to their own bytes.
        out.push_back(hit != std::end(kCp1252High) ? static_cast<char>(0x80 + (hit - kCp1252High)) : '?');
    }
    return out;
}

bool ansi_to_wide(const char* bytes, int n, std::u16string& out) {
    // A null pointer with n = 0 reads as an empty text, so the view below is never made from null.
    if (n < 0 || (n > 0 && !bytes)) return false;
    std::string_view in(bytes ? bytes : "", static_cast<size_t>(n));
    // Bytes refused by is_valid_utf8 fall back to Windows-1252, one byte per character.
    out = is_valid_utf8(in) ? from_utf8(in) : cp1252_to_wide(in);
    return true;
}

// The old code page was single-byte, so its writer sized the output by the
// input count; UTF-8 needs more bytes for non-ASCII text, so the output grows
// as needed instead of failing on every accented name.
bool wide_to_ansi(const char16_t* text, int n, std::string& out) {
    if (n < 0 || (n > 0 && !text)) return false;
    // Unlike the reading side, output never falls back to Windows-1252; that is left to
    // wide_to_cp1252.
    out = to_utf8(std::u16string_view(text ? text : u"", static_cast<size_t>(n)));
    return true;
}

const char* convert_to_wide(std::u16string& out, const char* first, const char* last) {
    // A reversed range is refused before its negative length reaches the conversion.
    if (first > last) return nullptr;
    return ansi_to_wide(first, static_cast<int>(last - first), out) ? last : nullptr;
}

const char16_t* convert_to_narrow(std::string& out, const char16_t* first, const char16_t* last) {
    if (first > last) return nullptr;
    return wide_to_ansi(first, static_cast<int>(last - first), out) ? last : nullptr;
}

bool string_to_wstring(std::string_view in, std::u16string& out) {
    return ansi_to_wide(in.data(), static_cast<int>(in.size()), out);
}

bool wstring_to_string(std::u16string_view in, std::string& out) {
    return wide_to_ansi(in.data(), static_cast<int>(in.size()), out);
}

const char* assign_narrow(std::string& out, const char* first, const char* last) {
    out.assign(first, last);
    return last;
}

const char16_t* assign_wide(std::u16string& out, const char16_t* first, const char16_t* last) {
    out.assign(first, last);
    return last;
}

// ---- Number formatting ----------------------------------------------------------

bool int_to_chars(int value, IntText& out) {
    // One byte is held back for the NUL; 35 bytes always fit an int, whose longest form has eleven
    // characters.
    auto r = std::to_chars(out.text, out.text + sizeof(out.text) - 1, value);
    *r.ptr = '\0';
    out.length = static_cast<int>(r.ptr - out.text);
    return true;
}

bool double_to_chars(double value, DoubleText& out) {
    // to_chars is locale-independent and rounds exactly like "%f".
    auto r =
        std::to_chars(out.text, out.text + DoubleText::kCapacity - 1, value, std::chars_format::fixed, 6);
    // On failure the buffer is left as an empty string so view() stays usable.
    if (r.ec != std::errc()) {
        out.text[0] = '\0';
        out.length = 0;
        return false;
    }
    *r.ptr = '\0';
    out.length = static_cast<int>(r.ptr - out.text);
    return true;
}

bool format_int(int value, std::u16string& out) {
    IntText t;
    int_to_chars(value, t);
    // The ASCII digits are widened into a fresh string that replaces whatever out held.
    out = widen_ascii(t.view());
    return true;
}

bool format_double(double value, std::u16string& out) {
    DoubleText t;
    if (!double_to_chars(value, t)) return false;
    out = widen_ascii(t.view());
    return true;
}

bool format_bool(bool value, std::u16string& out) {
    for (const auto& row : kBoolNames) {
        if (row.value == value) {
            out = row.name;
            return true;
        }
    }
    return false;
}

bool format_wstring(std::u16string_view value, std::u16string& out) {
    out = value;
    return true;
}

// ---- Parsing ------------------------------------------------------------------

const char16_t* skip_spaces(const char16_t* first, const char16_t* last) {
    while (first < last && is_space(*first))
        ++first;
    return first;
}

const char16_t* scan_int(const char16_t* first, const char16_t* last, int& out) {
    bool negative;
    const char16_t* p = scan_sign(first, last, negative);
    if (!p) return nullptr;
    // Unsigned arithmetic wraps without undefined behaviour; the low 32 bits
    // are the value that 32-bit accumulation would give.
    uint64_t value = 0;
    bool any_digit = false;
    while (p < last && is_digit(*p)) {
        // Example: "-12)" accumulates 12, negation wraps to 2^64 - 12, and its low 32 bits read as
        // -12; "4294967297" leaves 1.
        value = value * 10 + static_cast<uint64_t>(*p - u'0');
        any_digit = true;
        ++p;
    }
    if (negative) value = 0 - value;
    out = static_cast<int>(static_cast<uint32_t>(value));
    if (!any_digit) return nullptr;
    return p < last ? p + 1 : last;  // the character that ended the number is consumed
}

const char16_t* scan_int_in_range(const char16_t* first, const char16_t* last, int& out) {
    bool negative;
    const char16_t* p = scan_sign(first, last, negative);
    if (!p) return nullptr;
    // The negative limit is one larger so "-2147483648" is accepted while "2147483648" is refused.
    const uint64_t limit = negative ? uint64_t(INT_MAX) + 1 : uint64_t(INT_MAX);
    uint64_t value = 0;
    for (; p < last && is_digit(*p); ++p) {
        value = value * 10 + static_cast<uint64_t>(*p - u'0');
        // Checking after each digit keeps value at most ten times the limit, far below uint64
        // overflow.
        if (value > limit) return nullptr;
    }
    // The digits are read again by scan_int so the stored value and end position match it exactly.
    return scan_int(first, last, out);
}

const char16_t* scan_double(const char16_t* first, const char16_t* last, double& out) {
    bool negative;
    const char16_t* p = scan_sign(first, last, negative);
    if (!p) return nullptr;

    // The number is gathered as ASCII text and converted once by strtod in the
    // "C" locale, which rounds correctly (adding 0.1, 0.01, ... one by one drifts).
    std::string number;
    bool any_digit = false;
    while (p < last && is_digit(*p)) {
        number.push_back(static_cast<char>(*p++));
        any_digit = true;
    }
    // Only one of fraction or exponent is read: "1.5e2" stops at the "e" and gives 1.5.
    if (p < last && *p == u'.') {
        number.push_back('.');
        ++p;
        while (p < last && is_digit(*p)) {
            number.push_back(static_cast<char>(*p++));
            any_digit = true;
        }
    } else if (p < last && (*p == u'e' || *p == u'E')) {
        int exponent = 0;
        // scan_int consumes the character after the exponent digits, so "2e3x" gives 2000 with the
        // result after the "x".
        const char16_t* end = scan_int(p + 1, last, exponent);
        if (!end) return nullptr;
        p = end;
        // Without integer digits there is no number for the exponent to scale.
        if (any_digit) {
            number.push_back('e');
            number += std::to_string(exponent);
        }
    }
    double value = 0.0;
    // Fraction digits alone count as digits: ".5" builds ".5" and gives 0.5.
    if (any_digit) value = strtod_l(number.c_str(), nullptr, c_locale());
    out = negative ? -value : value;
    if (!any_digit) return nullptr;
    return p;
}

const char16_t* read_int(int& out, const char16_t* first, const char16_t* last) {
    return scan_int(first, last, out);
}

const char16_t* read_double(double& out, const char16_t* first, const char16_t* last) {
    return scan_double(first, last, out);
}

const char16_t* read_bool(bool& out, const char16_t* first, const char16_t* last) {
    if (!first || first > last) return nullptr;
    // No blanks are skipped: " true" or "true\n" is refused.
    std::u16string_view text(first, static_cast<size_t>(last - first));
    for (const auto& row : kBoolNames) {
        if (row.name == text) {
            out = row.value;
            return last;
        }
    }
    return nullptr;
}

bool parse_wstring(std::u16string_view text, std::u16string& out) {
    out = text;
    return true;
}

bool parse_int(std::u16string_view text, int& out) {
    // Succeeds whenever digits start the text, so "12abc" stores 12 and returns true.
    return read_int(out, text.data(), text.data() + text.size()) != nullptr;
}

bool parse_double(std::u16string_view text, double& out) {
    return read_double(out, text.data(), text.data() + text.size()) != nullptr;
}

bool parse_bool(std::u16string_view text, bool& out) {
    return read_bool(out, text.data(), text.data() + text.size()) != nullptr;
}

// ---- Token readers ---------------------------------------------------------------

const char16_t* read_word(std::u16string& out, const char16_t* first, const char16_t* last) {
    out.clear();
    const char16_t* p = first;
    while (p < last && !is_space(*p))
        ++p;
    // A range starting with a blank yields an empty word and returns first, so callers skip blanks
    // first to make progress.
    if (p > first) out.assign(first, p);
    return p;
}

const char16_t* read_narrow_word(std::string& out, const char16_t* first, const char16_t* last) {
    std::u16string word;
    const char16_t* p = read_word(word, first, last);
    wstring_to_string(word, out);
    return p;
}

const char16_t* append_until_line_end(std::u16string& out, const char16_t* first, const char16_t* last,
                                      char16_t a, char16_t b) {
    const char16_t* p = first;
    while (p < last && *p != a && *p != b)
        ++p;
    if (p > first) out.append(first, p);
    if (p == last) return p;
    // Example with a = CR, b = LF: "ab\r\ncd" appends "ab" and returns the "c"; "\r\r" is two line
    // ends, since a character never pairs with itself.
    if (p + 1 < last && ((p[0] == a && p[1] == b) || (p[0] == b && p[1] == a))) return p + 2;
    return p + 1;
}

const char16_t* read_line(std::u16string& out, const char16_t* first, const char16_t* last) {
    out.clear();
    return append_until_line_end(out, first, last, u'\r', u'\n');
}

// ---- Chained appends ----------------------------------------------------------------

std::u16string& wstring_append_wide(std::u16string& s, const char16_t* text) {
    if (text) s += text;
    return s;
}

std::u16string& wstring_append_ansi(std::u16string& s, const char* text) {
    if (!text) return s;
    std::u16string wide;
    // The NUL-terminated text becomes a string_view and converts like any 8-bit input, UTF-8
    // first.
    string_to_wstring(text, wide);
    s += wide;
    return s;
}

std::u16string& wstring_append_int(std::u16string& s, int value) {
    IntText t;
    int_to_chars(value, t);
    // Digits are ASCII, so each char widens to one UTF-16 unit by element copy.
    s.append(t.text, t.text + t.length);
    return s;
}

std::u16string& wstring_append_wstring(std::u16string& s, std::u16string_view text) {
    s += text;
    return s;
}

std::string& string_append_int(std::string& s, int value) {
    IntText t;
    int_to_chars(value, t);
    s += t.view();
    return s;
}

std::string& string_append_wide(std::string& s, const char16_t* text) {
    if (!text) return s;
    std::string narrow;
    wstring_to_string(text, narrow);
    s += narrow;
    return s;
}

// ---- Other ----------------------------------------------------------------------------

bool is_space(char16_t c) {
    switch (c) {
        case 0x0009:
        case 0x000A:
        case 0x000B:
        case 0x000C:
        case 0x000D:
        case 0x0020:
        case 0x0085:
        case 0x00A0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            // The default covers U+2000 to U+200A, the en quad through the hair space; U+200B is
            // not included.
            return c >= 0x2000 && c <= 0x200A;
    }
}

bool is_digit(char16_t c) {
    // Only ASCII digits; digits of other scripts are not counted.
    return c >= u'0' && c <= u'9';
}

double clamp(double value, double lo, double hi) {
    // A NaN value fails both comparisons and is returned as it is.
    if (value < lo) return lo;
    if (value > hi) return hi;
    return value;
}

}  // namespace liba

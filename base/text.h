// Text and number conversion: the program keeps its text in UTF-16 and meets
// 8-bit text only at its edges. "ANSI" here is the old platform's code page as
// this program reads and writes it: UTF-8 when the bytes are valid UTF-8, else
// Windows-1252; written as UTF-8. Nothing here depends on the global C locale.
// Every function may be called from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/lower_case.h"

namespace liba {

// A view of a range of 8-bit or UTF-16 text.
struct NarrowText {
    const char* text = nullptr;
    int length = 0;
    NarrowText() = default;
    NarrowText(const char* s);  // NUL-terminated; null gives an empty view
    NarrowText(const char* s, int n) : text(s), length(n) {}
};

struct WideText {
    const char16_t* text = nullptr;
    int length = 0;
    WideText() = default;
    WideText(const char16_t* s);  // NUL-terminated; null gives an empty view
    WideText(const char16_t* s, int n) : text(s), length(n) {}
};

// Number texts: NUL-terminated, `length` characters long.
struct IntText {
    char text[36] = {};
    int length = 0;
    std::string_view view() const { return {text, static_cast<size_t>(length)}; }
};

// Large enough for any double in "%f" form (a sign, 309 integer digits, the
// point and six decimals), so no value is ever cut short.
struct DoubleText {
    static constexpr int kCapacity = 328;
    char text[kCapacity] = {};
    int length = 0;
    std::string_view view() const { return {text, static_cast<size_t>(length)}; }
};

// ---- ANSI <-> UTF-16 ----------------------------------------------------------

// Bytes (UTF-8 when valid, else Windows-1252) to UTF-16 into `out`. n = 0 gives
// an empty text. False (out unchanged) only for a negative count or null bytes
// with n > 0.
bool ansi_to_wide(const char* bytes, int n, std::u16string& out);

// UTF-16 to the program's 8-bit form (UTF-8; an unpaired surrogate becomes
// U+FFFD). False (out unchanged) only for a negative count or null text with n > 0.
bool wide_to_ansi(const char16_t* text, int n, std::string& out);

// UTF-16 to Windows-1252 for fixed-width legacy fields (ID3v1): one byte per
// code point, "?" for what has no Windows-1252 byte.
std::string wide_to_cp1252(std::u16string_view text);

// Windows-1252 bytes to UTF-16 (the five unassigned bytes map to U+0081 etc.).
std::u16string cp1252_to_wide(std::string_view bytes);

// Range forms: convert [first, last) into out; return last, or null on failure.
const char* convert_to_wide(std::u16string& out, const char* first, const char* last);
const char16_t* convert_to_narrow(std::string& out, const char16_t* first, const char16_t* last);

// Whole-string forms of the two conversions.
bool string_to_wstring(std::string_view in, std::u16string& out);
bool wstring_to_string(std::u16string_view in, std::string& out);

// Copy the range unchanged into out; return last.
const char* assign_narrow(std::string& out, const char* first, const char* last);
const char16_t* assign_wide(std::u16string& out, const char16_t* first, const char16_t* last);

// ---- Number formatting ("%d" and "%f", always with a dot) ----------------------

bool int_to_chars(int value, IntText& out);           // "%d"; true
bool double_to_chars(double value, DoubleText& out);  // "%f" (six decimals); true

// The format/parse family: value <-> text, one pair per type. format_* replace
// `out`; true on success.
bool format_int(int value, std::u16string& out);
bool format_double(double value, std::u16string& out);  // "%f"
bool format_bool(bool value, std::u16string& out);      // "true" / "false"
bool format_wstring(std::u16string_view value, std::u16string& out);

// ---- Parsing over a UTF-16 range [first, last) ----------------------------------

// The first non-blank position, or last.
const char16_t* skip_spaces(const char16_t* first, const char16_t* last);

// Blanks, an optional sign, decimal digits. Stores the digits' value whatever
// follows them ("12)" stores 12), or 0 when no digit follows the blanks and sign,
// and returns the position after the character that ended the number (it is
// consumed), or last; null when no digit was read. Values beyond 32 bits wrap. Out
// is unchanged when the range is empty, blank, or ends right after the sign.
const char16_t* scan_int(const char16_t* first, const char16_t* last, int& out);

// Blanks, an optional sign, integer digits, then either "." and fraction digits
// or "e"/"E" and an exponent (read like scan_int), not both. Returns the position
// of the first character after the number (after an exponent: where scan_int
// ended), or null when no digit was read or the exponent has no digit (out then
// unchanged).
const char16_t* scan_double(const char16_t* first, const char16_t* last, double& out);

// scan_int, but a number outside int's range is refused (null, out unchanged)
// rather than wrapped to its low 32 bits.
const char16_t* scan_int_in_range(const char16_t* first, const char16_t* last, int& out);

// The same with the out argument first.
const char16_t* read_int(int& out, const char16_t* first, const char16_t* last);
const char16_t* read_double(double& out, const char16_t* first, const char16_t* last);

// The whole range must be one of "true", "false", "True", "False", "TRUE",
// "FALSE", "1", "0" exactly; returns last, or null with out unchanged.
const char16_t* read_bool(bool& out, const char16_t* first, const char16_t* last);

bool parse_wstring(std::u16string_view text, std::u16string& out);  // copies; true
bool parse_int(std::u16string_view text, int& out);  // read_int over the text; true when digits were read
bool parse_double(std::u16string_view text, double& out);  // read_double over the text
bool parse_bool(std::u16string_view text, bool& out);      // read_bool over the text

// ---- Token readers -----------------------------------------------------------

// Clears out and copies up to the next blank (or last); returns that blank's position.
const char16_t* read_word(std::u16string& out, const char16_t* first, const char16_t* last);
const char16_t* read_narrow_word(std::string& out, const char16_t* first, const char16_t* last);

// Appends to out up to a character equal to a or b (or last); then passes the
// pair "a b" or "b a" when it follows, else that one character. Returns the
// position after them.
const char16_t* append_until_line_end(std::u16string& out, const char16_t* first, const char16_t* last,
                                      char16_t a, char16_t b);

// Clears out and reads one line; one line end (CR LF, LF CR, CR or LF) is consumed.
const char16_t* read_line(std::u16string& out, const char16_t* first, const char16_t* last);

// ---- Chained appends (each returns its first argument) -------------------------

std::u16string& wstring_append_wide(std::u16string& s,
                                    const char16_t* text);  // NUL-terminated; null appends nothing
std::u16string& wstring_append_ansi(std::u16string& s, const char* text);  // NUL-terminated ANSI, converted
std::u16string& wstring_append_int(std::u16string& s, int value);
std::u16string& wstring_append_wstring(std::u16string& s, std::u16string_view text);
std::string& string_append_int(std::string& s, int value);
std::string& string_append_wide(std::string& s, const char16_t* text);  // NUL-terminated, converted to ANSI

// ---- Other ---------------------------------------------------------------------

// Unicode white space (space, tab, CR, LF, VT, FF, NEL, NBSP and the other spaces).
bool is_space(char16_t c);
// "0" to "9".
bool is_digit(char16_t c);
// lo when value < lo, hi when value > hi, else value.
double clamp(double value, double lo, double hi);

// towlower and its whole-text form, from the platform layer.
using platform::to_lower;

}  // namespace liba

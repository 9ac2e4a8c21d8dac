/*
 * Implements the insertion operators by turning each value into characters of the stream's type
 * and passing them to write as one range. Text crossing between 8-bit and UTF-16 goes through the
 * whole-string conversions in base/text; numbers go through to_chars or double_to_chars and are
 * widened character by character.
 */
#include "base/text_stream.h"

#include <string>

#include "base/text.h"

namespace liba {

namespace {

template <class Char>
void write_ascii(TextOStream<Char>& stream, std::string_view text) {
    // Each byte becomes one character, which suits the ASCII digits, signs and words passed here.
    std::basic_string<Char> out(text.begin(), text.end());
    stream.write(out.data(), out.data() + out.size());
}

template <class Char>
void write_int(TextOStream<Char>& stream, int value) {
    // Sixteen bytes hold any int, whose longest form, "-2147483648", has eleven characters.
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    write_ascii(stream, std::string_view(digits, static_cast<size_t>(end - digits)));
}

}  // namespace

WideOStream& operator<<(WideOStream& stream, const char* text) {
    std::u16string wide;
    if (text) string_to_wstring(text, wide);
    stream.write(wide.data(), wide.data() + wide.size());
    return stream;
}

WideOStream& operator<<(WideOStream& stream, const char16_t* text) {
    return text ? stream << std::u16string_view(text) : stream;
}

WideOStream& operator<<(WideOStream& stream, std::u16string_view text) {
    stream.write(text.data(), text.data() + text.size());
    return stream;
}

WideOStream& operator<<(WideOStream& stream, int value) {
    write_int(stream, value);
    return stream;
}

WideOStream& operator<<(WideOStream& stream, double value) {
    DoubleText text;
    // If formatting fails the text is empty, so nothing is written.
    double_to_chars(value, text);
    write_ascii(stream, text.view());
    return stream;
}

WideOStream& operator<<(WideOStream& stream, bool value) {
    write_ascii(stream, value ? "true" : "false");
    return stream;
}

NarrowOStream& operator<<(NarrowOStream& stream, const char16_t* text) {
    return text ? stream << std::u16string_view(text) : stream;
}

NarrowOStream& operator<<(NarrowOStream& stream, std::u16string_view text) {
    std::string narrow;
    wstring_to_string(text, narrow);
    stream.write(narrow.data(), narrow.data() + narrow.size());
    return stream;
}

NarrowOStream& operator<<(NarrowOStream& stream, int value) {
    write_int(stream, value);
    return stream;
}

}  // namespace liba

// Text output streams: an abstract UTF-16 stream with a discarding
// implementation, and a narrow (8-bit) one. Values go in through insertion
// operators that return the stream, so that a trace line is one chained
// expression: os::get_log() << liba::seconds_since_start() << " Player::run\n".
#pragma once

#include <charconv>
#include <concepts>
#include <string_view>

namespace liba {

template <class Char>
class TextOStream {
  public:
    virtual ~TextOStream() = default;
    virtual void write(const Char* first, const Char* last) = 0;
    virtual void flush() = 0;
};

// Discards everything (the log while it is switched off).
template <class Char>
class TextOStreamEmpty : public TextOStream<Char> {
  public:
    void write(const Char*, const Char*) override {}
    void flush() override {}
};

using WideOStream = TextOStream<char16_t>;
using NarrowOStream = TextOStream<char>;

// Wide stream: 8-bit text is converted from the program's 8-bit form (UTF-8 when
// valid, else Windows-1252); numbers as "%d" and "%f" (always a dot); bools as
// "true" / "false". A null pointer writes nothing.
WideOStream& operator<<(WideOStream& stream, const char* text);
WideOStream& operator<<(WideOStream& stream, const char16_t* text);
WideOStream& operator<<(WideOStream& stream, std::u16string_view text);
WideOStream& operator<<(WideOStream& stream, int value);
WideOStream& operator<<(WideOStream& stream, double value);
WideOStream& operator<<(WideOStream& stream, bool value);

// Narrow stream: wide text is converted to the program's 8-bit form (UTF-8).
NarrowOStream& operator<<(NarrowOStream& stream, const char16_t* text);
NarrowOStream& operator<<(NarrowOStream& stream, std::u16string_view text);
NarrowOStream& operator<<(NarrowOStream& stream, int value);

// Other integer widths (sizes, 64-bit positions) in decimal on either stream.
template <class Char, std::integral T>
requires(!std::same_as<T, bool> && !std::same_as<T, int> && !std::same_as<T, char> &&
         !std::same_as<T, char16_t>) TextOStream<Char>
&operator<<(TextOStream<Char>& stream, T value) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    Char text[24];
    for (char* p = digits; p != end; ++p)
        text[p - digits] = static_cast<Char>(*p);
    stream.write(text, text + (end - digits));
    return stream;
}

}  // namespace liba

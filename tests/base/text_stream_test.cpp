/*
 * Checks how TextOStream<char16_t> turns inserted values into text, using a subclass that appends
 * every written range to a string.
 */
#include "base/text_stream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Capture : public liba::TextOStream<char16_t> {
  public:
    void write(const char16_t* first, const char16_t* last) override {
        text.append(first, static_cast<size_t>(last - first));
    }
    void flush() override {}
    std::u16string text;
};

TEST(TextOStream, InsertsValuesAsText) {
    Capture c;
    const char16_t* none = nullptr;
    // A null char16_t pointer inserts nothing, and doubles get six decimals, so 0.1234567 becomes
    // 0.123457.
    c << 2.5 << u" " << false << u" " << true << u" " << -42 << " " << int64_t{5000000000} << " " << 7u;
    c << " caf\xC3\xA9"
      << " caf\xE9 " << std::u16string(u"\u20AC") << none << 0.1234567;
    // UTF-8 when valid, else Windows-1252; "%f" with a dot whatever the locale.
    EXPECT_EQ(c.text, u"2.500000 false true -42 5000000000 7 caf\u00E9 caf\u00E9 \u20AC0.123457");
}

}  // namespace

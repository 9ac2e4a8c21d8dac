#include "base/utf.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Case {
    std::string utf8;
    std::u16string utf16;
    bool valid;
};

TEST(Utf, ConvertsBothWays) {
    const Case cases[] = {
        {"", u"", true},
        {"abc", u"abc", true},
        {"caf\xC3\xA9", u"caf\u00E9", true},
        {"\xE2\x82\xAC", u"\u20AC", true},
        {"\xF0\x9F\x8E\xB5", u"\U0001F3B5", true},  // outside the BMP: a surrogate pair
    };
    for (const auto& c : cases) {
        EXPECT_EQ(liba::from_utf8(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(liba::to_utf8(c.utf16), c.utf8) << c.utf8;
        EXPECT_EQ(liba::is_valid_utf8(c.utf8), c.valid) << c.utf8;
    }
}

TEST(Utf, ReplacesMalformedInput) {
    const Case cases[] = {
        {"a\x80"
         "b",
         u"a\uFFFDb", false},                            // stray continuation byte
        {"\xC3", u"\uFFFD", false},                      // truncated at the end
        {"\xC0\xAF", u"\uFFFD\uFFFD", false},            // overlong "/"
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},  // encoded surrogate
        {"\xE9t\xE9", u"\uFFFDt\uFFFD", false},          // Windows-1252 bytes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(liba::from_utf8(c.utf8), c.utf16);
        EXPECT_EQ(liba::is_valid_utf8(c.utf8), c.valid);
    }
    EXPECT_EQ(liba::to_utf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(liba::to_utf8(std::u16string{char16_t(0xDC00), u'x'}), "\xEF\xBF\xBDx");
}

// The step that to_utf8, the Windows-1252 writer and the glyph walk share.
TEST(Utf, StepsByCodePoint) {
    struct Step {
        std::u16string text;
        std::vector<char32_t> points;
    };
    const Step cases[] = {
        {u"a\U0001F3B5b", {u'a', 0x1F3B5, u'b'}},
        {{char16_t(0xD83C), u'x'}, {0xFFFD, u'x'}},                // high half without its low half
        {{u'x', char16_t(0xD83C)}, {u'x', 0xFFFD}},                // high half at the end
        {{char16_t(0xDFB5), char16_t(0xD83C)}, {0xFFFD, 0xFFFD}},  // halves in the wrong order
    };
    for (const auto& c : cases) {
        std::vector<char32_t> points;
        for (size_t i = 0; i < c.text.size();)
            points.push_back(liba::next_code_point(c.text, i));
        EXPECT_EQ(points, c.points);
    }
}

}  // namespace

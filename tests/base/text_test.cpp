/*
 * Tests the text helpers: scanning ints and doubles from char16_t ranges, parsing and formatting
 * ints, doubles and booleans, converting between 8-bit text and UTF-16, reading lines and words,
 * and character classes. The scanners return the position after what they consumed, or null on
 * failure. Whether a failed scan stores into its output depends on how far it got, as the case
 * tables record. Formatting is checked against printf in the C locale, and a further test shows
 * the results don't change with the global locale.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "base/utf.h"

namespace {

constexpr int kNull = -1;  // "returns null" in the case tables

// Offset of a returned position from the start of the text, or kNull.
long offset_of(const char16_t* pos, const std::u16string& text) {
    return pos ? static_cast<long>(pos - text.data()) : kNull;
}

TEST(Text, ScanIntCases) {
    struct Case {
        std::u16string text;
        long end;   // offset returned, or kNull
        int value;  // expected out; 999 = unchanged
    };
    // A scan skips leading blanks and a sign, then needs an ASCII digit. If the text ends first,
    // nothing is stored; if a non-digit comes first, 0 is stored. One character after the digits
    // is consumed, whatever it is. Values wrap modulo 2^32, so 2147483648 gives INT_MIN and
    // 4294967297 gives 1.
    const Case cases[] = {
        {u"42 7", 3, 42},  // the blank that ends the number is consumed
        {u"42", 2, 42},
        {u"  -17,x", 6, -17},  // so is a separator
        {u"10646)", 6, 10646},  // and any other character: the digits are kept
        {u"3x", 2, 3},
        {u"+5", 2, 5},
        {u"\u00A0\u300012", 4, 12},  // Unicode blanks are skipped
        {u"", kNull, 999},
        {u" \t", kNull, 999},
        {u"-", kNull, 999},
        {u" +", kNull, 999},
        {u"x", kNull, 0},  // a non-digit stores 0
        {u"-x", kNull, 0},
        {u"\u0661\u0662", kNull, 0},  // only ASCII digits are digits
        {u"2147483647", 10, 2147483647},
        {u"2147483648", 10, std::numeric_limits<int>::min()},  // wraps like 32-bit arithmetic
        {u"4294967297", 10, 1},
        {u"99999999999999999999999", 23, -159383553},  // beyond 64 bits: still no overflow trap
    };
    for (const auto& c : cases) {
        int out = 999;
        const char16_t* end = liba::scan_int(c.text.data(), c.text.data() + c.text.size(), out);
        EXPECT_EQ(offset_of(end, c.text), c.end) << liba::to_utf8(c.text);
        EXPECT_EQ(out, c.value) << liba::to_utf8(c.text);
        int out2 = 999;
        // read_int takes the output first but must return the same position and store the same
        // value as scan_int.
        EXPECT_EQ(liba::read_int(out2, c.text.data(), c.text.data() + c.text.size()), end);
        EXPECT_EQ(out2, out);
    }
}

TEST(Text, ScanDoubleCases) {
    const double unchanged = 999.0;
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::u16string text;
        long end;
        double value;
    };
    // The character after a plain number is not consumed, but an exponent is read by scan_int,
    // which does consume one, so "2e3 x" ends at 4. An 'e' after a fraction ends the number, so
    // 1.5e3 gives 1.5 at offset 3. A digit on either side of the point is enough: .5 and 5. both
    // parse.
    const Case cases[] = {
        {u"1.5e3", 3, 1.5},  // a fraction ends before any exponent
        {u"2e3", 3, 2000.0},
        {u"2E-2", 4, 0.02},
        {u"2e3 x", 4, 2000.0},  // after an exponent: where scan_int stopped
        {u"-0.25", 5, -0.25},
        {u"7", 1, 7.0},
        {u" +3.25 ", 6, 3.25},  // the character after the number is not consumed
        {u".5", 2, 0.5},
        {u"5.", 2, 5.0},
        {u"0.1", 3, 0.1},  // correctly rounded
        {u"2.675", 5, 2.675},
        {u"1e400", 5, inf},
        {u"2e", kNull, unchanged},  // an exponent without digits: nothing stored
        {u"2ex", kNull, unchanged},
        {u"2e+", kNull, unchanged},
        {u"", kNull, unchanged},
        {u"  ", kNull, unchanged},
        {u"-", kNull, unchanged},
        {u"x", kNull, 0.0},
        {u"-.", kNull, -0.0},
    };
    for (const auto& c : cases) {
        double out = unchanged;
        const char16_t* end = liba::scan_double(c.text.data(), c.text.data() + c.text.size(), out);
        EXPECT_EQ(offset_of(end, c.text), c.end) << liba::to_utf8(c.text);
        EXPECT_EQ(out, c.value) << liba::to_utf8(c.text);
    }
}

TEST(Text, ParseIntAndBool) {
    int i = 5;
    // parse_int takes a leading number and ignores what follows; with no digits it fails, storing
    // 0 or nothing as scan_int does.
    EXPECT_TRUE(liba::parse_int(u"12abc", i));
    EXPECT_EQ(i, 12);
    EXPECT_FALSE(liba::parse_int(u"abc", i));
    EXPECT_EQ(i, 0);
    i = 5;
    EXPECT_FALSE(liba::parse_int(u"", i));
    EXPECT_FALSE(liba::parse_int(u"  -", i));
    EXPECT_EQ(i, 5);

    struct Case {
        std::u16string text;
        bool ok;
        bool value;
    };
    // Only all-lower, capitalised or all-upper true and false, plus the single digits 1 and 0, are
    // accepted, with no blanks. On failure the output keeps its value, which is checked from both
    // starting values.
    const Case cases[] = {
        {u"true", true, true},   {u"false", true, false},  {u"True", true, true},    {u"False", true, false},
        {u"TRUE", true, true},   {u"FALSE", true, false},  {u"1", true, true},       {u"0", true, false},
        {u"tRue", false, false}, {u" true", false, false}, {u"true ", false, false}, {u"yes", false, false},
        {u"", false, false},     {u"01", false, false},
    };
    for (const auto& c : cases) {
        for (bool start : {false, true}) {
            bool b = start;
            EXPECT_EQ(liba::parse_bool(c.text, b), c.ok) << liba::to_utf8(c.text);
            EXPECT_EQ(b, c.ok ? c.value : start) << liba::to_utf8(c.text);
        }
    }
    std::u16string s;
    EXPECT_TRUE(liba::format_bool(true, s));
    EXPECT_EQ(s, u"true");
    EXPECT_TRUE(liba::format_bool(false, s));
    EXPECT_EQ(s, u"false");
}

// printf in the "C" locale is the judge of "%d" and "%f".
TEST(Text, FormatsLikePrintf) {
    const int ints[] = {0, -1, 42, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
    for (int v : ints) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%d", v);
        liba::IntText t;
        EXPECT_TRUE(liba::int_to_chars(v, t));
        EXPECT_EQ(t.view(), expected);
        // The buffer has a null after the last character, so its text also works as a C string.
        EXPECT_EQ(t.text[t.length], '\0');
        std::u16string w = u"old";
        EXPECT_TRUE(liba::format_int(v, w));
        EXPECT_EQ(liba::to_utf8(w), expected);
    }
    // The values include negative zero, values near the sixth-decimal rounding point, and extremes
    // whose %f form runs past 300 characters.
    const double doubles[] = {0.0,
                              -0.0,
                              2.5,
                              1.0 / 3,
                              -1234.5678915,
                              0.0000005,
                              0.0000015,
                              1e15,
                              1e308,
                              -std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::denorm_min()};
    for (double v : doubles) {
        char expected[400];
        std::snprintf(expected, sizeof expected, "%f", v);
        liba::DoubleText t;
        EXPECT_TRUE(liba::double_to_chars(v, t));
        EXPECT_EQ(t.view(), expected);  // also the 317-character ones
        std::u16string w;
        EXPECT_TRUE(liba::format_double(v, w));
        EXPECT_EQ(liba::to_utf8(w), expected);
    }
}

TEST(Text, IgnoresTheGlobalLocale) {
    // A comma-decimal locale when one is installed; C.UTF-8 still changes the
    // character classes that iswspace/towlower would consult.
    std::string old = std::setlocale(LC_ALL, nullptr);
    const char* names[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "sv_SE.UTF-8", "C.UTF-8"};
    const char* chosen = nullptr;
    for (const char* name : names) {
        if (std::setlocale(LC_ALL, name)) {
            chosen = name;
            break;
        }
    }
    // A failure here means none of the candidate locales is installed, not that the helpers are
    // wrong.
    ASSERT_NE(chosen, nullptr);
    std::u16string s;
    EXPECT_TRUE(liba::format_double(2.5, s));
    EXPECT_EQ(s, u"2.500000") << chosen;
    double d = 0;
    EXPECT_TRUE(liba::parse_double(u"2.5", d));
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(liba::to_lower(u"\u00C9T\u00C9"), u"\u00E9t\u00E9");
    EXPECT_TRUE(liba::is_space(u'\u00A0'));
    // The old locale is restored so that later tests in the process run under it.
    std::setlocale(LC_ALL, old.c_str());
}

TEST(Text, AnsiReadsUtf8ElseWindows1252) {
    struct Case {
        std::string bytes;
        std::u16string text;
    };
    // If every byte forms valid UTF-8, the text is read as UTF-8; otherwise every byte maps
    // through Windows-1252, and bytes it leaves undefined become the code point of the same value.
    // Embedded nulls are kept.
    const Case cases[] = {
        {"", u""},
        {"plain", u"plain"},
        {"caf\xC3\xA9 \xE2\x82\xAC", u"caf\u00E9 \u20AC"},  // valid UTF-8
        {"caf\xE9", u"caf\u00E9"},                          // Windows-1252
        {"\xC3\xA9\xE9", u"\u00C3\u00A9\u00E9"},            // one bad byte: the whole text is 1252
        {"\x80\x8A\x9F\x81\x8D\x8F\x90\x9D", u"\u20AC\u0160\u0178\u0081\u008D\u008F\u0090\u009D"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const auto& c : cases) {
        std::u16string out = u"old";
        EXPECT_TRUE(liba::ansi_to_wide(c.bytes.data(), static_cast<int>(c.bytes.size()), out));
        EXPECT_EQ(out, c.text) << c.bytes;
        std::u16string out2;
        // convert_to_wide must consume the whole range and give the same text as ansi_to_wide.
        EXPECT_EQ(liba::convert_to_wide(out2, c.bytes.data(), c.bytes.data() + c.bytes.size()),
                  c.bytes.data() + c.bytes.size());
        EXPECT_EQ(out2, c.text);
    }
    std::u16string out = u"kept";
    // A negative length is rejected, and out keeps its old value.
    EXPECT_FALSE(liba::ansi_to_wide("abc", -1, out));
    EXPECT_EQ(out, u"kept");
}

TEST(Text, AnsiWritesUtf8AndCp1252OnRequest) {
    std::string out;
    std::u16string text = u"caf\u00E9 \u20AC";
    EXPECT_TRUE(liba::wide_to_ansi(text.data(), static_cast<int>(text.size()), out));
    EXPECT_EQ(out, "caf\xC3\xA9 \xE2\x82\xAC");  // longer than the input: not a failure
    EXPECT_TRUE(liba::wstring_to_string(u"", out));
    EXPECT_EQ(out, "");

    // Characters with no Windows-1252 byte become one '?' each, even a surrogate pair.
    EXPECT_EQ(liba::wide_to_cp1252(u"\u20AC caf\u00E9 \u2713 \U0001F3B5 \u0178\u00FF"),
              "\x80 caf\xE9 ? ? \x9F\xFF");
    // Every byte survives the round trip through UTF-16.
    std::string all;
    // Bytes 0 to 255, including the undefined ones, decode and re-encode to themselves.
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(liba::wide_to_cp1252(liba::cp1252_to_wide(all)), all);
}

TEST(Text, ReadLineAndWord) {
    // Lines end at CRLF, LF, LF CR or CR, and each pair counts as one break, but CR CR gives an
    // empty line between.
    const std::u16string text = u"one\r\ntwo\nthree\n\rfour\rfive\r\rsix";
    const std::u16string expected[] = {u"one", u"two", u"three", u"four", u"five", u"", u"six"};
    const char16_t* p = text.data();
    const char16_t* end = text.data() + text.size();
    std::u16string line = u"junk";
    for (const auto& e : expected) {
        ASSERT_LT(p, end);
        p = liba::read_line(line, p, end);
        EXPECT_EQ(line, e);
    }
    EXPECT_EQ(p, end);
    // At the end of the text read_line returns end and clears the line.
    EXPECT_EQ(liba::read_line(line, p, end), end);
    EXPECT_EQ(line, u"");

    const std::u16string words = u"alpha b\u00E9ta";
    std::u16string word;
    p = liba::read_word(word, words.data(), words.data() + words.size());
    EXPECT_EQ(word, u"alpha");
    EXPECT_EQ(*p, u' ');  // the blank is not consumed
    std::string narrow;
    // read_narrow_word returns the word as UTF-8 and stops at the end of the range.
    p = liba::read_narrow_word(narrow, p + 1, words.data() + words.size());
    EXPECT_EQ(narrow, "b\xC3\xA9ta");
    EXPECT_EQ(p, words.data() + words.size());
}

TEST(Text, ChainedAppends) {
    std::u16string s;
    // Each append returns the string, so the calls nest and the innermost runs first. A null wide
    // pointer appends nothing, and the 8-bit append decodes by the same rule as ansi_to_wide.
    liba::wstring_append_int(liba::wstring_append_ansi(liba::wstring_append_wide(s, u"n="), "caf\xE9 "), -7);
    liba::wstring_append_wstring(liba::wstring_append_wide(s, nullptr), u"!");
    EXPECT_EQ(s, u"n=caf\u00E9 -7!");
    std::string n = "x";
    // string_append_wide writes UTF-8.
    liba::string_append_wide(liba::string_append_int(n, 12), u"\u00E9");
    EXPECT_EQ(n, "x12\xC3\xA9");
}

TEST(Text, ClassifiesAndLowerCases) {
    // is_space covers Unicode blanks such as NEL, no-break and ideographic space, but not the
    // zero-width space or the byte-order mark.
    for (char16_t c : {u' ', u'\t', u'\r', u'\n', u'\v', u'\f', u'\u0085', u'\u00A0', u'\u2003', u'\u3000'})
        EXPECT_TRUE(liba::is_space(c)) << int(c);
    for (char16_t c : {u'a', u'0', u'\u200B', u'\uFEFF', u'_'})
        EXPECT_FALSE(liba::is_space(c)) << int(c);
    EXPECT_TRUE(liba::is_digit(u'7'));
    EXPECT_FALSE(liba::is_digit(u'\u0667'));

    // Each character maps to one character, without looking at its neighbours: İ becomes a plain
    // i, Σ becomes σ, and capital sharp S becomes ß. Characters with no upper/lower pair, such as
    // × and ß, stay as they are.
    EXPECT_EQ(liba::to_lower(u"ABC xyz \u00C0\u00DE\u00D7\u00DF \u0130\u0141\u0178 \u0391\u03A3 \u0416\u0401 "
                             u"\u0531 \uFF21 \u1E9E 1.MP3"),
              u"abc xyz \u00E0\u00FE\u00D7\u00DF i\u0142\u00FF \u03B1\u03C3 \u0436\u0451 \u0561 \uFF41 "
              u"\u00DF 1.mp3");
    EXPECT_DOUBLE_EQ(liba::clamp(5, 0, 1), 1);
    EXPECT_DOUBLE_EQ(liba::clamp(-5, 0, 1), 0);
    EXPECT_DOUBLE_EQ(liba::clamp(0.5, 0, 1), 0.5);
}

}  // namespace

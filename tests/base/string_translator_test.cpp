/*
 * Tests reading text files by encoding and the string translator built on that reading.
 * read_text_bytes uses the byte-order mark and the byte count to decide whether the bytes are
 * UTF-16LE or 8-bit. read_text decodes 8-bit bytes as UTF-8 when they are valid and as
 * Windows-1252 otherwise. The translator parses key/value lines from the program's language files,
 * and later files and later lines override earlier ones.
 */
#include "base/string_translator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/file.h"
#include "base/read_text.h"
#include "base/text.h"
#include "base/utf.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

std::u16string u16(const fs::path& p) {
    return liba::from_utf8(p.string());
}

// Writes each UTF-16 unit as two little-endian bytes, optionally after the FF FE mark, so u"a"
// becomes FF FE 61 00.
std::string utf16le(std::u16string_view text, bool mark = true) {
    std::string bytes = mark ? "\xFF\xFE" : "";
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

TEST(ReadText, DecodesByMarkElseAnsi) {
    struct Case {
        std::string bytes;
        int64_t limit;
        bool wide;
        std::u16string text;
    };
    // The mark counts only when the byte count is even, so FF FE followed by a (3 bytes) reads as
    // three 8-bit characters. The limit is in bytes: 4 bytes of the UTF-16 "abc" keep the mark and
    // a, while 3 bytes make the count odd.
    const Case cases[] = {
        {utf16le(u"ab\u266B"), 100, true, u"ab\u266B"},
        {"\xFF\xFE"
         "a",
         100, false,
         u"\u00FF\u00FE"
         "a"},  // odd count: 8-bit, mark bytes included
        {"\xFF", 100, false, u"\u00FF"},
        {"", 100, false, u""},
        {"\xFF\xFE", 100, true, u""},
        {"caf\xC3\xA9", 100, false, u"caf\u00E9"},
        {"caf\xE9", 100, false, u"caf\u00E9"},
        {"\xEF\xBB\xBFkey", 100, false, u"key"},  // a UTF-8 mark is dropped
        {utf16le(u"abc"), 4, true, u"a"},         // the limit cuts
        {utf16le(u"abc"), 3, false,
         u"\u00FF\u00FE"
         "a"},
    };
    const fs::path dir = test::make_temp_subdir("read_text");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        fs::path file = dir / ("case" + std::to_string(n++));
        test::write_file(file, c.bytes);
        {
            os::File f(u16(file), os::File::MODE_READ);
            std::string narrow = "x";
            std::u16string wide = u"y";
            // The return value tells whether the bytes were taken as UTF-16.
            EXPECT_EQ(liba::read_text_bytes(f, narrow, wide, c.limit), c.wide);
        }
        os::File f(u16(file), os::File::MODE_READ);
        EXPECT_EQ(liba::read_text(f, c.limit), c.text);
    }

    // From the reader's position on; a failed file reads as empty text.
    fs::path file = dir / "offset";
    test::write_file(file, "12345");
    os::File f(u16(file), os::File::MODE_READ);
    ASSERT_TRUE(f.seek(2));
    std::u16string text = u"old";
    // Reading starts at the file's current position, so after skipping two bytes only 345 is read,
    // and the old content of text is replaced.
    liba::read_text(text, f, 100);
    EXPECT_EQ(text, u"345");
    os::File missing(u16(dir / "missing"), os::File::MODE_READ);
    // A file that failed to open reads as empty text.
    EXPECT_EQ(liba::read_text(missing, 100), u"");
}

const std::u16string kLanguageText =
    u"// a comment line\r\n"
    u"title   Main window\r\n"
    u"empty=\r\n"
    u"eq= leading blank kept\r\n"
    u"trail value with blanks   \r\n"
    u"a=b=c value\n"
    u"lone\n\n  next line value\n"
    u"dup first\r"
    u"dup second\n"
    u"Title other case\n"
    u"=\n"
    u"//x=y\n"
    u"\u00E9t\u00E9 summer \u2600\n"
    u"last";

struct Expected {
    std::u16string key, value;
};
// The key is the line's first word, minus a final '='. After a bare key the blanks are skipped,
// but after '=' nothing is skipped, and trailing blanks are kept. A key alone on its line takes
// the next non-empty line as its value, or an empty value at the end of the text. Keys are
// case-sensitive, // lines are comments, and a repeated key keeps its last value.
const Expected kExpected[] = {
    {u"title", u"Main window"},
    {u"empty", u""},
    {u"eq", u" leading blank kept"},
    {u"trail", u"value with blanks   "},
    {u"a=b=c", u"value"},
    {u"lone", u"next line value"},
    {u"dup", u"second"},
    {u"Title", u"other case"},
    {u"\u00E9t\u00E9", u"summer \u2600"},
    {u"last", u""},
};
// Keys that must not exist: text from the comment lines, the empty key of the lone '=' line, a
// different case, pieces of a longer key, and words from a value line.
const std::u16string kMissing[] = {u"//", u"", u"//x", u"x", u"a", u"TITLE", u"next"};

void expect_table(const liba::StringTranslator& t) {
    for (const auto& e : kExpected)
        EXPECT_EQ(t.translate(e.key, u"?"), e.value) << liba::to_utf8(e.key);
    for (const auto& k : kMissing)
        EXPECT_EQ(t.translate(k, u"?"), u"?") << liba::to_utf8(k);
}

TEST(StringTranslator, ReadsLanguageFilesInBothEncodings) {
    const fs::path dir = test::make_temp_subdir("lng");
    test::write_file(dir / "utf8.lng", liba::to_utf8(kLanguageText));
    test::write_file(dir / "utf16.lng", utf16le(kLanguageText));
    // The same text in Windows-1252 (all its characters but the sun exist there).
    std::u16string latin = kLanguageText;
    // The sun has no Windows-1252 byte, so it is replaced before encoding and the expected value
    // is checked separately below.
    latin[latin.find(u'\u2600')] = u'*';
    test::write_file(dir / "cp1252.lng", liba::wide_to_cp1252(latin));

    liba::StringTranslator utf8(u"_none");
    EXPECT_TRUE(utf8.load(u16(dir / "utf8.lng")));
    expect_table(utf8);
    liba::StringTranslator utf16(u"_none");
    EXPECT_TRUE(utf16.load(u16(dir / "utf16.lng")));
    expect_table(utf16);
    liba::StringTranslator cp1252(u"_none");
    EXPECT_TRUE(cp1252.load(u16(dir / "cp1252.lng")));
    EXPECT_EQ(cp1252.translate(u"\u00E9t\u00E9", u"?"), u"summer *");
    EXPECT_EQ(cp1252.translate(u"trail", u"?"), u"value with blanks   ");

    // A failed load keeps the table from the earlier load.
    EXPECT_FALSE(utf8.load(u16(dir / "missing.lng")));
    expect_table(utf8);  // unchanged
}

TEST(StringTranslator, LoadsTheProgramFilesAndLaterEntriesWin) {
    // The program file of the tests is TOLVANE_APP_DIR/test_base.
    const fs::path app = std::getenv("TOLVANE_APP_DIR");
    test::write_file(app / "test_base.lng", "ok OK\ncancel Cancel\n");
    test::write_file(app / "test_base_sv.lng", "cancel Avbryt\n");

    liba::StringTranslator english(u"");  // loads the same file twice
    EXPECT_EQ(english.translate(u"ok", u"?"), u"OK");
    EXPECT_EQ(english.translate(u"cancel", u"?"), u"Cancel");
    EXPECT_EQ(english.get_language(), u"");
    // Reading the same file twice still leaves two entries, because a repeated key replaces its
    // value; the texts are kept in key order, so cancel comes before ok.
    ASSERT_EQ(english.get_texts().size(), 2u);
    EXPECT_EQ(english.get_texts().begin()->first, u"cancel");  // key order

    liba::StringTranslator swedish(u"_sv");
    // The _sv file is read after the base file, so its cancel overrides the base text, keys it
    // lacks keep the base text, and a key in neither returns the given default.
    EXPECT_EQ(swedish.translate(u"ok", u"?"), u"OK");
    EXPECT_EQ(swedish.translate(u"cancel", u"?"), u"Avbryt");
    EXPECT_EQ(swedish.translate(u"help", u"Help"), u"Help");

    liba::StringTranslator none(u"_xx");  // a missing language file is skipped
    EXPECT_EQ(none.translate(u"cancel", u"?"), u"Cancel");
    // The language files sit in the shared app folder, so they are removed for later tests.
    fs::remove(app / "test_base.lng");
    fs::remove(app / "test_base_sv.lng");
}

}  // namespace

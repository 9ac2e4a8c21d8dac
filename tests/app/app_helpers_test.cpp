/*
 * Tests of the app helpers that turn sizes, numbers, dates and durations into display texts, fill
 * placeholders in messages, split and build file names, and pick unused numbered names. Most tests
 * are tables of input and expected text checked in a loop, with the input streamed into the
 * failure output so a failing row names itself. The unique-name tests create real files in a fresh
 * temporary folder first, so their answers depend on exactly those files.
 */
#include "app/app_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "base/date_time.h"
#include "base/utf.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Turns a path into the UTF-16 text the helpers take and return, through its narrow string decoded
// as UTF-8, so expected paths compare directly.
std::u16string u16(const fs::path& p) {
    return liba::from_utf8(p.string());
}

TEST(AppHelpers, SizeTexts) {
    // Below 1024 bytes the count is shown with B, below 1048576 in whole K, above that in M with
    // one decimal after a comma. 1048575 gives 1023K and 10485759 gives 9,9M rather than 10,0M, so
    // both units truncate instead of rounding; 0 gives empty text.
    const std::pair<int64_t, std::u16string> cases[] = {
        {0, u""},
        {1, u"1B"},
        {1023, u"1023B"},
        {1024, u"1K"},
        {1048575, u"1023K"},
        {1048576, u"1,0M"},
        {1572864, u"1,5M"},
        {1048576 * 10 - 1, u"9,9M"},
        {int64_t{5} << 30, u"5120,0M"},  // beyond the int range: a recording of hours
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(format_size(bytes), text) << bytes;
}

// 123 gives 23 and 2006 gives 06, so only the last two digits are kept; -5 is expected unchanged.
TEST(AppHelpers, TwoDigitTexts) {
    const std::pair<int, std::u16string> cases[] = {
        {0, u"00"}, {7, u"07"}, {42, u"42"}, {123, u"23"}, {2006, u"06"}, {-5, u"-5"},
    };
    for (const auto& [v, text] : cases)
        EXPECT_EQ(format_two_digits(v), text) << v;
}

TEST(AppHelpers, DateTimeText) {
    os::DateTime t;
    t.set_date(2006, 3, 3);
    t.set_time(9, 5, 59);
    // The seconds (59) do not appear, and the year 2006 keeps its last two digits.
    EXPECT_EQ(format_date_time(t), u"09:05,  03/03/06");
}

TEST(AppHelpers, DurationTexts) {
    const double inf = std::numeric_limits<double>::infinity();
    // 3725.9 s is 1 h 2 min 5.9 s, shown as 01:02:05 with the fraction dropped; 360061 s is 100 h
    // 1 min 1 s, shown as 00:01:01. Negative, infinite, NaN and out-of-range inputs all give
    // zeros.
    const std::pair<double, std::u16string> cases[] = {
        {3725.9, u"01:02:05"},        {59.99, u"00:00:59"},
        {360000.0 + 61, u"00:01:01"},                       // 100 hours keep their last two digits
        {0.0, u"00:00:00"},           {-1.0, u"00:00:00"},  // an unknown length
        {inf, u"00:00:00"},                                 // a remaining time over a rate of 0
        {-inf, u"00:00:00"},          {std::nan(""), u"00:00:00"},
        {3e9, u"00:00:00"},  // beyond the int range
    };
    for (const auto& [s, text] : cases)
        EXPECT_EQ(format_duration(s), text) << s;
}

TEST(AppHelpers, ReplaceAllSearchesOnlyTheOriginalText) {
    struct Case {
        std::u16string text, what, with, result;
    };
    // Inserted text is never searched again: "aaa" with a→aa ends at six a's, the inserted %src%
    // survives, and an empty search text changes nothing.
    const Case cases[] = {
        {u"copy %src% to %dst%", u"%src%", u"/a/%src%/b", u"copy /a/%src%/b to %dst%"},
        {u"aaa", u"a", u"aa", u"aaaaaa"},
        {u"abab", u"ab", u"", u""},
        {u"text", u"", u"x", u"text"},
        {u"", u"a", u"b", u""},
        {u"%src%%src%", u"%src%", u"x", u"xx"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(replace_all(c.text, c.what, c.with), c.result);
}

TEST(AppHelpers, MessagesBreakTheirLinesAndTakeNamesAsTheyAre) {
    struct Case {
        std::u16string text, src, dst, result;
    };
    // "\\n" here is a backslash and n, which becomes a line break. In "\\\\n" the first backslash
    // is not followed by n and stays, and the second pairs with n, giving a backslash then a
    // newline. "tail\\" followed by n stays a backslash and n, since a name is not scanned
    // together with the text after it.
    const Case cases[] = {
        {u"Copy %src%\\nto %dst%?", u"a.wav", u"/m", u"Copy a.wav\nto /m?"},
        {u"%src% and %src%", u"x", u"", u"x and x"},
        // A name is not searched again, for line breaks or for placeholders.
        {u"%src%: %dst%", u"odd\\name %dst%", u"%src%\\n", u"odd\\name %dst%: %src%\\n"},
        // A backslash alone, at the text's end or a name's, stays.
        {u"a\\b\\", u"", u"", u"a\\b\\"},
        {u"%src%n", u"tail\\", u"", u"tail\\n"},
        {u"\\\\n", u"", u"", u"\\\n"},
        {u"", u"x", u"y", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(make_message(c.text, {{u"%src%", c.src}, {u"%dst%", c.dst}}), c.result)
            << liba::to_utf8(c.text);
    // With no substitutions the line break is still made and the placeholder stays.
    EXPECT_EQ(make_message(u"Left\\nin place %src%"), u"Left\nin place %src%");
}

TEST(AppHelpers, LowerExtensionOfTheLastComponent) {
    // A dot in a folder name does not count, and lowering covers non-ASCII letters such as É.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"/music/Song.MP3", u"mp3"}, {u"C:\\Dir.X\\file.WaV", u"wav"},
        {u"/dir.d/file", u""},        {u"noext", u""},
        {u"a.tar.GZ", u"gz"},         {u"/m/\u00C9T\u00C9.\u00C9", u"\u00E9"},
    };
    for (const auto& [path, ext] : cases)
        EXPECT_EQ(get_lower_extension(path), ext);
}

TEST(AppHelpers, BookmarkPathAppendsItsExtension) {
    EXPECT_EQ(make_bookmark_path(u"/m/song.mp3"), u"/m/song.mp3.bm");
}

TEST(AppHelpers, TypedNamesAreOneNameWithoutTrailingDotsOrBlanks) {
    const std::string longest(255, 'n');
    // The length limit counts UTF-8 bytes: 253 n plus é (2 bytes) is 255 and passes, while 254 n
    // plus é is 256 and is refused even though it is only 255 UTF-16 units.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"Tune", u"Tune"},
        {u"Tune.wav", u"Tune.wav"},
        {u"Tune. . ", u"Tune"},
        {u" Tune", u" Tune"},
        {liba::from_utf8(longest), liba::from_utf8(longest)},
        {liba::from_utf8(longest + "."), liba::from_utf8(longest)},
        {liba::from_utf8(std::string(253, 'n') + "\xc3\xa9"), liba::from_utf8(std::string(253, 'n') + "\xc3\xa9")},
        // Nothing that names no entry or another folder's.
        {liba::from_utf8(std::string(256, 'n')), u""},
        {liba::from_utf8(std::string(254, 'n') + "\xc3\xa9"), u""},
        {u"", u""},
        {u".", u""},
        {u"..", u""},
        {u" . ", u""},
        {u"../x", u""},
        {u"a/b", u""},
        {u"a\\b", u""},
        {u"a\tb", u""},
        {u"a\x7f", u""},
    };
    for (const auto& [text, name] : cases)
        EXPECT_EQ(make_typed_name(text), name) << liba::to_utf8(text);
}

TEST(AppHelpers, UniqueNamesTakeTheFirstFreeNumberForTheExtension) {
    // With Rec1, Rec2 and Rec4 as wav files, the first free wav number is 3; mp3 has only Rec1, so
    // 2.
    const fs::path dir = test::make_temp_subdir("unique");
    for (const char* name : {"Rec1.wav", "Rec2.wav", "Rec1.mp3", "Rec4.wav"})
        test::write_file(dir / name, "x");
    EXPECT_EQ(make_unique_file_name(u16(dir), u"Rec", u"wav"), u"Rec3");
    EXPECT_EQ(make_unique_file_name(u16(dir), u"Rec", u"mp3"), u"Rec2");
    EXPECT_EQ(make_unique_file_path(u16(dir), u"Rec", u"wav"), u16(dir / "Rec3.wav"));
    // Bookmarks or kept chunks left by a file that is gone keep its name taken.
    test::write_file(dir / "Rec3.wav.bm", "x");
    test::write_file(dir / "Rec5.wav.chunks", "x");
    EXPECT_EQ(make_unique_file_name(u16(dir), u"Rec", u"wav"), u"Rec6");

    // Without an extension the bare name must be free (new folders).
    fs::create_directory(dir / "NewFolder1");
    EXPECT_EQ(make_unique_file_name(u16(dir), u"NewFolder", u""), u"NewFolder2");
    EXPECT_EQ(make_unique_file_path(u16(dir), u"NewFolder", u""), u16(dir / "NewFolder2"));
}

TEST(AppHelpers, UniqueNameIsEmptyWhenEveryNumberIsTaken) {
    const fs::path dir = test::make_temp_subdir("unique_full");
    // Numbers 1 to 9999 are all taken, so no name is returned; mp3 still starts at 1.
    for (int n = 1; n <= 9999; ++n)
        test::write_file(dir / ("Rec" + std::to_string(n) + ".wav"), "");
    EXPECT_EQ(make_unique_file_name(u16(dir), u"Rec", u"wav"), u"");
    EXPECT_EQ(make_unique_file_path(u16(dir), u"Rec", u"wav"), u"");
    EXPECT_EQ(make_unique_file_name(u16(dir), u"Rec", u"mp3"), u"Rec1");
}

TEST(AppHelpers, SoundFileTypes) {
    const std::vector<FileType> types = make_sound_file_types();
    std::vector<std::u16string> labels;
    for (const FileType& type : types)
        labels.push_back(type.name);
    // The first entry combines all four extensions; one entry per extension follows, in the same
    // order.
    EXPECT_EQ(labels, (std::vector<std::u16string>{u"Sound Files(*.mp3,*.wav,*.ogg,*.wma)",
                                                   u"Mp3 files (*.mp3)", u"Wav files (*.wav)",
                                                   u"Ogg files (*.ogg)", u"Wma files (*.wma)"}));
    EXPECT_EQ(types[0].extensions, (std::vector<std::u16string>{u"mp3", u"wav", u"ogg", u"wma"}));
    EXPECT_EQ(types[4].extensions, std::vector<std::u16string>{u"wma"});
}

}  // namespace

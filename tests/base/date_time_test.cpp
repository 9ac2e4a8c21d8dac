/*
 * Exercises os::DateTime: its default value, appending text formatting, parsing of six numbers,
 * comparison by the internal count, now() with a replaceable clock, and dates that cannot be
 * converted. The helpers below let each test check the text and the parse end pointer directly.
 * The clock test must hand null back before its final now() call.
 */
#include "base/date_time.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The leading marker is stripped afterwards, so the result holds only what format appended; a
// false return fails the test.
std::string format(const os::DateTime& value) {
    std::string text = "[";
    EXPECT_TRUE(value.format(text));
    return text.substr(1);
}

// The result is where parsing stopped, or null when it failed.
const char16_t* parse(os::DateTime& value, std::u16string_view text) {
    return value.parse(text.data(), text.data() + text.size());
}

TEST(DateTime, DefaultIsTheFirstDayOf1601) {
    os::DateTime value;
    EXPECT_EQ(format(value), "1601 01 01 00 00 00");
    EXPECT_EQ(value.get_file_time().count(), 0u);
    std::string text = "at ";
    value.format(text);
    EXPECT_EQ(text, "at 1601 01 01 00 00 00");  // appends
}

TEST(DateTime, ParsesSixNumbersWithAnySeparator) {
    struct Case {
        std::u16string text;
        size_t end;  // where parsing stops
        std::string formatted;
    };
    // The end offsets count from the start of the text: the third case has two leading blanks plus
    // 19 characters, and the consumed blank gives 22.
    const Case cases[] = {
        {u"2004 7 5 9 3 0", 14, "2004 07 05 09 03 00"},
        {u"2004-07-05 09:03:00", 19, "2004 07 05 09 03 00"},
        {u"  2004 07 05 09 03 00 rest", 22, "2004 07 05 09 03 00"},  // the blank after the sixth is consumed
        {u"1999 12 31 23 59 59", 19, "1999 12 31 23 59 59"},
    };
    for (const auto& c : cases) {
        os::DateTime value;
        const char16_t* end = parse(value, c.text);
        ASSERT_NE(end, nullptr) << format(value);
        EXPECT_EQ(static_cast<size_t>(end - c.text.data()), c.end) << c.formatted;
        EXPECT_EQ(format(value), c.formatted);
    }
}

TEST(DateTime, ParseOfFewerThanSixNumbersChangesNothing) {
    for (std::u16string_view text : {u"", u"2004 7 5 9 3", u"2004 7 5 9 3 x", u"2004 7 5 9 3 -"}) {
        // The third field does not appear in the formatted text.
        os::DateTime value(platform::SystemTime{2010, 3, 0, 4, 5, 6, 7, 0});
        const os::DateTime before = value;
        EXPECT_EQ(parse(value, text), nullptr);
        EXPECT_EQ(format(value), "2010 03 04 05 06 07");
        EXPECT_TRUE(value == before);
    }
}

TEST(DateTime, ComparesByTheCountMillisecondsIncluded) {
    const platform::SystemTime record{2004, 7, 3, 5, 9, 3, 0, 500};
    const os::DateTime a(record), b(record);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.get_system_time().milliseconds, 0);  // the constructor takes no milliseconds

    // set_time replaces the hour but keeps the 250 ms, so with_ms counts later than plain even
    // though both format alike to the second.
    os::DateTime with_ms;
    with_ms.set_system_time({2004, 7, 0, 5, 8, 0, 0, 250});
    with_ms.set_time(10, 0, 0);
    const os::DateTime plain(platform::SystemTime{2004, 7, 0, 5, 10, 0, 0, 0});
    EXPECT_TRUE(with_ms > plain);
    EXPECT_TRUE(plain < with_ms);
    EXPECT_FALSE(with_ms == plain);
    EXPECT_EQ(format(with_ms), format(plain));

    EXPECT_TRUE(os::DateTime::now() > plain);
}

// Tests set the date the program sees; null gives the real clock back.
TEST(DateTime, NowReadsTheSettableClock) {
    platform::set_local_time_source([] { return platform::SystemTime{9999, 12, 5, 31, 23, 59, 58, 999}; });
    const os::DateTime set = os::DateTime::now();
    // The source is process-wide, so it is reset before any expectation can stop the test.
    platform::set_local_time_source(nullptr);
    EXPECT_EQ(format(set), "9999 12 31 23 59 58");
    EXPECT_EQ(set.get_system_time().milliseconds, 999);
    EXPECT_TRUE(os::DateTime::now() < set);
}

TEST(DateTime, AnInvalidDateKeepsThePreviousCount) {
    os::DateTime value(platform::SystemTime{2004, 2, 0, 28, 0, 0, 0, 0});
    const uint64_t count = value.get_file_time().count();
    // Month 13 is accepted and stored in the fields, yet no count can be derived, so the old one
    // stays.
    EXPECT_TRUE(value.set_date(2004, 13, 1));
    EXPECT_EQ(value.get_month(), 13);
    EXPECT_EQ(value.get_file_time().count(), count);
    EXPECT_EQ(format(value), "2004 13 01 00 00 00");

    value.set_date(2004, 2, 29);  // valid again: the count follows
    // 2004 is a leap year, so this is one day later: 86,400 seconds at 10,000,000 counts per
    // second.
    EXPECT_EQ(value.get_file_time().count(), count + 86'400ull * 10'000'000);
}

}  // namespace

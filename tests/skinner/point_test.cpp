#include "skinner/point.h"

#include <gtest/gtest.h>

namespace {

using skinner::Point;

TEST(Point, ReadsFormatsAndScales) {
    struct Case {
        std::u16string text;
        bool ok;
        Point expected;
        size_t rest;  // code units left after the point
    };
    const Case cases[] = {
        {u"3 4", true, {3, 4}, 0},
        {u"  -7 12 tail", true, {-7, 12}, 4},  // the blank after a number is consumed with it
        {u"5", false, {9, 9}, 0},              // one number: nothing stored
        {u"", false, {9, 9}, 0},
    };
    for (const auto& c : cases) {
        Point p{9, 9};
        const char16_t* first = c.text.data();
        const char16_t* end = skinner::read_point(p, first, first + c.text.size());
        EXPECT_EQ(end != nullptr, c.ok);
        EXPECT_EQ(p, c.expected);
        if (end) {
            EXPECT_EQ(size_t(first + c.text.size() - end), c.rest);
        }
    }

    std::string text = "at ";
    EXPECT_TRUE(skinner::format_point({-3, 40}, text));
    EXPECT_EQ(text, "at -3 40");

    // Truncation toward zero, negative values included.
    EXPECT_EQ(skinner::scaled_point({7, -7}, 1.5), (Point{10, -10}));
    EXPECT_EQ((Point{7, -7} / 2.0), (Point{3, -3}));
    Point q{10, 10};
    q /= 3.0;
    EXPECT_EQ(q, (Point{3, 3}));
    // Products beyond 32 bits are held at the ends of the range.
    EXPECT_EQ(skinner::scaled_point({2000000000, -2000000000}, 2.0), (Point{INT32_MAX, INT32_MIN}));

    EXPECT_EQ(skinner::max_point({1, 5}, {3, 2}), (Point{3, 5}));
    EXPECT_EQ(skinner::min_point({1, 5}, {3, 2}), (Point{1, 2}));
}

}  // namespace

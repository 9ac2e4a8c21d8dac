// The framework's pair of integers, for positions and sizes.
#pragma once

#include <cstdint>
#include <string>

namespace skinner {

struct Point {
    int32_t x = 0;
    int32_t y = 0;

    // Both coordinates times 1/d, each truncated toward zero.
    Point operator/(double d) const;
    Point& operator/=(double d);
    // Sums and differences wrap at 32 bits like the skin's numbers do.
    Point operator+(const Point& o) const { return {wrap(int64_t(x) + o.x), wrap(int64_t(y) + o.y)}; }
    Point operator-(const Point& o) const { return {wrap(int64_t(x) - o.x), wrap(int64_t(y) - o.y)}; }
    friend bool operator==(const Point&, const Point&) = default;

  private:
    static int32_t wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
};

// Component-wise maximum / minimum; on a tie the first operand's component is kept.
Point max_point(const Point& a, const Point& b);
Point min_point(const Point& a, const Point& b);

// Reads two integers (liba::read_int) from [first, last); stores them in `out` only
// when both were read. Returns the position after the second, or null.
const char16_t* read_point(Point& out, const char16_t* first, const char16_t* last);

// Appends x, one blank and y in decimal; true.
bool format_point(const Point& p, std::string& out);

// Both coordinates times d, each truncated toward zero (in place / on a copy).
void scale_point(Point& p, double d);
Point scaled_point(const Point& p, double d);

}  // namespace skinner

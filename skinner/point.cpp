/*
 * Point helpers: scaling by a factor through truncate_to_int, division as scaling by the
 * reciprocal, component-wise maximum and minimum, and reading and writing a point as two integers
 * "x y".
 */
#include "skinner/point.h"

#include "base/int_range.h"
#include "base/text.h"

namespace skinner {

Point Point::operator/(double d) const {
    Point p = *this;
    p /= d;
    return p;
}

Point& Point::operator/=(double d) {
    // (7, 5) / 2 scales by 0.5, giving 3.5 and 2.5 before truncate_to_int.
    scale_point(*this, 1.0 / d);
    return *this;
}

Point max_point(const Point& a, const Point& b) {
    return {a.x >= b.x ? a.x : b.x, a.y >= b.y ? a.y : b.y};
}

Point min_point(const Point& a, const Point& b) {
    return {a.x <= b.x ? a.x : b.x, a.y <= b.y ? a.y : b.y};
}

const char16_t* read_point(Point& out, const char16_t* first, const char16_t* last) {
    int x = 0, y = 0;
    const char16_t* p = liba::read_int(x, first, last);
    if (!p) return nullptr;
    p = liba::read_int(y, p, last);
    if (!p) return nullptr;
    // out changes only after both numbers are read; a failure leaves it as it was and returns
    // null.
    out = {x, y};
    return p;
}

bool format_point(const Point& p, std::string& out) {
    out += std::to_string(p.x);
    out += ' ';
    out += std::to_string(p.y);
    return true;
}

void scale_point(Point& p, double d) {
    p.x = liba::truncate_to_int(p.x * d);
    p.y = liba::truncate_to_int(p.y * d);
}

Point scaled_point(const Point& p, double d) {
    Point q = p;
    scale_point(q, d);
    return q;
}

}  // namespace skinner

#include "skinner/point.h"

#include <cmath>
#include <limits>

#include "base/text.h"

namespace skinner {

namespace {

// Truncates toward zero; a product beyond 32 bits (or not a number) is held at the
// nearest end of the range rather than left undefined.
int32_t truncate(double v) {
    if (std::isnan(v)) return 0;
    if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (v <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

}  // namespace

Point Point::operator/(double d) const {
    Point p = *this;
    p /= d;
    return p;
}

Point& Point::operator/=(double d) {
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
    p.x = truncate(p.x * d);
    p.y = truncate(p.y * d);
}

Point scaled_point(const Point& p, double d) {
    Point q = p;
    scale_point(q, d);
    return q;
}

}  // namespace skinner

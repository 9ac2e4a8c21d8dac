// Numbers brought into the int range without undefined behaviour: a 64-bit sum of
// file or skin numbers, or a double from a parameter, held at the nearest end of the
// range. Any thread.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace liba {

// A 64-bit value saturated into the int range: positions, lengths and coordinates
// that the interfaces count in ints.
constexpr int saturate_to_int(int64_t v) {
    if (v >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return int(v);
}

// A double truncated toward zero into an int, saturating at the int range and taking
// NaN as 0, so a wild value never makes the conversion undefined.
inline int truncate_to_int(double v) {
    if (std::isnan(v)) return 0;
    if (v >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return int(v);
}

}  // namespace liba

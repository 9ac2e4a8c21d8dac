/*
 * Lower-cases each UTF-16 code unit on its own, with no locale: ASCII by adding 32 to A-Z, the
 * rest by a binary search of detail::kLowerRuns for the last run starting at or below c, which
 * maps every stride-th unit from first to last by adding delta.
 */
#include "platform/lower_case.h"

#include <algorithm>
#include <iterator>

#include "platform/lower_table.h"

namespace platform {

char16_t to_lower(char16_t c) {
    if (c < 0x80) return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    const auto& runs = detail::kLowerRuns;
    auto it = std::upper_bound(std::begin(runs), std::end(runs), c,
                               [](char16_t v, const detail::LowerRun& r) { return v < r.first; });
    if (it == std::begin(runs)) return c;
    const auto& run = *(it - 1);
    if (c > run.last || (c - run.first) % run.stride != 0) return c;
    return static_cast<char16_t>(c + run.delta);
}

std::u16string to_lower(std::u16string_view text) {
    std::u16string out(text);
    for (auto& c : out)
        c = to_lower(c);
    return out;
}

}  // namespace platform

/*
 * Implements the shared XML helpers: size-checked loading, rounding of seconds into whole units
 * held in range, and one element per value, where reads leave the caller's value untouched on
 * failure.
 */
#include "app/playlist_xml.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "app/playlist.h"
#include "base/text.h"

namespace playlist {

namespace {

// x rounded to the nearest integer and held in [lo, hi]; NaN gives 0.
template <class Int>
Int round_into(double x) {
    if (std::isnan(x)) return 0;
    constexpr Int lo = std::numeric_limits<Int>::min();
    constexpr Int hi = std::numeric_limits<Int>::max();
    // std::round takes halves away from zero: 2.5 gives 3, -2.5 gives -3.
    const double r = std::round(x);
    // 2^63 is exact as a double; the largest int64 is not, so compare with >=.
    if (r >= -double(lo)) return hi;
    // Like the high side: -3e9 ms, from -3e6 s, gives INT_MIN, just as 3e9 ms gave INT_MAX above.
    if (r <= double(lo)) return lo;
    return static_cast<Int>(r);
}

}  // namespace

XmlNode load_playlist_document(std::u16string_view path) {
    // The size is checked before parsing, so an oversized file is never read into memory.
    if (!is_within_playlist_limit(path)) return {};
    return XmlNode::load_file(path);
}

int to_milliseconds(double seconds) {
    return round_into<int>(seconds * 1000.0);
}

int64_t to_hundred_nanoseconds(double seconds) {
    return round_into<int64_t>(seconds * 10000000.0);
}

bool read_element_text(const XmlNode& parent, std::u16string_view name, std::u16string& out) {
    return parent.get_child(name).get_text(out);
}

bool read_element_number(const XmlNode& parent, std::u16string_view name, double& out) {
    std::u16string text;
    if (!read_element_text(parent, name, text)) return false;
    double value = 0.0;
    // The number goes to a local first, so out keeps the caller's default when the text holds
    // none.
    if (!liba::read_double(value, text.data(), text.data() + text.size())) return false;
    out = value;
    return true;
}

void read_element_tag(const XmlNode& parent, std::u16string_view name, TrackTags& tags,
                      std::u16string_view tag) {
    std::u16string text;
    // A present element replaces an existing tag; an absent one leaves tags unchanged.
    if (read_element_text(parent, name, text)) tags[std::u16string(tag)] = std::move(text);
}

bool append_text_element(const XmlNode& parent, std::u16string_view name, std::u16string_view text) {
    const XmlNode element = parent.append_child(name);
    return element.is_valid() && (text.empty() || element.set_text(text));
}

bool append_int_element(const XmlNode& parent, std::u16string_view name, int64_t value) {
    // 24 chars hold any int64, the longest being 20 with its sign; to_chars writes no terminator,
    // so end bounds the copy.
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return append_text_element(parent, name, std::u16string(static_cast<const char*>(digits), end));
}

bool append_tag_element(const XmlNode& parent, std::u16string_view name, const TrackTags& tags,
                        std::u16string_view tag) {
    const auto it = tags.find(tag);
    // A missing tag still gets an empty element, so every listed element is written.
    return append_text_element(parent, name, it != tags.end() ? std::u16string_view(it->second) : u"");
}

void read_tag_elements(const XmlNode& parent, std::span<const TagElement> elements, TrackTags& tags) {
    for (const TagElement& e : elements)
        read_element_tag(parent, e.element, tags, e.tag);
}

bool append_tag_elements(const XmlNode& parent, std::span<const TagElement> elements, const TrackTags& tags) {
    bool ok = true;
    for (const TagElement& e : elements)
        ok = append_tag_element(parent, e.element, tags, e.tag) && ok;
    return ok;
}

}  // namespace playlist

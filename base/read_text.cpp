/*
 * Reads a text resource whole: a body of even size that opens with FF FE is decoded as
 * little-endian 16-bit units, and anything else is handed on as bytes for the 8-bit conversion.
 */
#include "base/read_text.h"

#include <algorithm>
#include <climits>

#include "base/byte_order.h"
#include "base/text.h"

namespace liba {

namespace {

// Reads exactly n bytes into out (resized), or returns false.
bool read_exactly(ResourceReader& reader, std::string& out, int64_t n) {
    out.resize(static_cast<size_t>(n));
    int64_t done = 0;
    while (done < n) {
        // Chunks are capped at INT_MAX because read takes an int count.
        int chunk = static_cast<int>(std::min<int64_t>(n - done, INT_MAX));
        int got = reader.read(out.data() + done, chunk);
        if (got <= 0) return false;
        done += got;
    }
    return true;
}

}  // namespace

bool read_text_bytes(ResourceReader& reader, std::string& narrow, std::u16string& wide, int64_t limit) {
    // A position past the end makes size minus position negative; the max clamps that to 0.
    int64_t n = std::max<int64_t>(0, std::min(limit, reader.get_size() - reader.tell()));
    std::string bytes;
    // Odd or tiny bodies cannot be UTF-16 with a mark, so they go straight to narrow.
    if (n % 2 != 0 || n < 2) {
        if (read_exactly(reader, bytes, n)) narrow += bytes;
        return false;
    }
    std::string mark;
    if (!read_exactly(reader, mark, 2)) return false;
    if (mark == "\xFF\xFE") {
        if (read_exactly(reader, bytes, n - 2)) {
            wide.resize(bytes.size() / 2);
            const auto* units = reinterpret_cast<const uint8_t*>(bytes.data());
            for (size_t i = 0; i < wide.size(); ++i)
                wide[i] = static_cast<char16_t>(load_le16(units + 2 * i));
        }
        return true;
    }
    // The two mark bytes were already consumed, so they are put back in front of the rest.
    if (read_exactly(reader, bytes, n - 2)) narrow += mark + bytes;
    return false;
}

std::u16string read_text(ResourceReader& reader, int64_t limit) {
    std::string narrow;
    std::u16string wide;
    if (read_text_bytes(reader, narrow, wide, limit)) return wide;
    // A UTF-8 mark is an encoding sign, not text: left in, it would glue itself
    // to the first key of a language file.
    std::string_view bytes = narrow;
    bool utf8_mark = bytes.starts_with("\xEF\xBB\xBF");
    string_to_wstring(narrow, wide);
    // The first unit is removed only when the mark actually decoded to U+FEFF.
    if (utf8_mark && !wide.empty() && wide[0] == 0xFEFF) wide.erase(0, 1);
    return wide;
}

void read_text(std::u16string& out, ResourceReader& reader, int64_t limit) {
    out = read_text(reader, limit);
}

}  // namespace liba

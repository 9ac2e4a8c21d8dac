// A skin font spec and a text from the bytes, measured and drawn with every alignment
// and both ellipsis forms into a small bitmap at a place and size from the bytes:
// nothing may write outside the bitmap or trap on overflow.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/text.h"
#include "skinner/canvas.h"
#include "skinner/font.h"

namespace {

int32_t take_int(const uint8_t*& data, size_t& size) {
    int32_t v = 0;
    size_t n = size < 4 ? size : 4;
    if (n > 0) std::memcpy(&v, data, n);
    data += n;
    size -= n;
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int32_t x = take_int(data, size), y = take_int(data, size);
    const int32_t w = take_int(data, size), h = take_int(data, size);
    // The spec is ANSI text up to the first NUL; the text is UTF-16LE after it.
    const uint8_t* nul = size > 0 ? static_cast<const uint8_t*>(std::memchr(data, 0, size)) : nullptr;
    size_t spec_size = nul ? size_t(nul - data) : size;
    std::u16string spec;
    if (!liba::ansi_to_wide(reinterpret_cast<const char*>(data), int(spec_size), spec)) return 0;
    std::u16string text;
    for (size_t i = spec_size + 1; i + 1 < size; i += 2)
        text.push_back(char16_t(data[i] | data[i + 1] << 8));

    platform::BitmapPtr bitmap = platform::create_compatible_bitmap(nullptr, 48, 24);
    platform::DcPtr dc = platform::create_compatible_dc(nullptr);
    platform::select_bitmap(dc.get(), bitmap.get());
    skinner::Canvas canvas(
        std::make_unique<skinner::CanvasImpl>(dc.get(), skinner::Point{0, 0}, skinner::Point{48, 24}));
    skinner::Font font(1.0 + (w & 3) / 2.0);
    font.set_spec(spec);
    font.measure_text(text);
    const skinner::Colour ink{200, 100, 50, 255};
    for (int a = 0; a < 3; ++a) {
        auto hal = skinner::HAlignment(a);
        auto val = skinner::VAlignment(((a ^ h) & 1) ? a : 2 - a);  // parity of a + h, without the sum
        font.draw_text(canvas, ink, text, {x, y}, {w, h}, hal, val);
        font.draw_text_end_ellipsis(canvas, ink, text, {x % 64, y % 32}, {w % 64, h % 32}, hal, val);
        font.draw_text_front_ellipsis(canvas, ink, text, {x % 64, y % 32}, {w % 64, h % 32}, hal, val);
    }
    return 0;
}

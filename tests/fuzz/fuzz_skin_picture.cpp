// Any bytes as the pictures of a skin archive: a BMP entry with an optional "_1.bmp"
// mask or "_8.bmp" alpha map beside it, loaded at a skin scale, drawn through a
// nine-slice geometry into a small canvas and hit-tested. Nothing may read or write
// outside a bitmap, overflow or hang.
//
// Bytes: [0] options (scale, companion, stretch or tile), [1..8] the geometry's four
// points, [9..12] where to draw, [13..14] the picture entry's length; then the
// picture entry and the companion entry.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/utf.h"
#include "tests/fuzz/fuzz_files.h"
#include "skinner/canvas.h"
#include "skinner/picture.h"
#include "tools/skinc/picture_files.h"

namespace {

constexpr size_t kHead = 15;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHead) return 0;
    const double scales[] = {1.0, 2.0, 1.5, 3.0};
    const double scale = scales[data[0] & 3];
    const char* const companions[] = {"", "p_1.bmp", "p_8.bmp"};
    const char* companion = companions[(data[0] >> 2) % 3];
    const char* mode = data[0] & 0x10 ? "tile" : "stretch";
    std::string text;
    for (int i = 1; i <= 8; ++i)
        text += std::to_string(int8_t(data[i])) + " ";
    text += std::string(mode) + " p";
    const skinner::Point position{int8_t(data[9]), int8_t(data[10])};
    const skinner::Point extent{data[11], data[12]};
    const size_t picture_size = std::min<size_t>(size_t(data[13]) | size_t(data[14]) << 8, size - kHead);
    const uint8_t* picture = data + kHead;
    const uint8_t* rest = picture + picture_size;

    std::vector<skinc::FileEntry> entries{{"p.bmp", {picture, picture + picture_size}}};
    if (*companion) entries.push_back({companion, {rest, data + size}});
    const std::vector<uint8_t> zip = skinc::write_stored_zip(entries);
    const std::filesystem::path archive = fuzz::temp_folder() / "fuzz.skin";
    fuzz::write_file(archive, zip.data(), zip.size());

    platform::BitmapPtr bitmap = platform::create_compatible_bitmap(nullptr, 64, 48);
    platform::DcPtr dc = platform::create_compatible_dc(nullptr);
    platform::select_bitmap(dc.get(), bitmap.get());
    skinner::Canvas canvas(
        std::make_unique<skinner::CanvasImpl>(dc.get(), skinner::Point{0, 0}, skinner::Point{64, 48}));
    {
        skinner::Picture p;
        const std::u16string wide = liba::from_utf8(text);
        p.parse(wide.data(), wide.data() + wide.size(), liba::from_utf8(archive.string()), scale);
        (void)p.get_border_size();
        p.draw(canvas, position, extent);
        for (int32_t y = -1; y <= extent.y; y += 3)
            for (int32_t x = -1; x <= extent.x; x += 5) {
                const skinner::Point at = position + skinner::Point{x, y};
                (void)p.is_transparent_at(at, position, extent);
                (void)p.map_to_source(at, position, position + extent);
            }
    }
    return 0;
}

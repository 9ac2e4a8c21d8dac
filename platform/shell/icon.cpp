// Icons: the generic button icon drawn for its size into a colour image and a mask,
// and drawn on a context the way icons are (mask ANDed, colour ORed).
#include "platform/icon.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace platform {

namespace {

struct IconImage {
    int32_t size = 0;
    BitmapPtr colour;  // black around the shape
    BitmapPtr mask;    // black on the shape, white around it
};

struct IconTable {
    std::mutex mutex;
    uint32_t next_id = 1;
    std::map<uint32_t, std::shared_ptr<IconImage>> icons;
};

IconTable& table() {
    static auto* t = new IconTable;
    return *t;
}

// Whether the pixel centre (x, y) lies inside the square [lo, hi] with rounded corners.
bool in_rounded_square(double x, double y, double lo, double hi, double radius) {
    double cx = std::clamp(x, lo + radius, hi - radius);
    double cy = std::clamp(y, lo + radius, hi - radius);
    if (x < lo || x > hi || y < lo || y > hi) return false;
    return std::hypot(x - cx, y - cy) <= radius;
}

// The generic button: a light rounded outline with an accent push disc in its middle,
// drawn for `size` (a multiple of 16) rather than scaled.
std::shared_ptr<IconImage> make_button_icon(int32_t size) {
    auto image = std::make_shared<IconImage>();
    image->size = size;
    image->colour = create_compatible_bitmap(nullptr, size, size);
    image->mask = create_compatible_bitmap(nullptr, size, size);
    DcPtr colour_dc = create_compatible_dc(nullptr);
    DcPtr mask_dc = create_compatible_dc(nullptr);
    select_bitmap(colour_dc.get(), image->colour.get());
    select_bitmap(mask_dc.get(), image->mask.get());
    fill_rect(mask_dc.get(), Rect{0, 0, size, size}, Brush{rgb(255, 255, 255)});
    const double u = size / 16.0;
    const double lo = u, hi = size - u, radius = 3 * u, disc = 3.5 * u, middle = size / 2.0;
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) {
            double px = x + 0.5, py = y + 0.5;
            Colour c;
            if (std::hypot(px - middle, py - middle) <= disc)
                c = rgb(0x3F, 0xA7, 0xF5);
            else if (in_rounded_square(px, py, lo, hi, radius) &&
                     !in_rounded_square(px, py, lo + u, hi - u, radius - u))
                c = rgb(0xE6, 0xE8, 0xEB);
            else
                continue;
            Rect pixel{x, y, x + 1, y + 1};
            fill_rect(colour_dc.get(), pixel, Brush{c});
            fill_rect(mask_dc.get(), pixel, Brush{rgb(0, 0, 0)});
        }
    return image;  // the contexts go first and give the bitmaps up
}

std::shared_ptr<IconImage> find_icon(Hicon icon) {
    std::lock_guard lock(table().mutex);
    auto it = table().icons.find(icon.id);
    return it == table().icons.end() ? nullptr : it->second;
}

}  // namespace

uintptr_t sh_get_file_info(std::u16string_view, uint32_t attributes, ShFileInfo* info, uint32_t flags) {
    if (!info) return 0;
    *info = ShFileInfo{};
    info->attributes = attributes;
    info->i_icon = kGenericButtonIconIndex;
    if (flags & SHGFI_ICON) {
        int32_t size = (flags & SHGFI_SMALLICON) ? 16 : 32;
        if (get_screen_config().dpi >= 192) size *= 2;
        auto image = make_button_icon(size);
        std::lock_guard lock(table().mutex);
        info->h_icon = Hicon{table().next_id++};
        table().icons[info->h_icon.id] = std::move(image);
    }
    // The system image list has no object of its own here: any non-zero value names it.
    return (flags & SHGFI_SYSICONINDEX) ? 0x1A5E : 1;
}

bool draw_icon(Dc* dc, int32_t x, int32_t y, Hicon icon) {
    auto image = find_icon(icon);
    if (!image || !dc) return false;
    // A bitmap can be selected in one context at a time, and two threads may draw
    // the same icon: the drawing is serialised, the context gone before the lock.
    static std::mutex drawing;
    std::lock_guard lock(drawing);
    DcPtr src = create_compatible_dc(nullptr);
    int32_t s = image->size;
    if (!select_bitmap(src.get(), image->mask.get())) return false;
    bool ok = bit_blt(dc, x, y, s, s, src.get(), 0, 0, RasterOp::SrcAnd);
    select_bitmap(src.get(), image->colour.get());
    ok = bit_blt(dc, x, y, s, s, src.get(), 0, 0, RasterOp::SrcPaint) && ok;
    return ok;
}

int32_t get_icon_size(Hicon icon) {
    auto image = find_icon(icon);
    return image ? image->size : 0;
}

bool destroy_icon(Hicon icon) {
    std::lock_guard lock(table().mutex);
    return table().icons.erase(icon.id) > 0;
}

int32_t live_icon_count() {
    std::lock_guard lock(table().mutex);
    return static_cast<int32_t>(table().icons.size());
}

}  // namespace platform

// Device contexts: what they draw on, their clip rectangle and their drawing state;
// and the screen's configuration behind the device capabilities.
#include <mutex>
#include <utility>

#include "platform/gdi/surface.h"

namespace platform {

namespace {

// The three screen values are guarded by this mutex, since set_screen_config and
// set_screen_surface may be called from any thread.
std::mutex screen_mutex;
ScreenConfig screen_config;
Bitmap* screen_surface = nullptr;

}  // namespace

void set_screen_config(const ScreenConfig& config) {
    std::lock_guard lock(screen_mutex);
    screen_config = config;
}

ScreenConfig get_screen_config() {
    std::lock_guard lock(screen_mutex);
    return screen_config;
}

Bitmap* set_screen_surface(Bitmap* surface) {
    std::lock_guard lock(screen_mutex);
    return std::exchange(screen_surface, surface);
}

// Clears the mark on a selected bitmap that is not the stock one, so that its destructor does not
// reach this context. The stock bitmap's mark is cleared too, so that destroying it does not
// select it back into this context.
Dc::~Dc() {
    if (selected && selected != stock.get()) selected->selected_in = nullptr;
    if (stock) stock->selected_in = nullptr;
}

// A screen context reads the framebuffer under the lock on each call, so the surface may change
// between two calls.
Bitmap* Dc::surface() const {
    switch (kind) {
        case Kind::Memory:
            return selected;
        case Kind::Surface:
            return target;
        case Kind::Screen: {
            std::lock_guard lock(screen_mutex);
            return screen_surface;
        }
    }
    return nullptr;
}

// In surface coordinates: `limit` and `clip` are stored with the origin already added. There is
// nothing to draw when no surface exists.
Rect Dc::drawable() const {
    Bitmap* s = surface();
    if (!s) return {};
    Rect r{0, 0, s->width(), s->height()};
    if (limit) r = intersect(r, *limit);
    if (clip) r = intersect(r, *clip);
    return r;
}

void DcDeleter::operator()(Dc* dc) const {
    delete dc;
}

DcPtr get_dc() {
    return DcPtr(new Dc(Dc::Kind::Screen));
}

// The 1 × 1 stock bitmap gives a new context something to draw on, and select_bitmap returns it
// when another bitmap is selected.
DcPtr create_compatible_dc(Dc*) {
    DcPtr dc(new Dc(Dc::Kind::Memory));
    dc->stock = create_compatible_bitmap(nullptr, 1, 1);
    dc->selected = dc->stock.get();
    dc->selected->selected_in = dc.get();
    return dc;
}

DcPtr create_surface_dc(Bitmap* target, Point origin, Rect limit) {
    if (!target) return nullptr;
    DcPtr dc(new Dc(Dc::Kind::Surface));
    dc->target = target;
    dc->origin = origin;
    dc->limit = limit;
    return dc;
}

// A bitmap already selected here may be selected again, in which case it is returned as the
// previous one.
Bitmap* select_bitmap(Dc* dc, Bitmap* bitmap) {
    if (!dc || !bitmap || dc->kind != Dc::Kind::Memory) return nullptr;
    if (bitmap->selected_in && bitmap->selected_in != dc) return nullptr;
    Bitmap* previous = dc->selected;
    if (previous) previous->selected_in = nullptr;
    dc->selected = bitmap;
    bitmap->selected_in = dc;
    return previous;
}

Bitmap* get_current_bitmap(Dc* dc) {
    return dc ? dc->surface() : nullptr;
}

// The context is ignored: every capability comes from the screen configuration, and planes are 1.
int32_t get_device_caps(Dc*, DeviceCap cap) {
    ScreenConfig c = get_screen_config();
    switch (cap) {
        case DeviceCap::HorzRes:
            return c.width;
        case DeviceCap::VertRes:
            return c.height;
        case DeviceCap::BitsPixel:
            return c.bits_per_pixel;
        case DeviceCap::Planes:
            return 1;
        case DeviceCap::LogPixelsX:
        case DeviceCap::LogPixelsY:
            return c.dpi;
    }
    return 0;
}

bool select_clip_rgn(Dc* dc, const Rect* rect) {
    if (!dc) return false;
    if (!rect) {
        dc->clip.reset();
        return true;
    }
    // Stored in surface coordinates: with origin (10, 20), the rectangle (0, 0, 5, 5) becomes (10,
    // 20, 15, 25). An empty rectangle becomes {}, which leaves nothing drawable.
    Rect r{rect->left + dc->origin.x, rect->top + dc->origin.y, rect->right + dc->origin.x,
           rect->bottom + dc->origin.y};
    dc->clip = r.is_empty() ? Rect{} : r;
    return true;
}

bool intersect_clip_rect(Dc* dc, const Rect& rect) {
    if (!dc) return false;
    Rect r{rect.left + dc->origin.x, rect.top + dc->origin.y, rect.right + dc->origin.x,
           rect.bottom + dc->origin.y};
    if (r.is_empty()) r = {};
    // With no clip yet, the given rectangle becomes the clip.
    dc->clip = dc->clip ? intersect(*dc->clip, r) : r;
    return true;
}

bool get_clip_box(Dc* dc, Rect* box) {
    if (!dc || !box) return false;
    // Converted back to context coordinates; an empty box stays {} and is not shifted.
    Rect r = dc->drawable();
    if (!r.is_empty())
        r = {r.left - dc->origin.x, r.top - dc->origin.y, r.right - dc->origin.x, r.bottom - dc->origin.y};
    *box = r;
    return true;
}

Colour set_text_color(Dc* dc, Colour colour) {
    if (!dc) return invalid_colour;
    Colour previous = dc->text_colour;
    // The top byte is dropped.
    dc->text_colour = colour & 0x00FFFFFF;
    return previous;
}

Colour get_text_color(Dc* dc) {
    return dc ? dc->text_colour : invalid_colour;
}

BkMode set_bk_mode(Dc* dc, BkMode mode) {
    // A null context reads as Opaque.
    if (!dc) return BkMode::Opaque;
    BkMode previous = dc->bk_mode;
    dc->bk_mode = mode;
    return previous;
}

BkMode get_bk_mode(Dc* dc) {
    return dc ? dc->bk_mode : BkMode::Opaque;
}

Pen select_pen(Dc* dc, const Pen& pen) {
    if (!dc) return {};
    Pen previous = dc->pen;
    dc->pen = pen;
    return previous;
}

}  // namespace platform

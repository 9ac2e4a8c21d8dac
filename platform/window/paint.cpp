// Invalidation and painting on each window's own surface.
#include <algorithm>
#include <cstdio>

#include "platform/window/state.h"

namespace platform {

using namespace win;

namespace {

// The contexts handed out by begin_paint and get_dc, each keeping its surface alive
// (a window resized or destroyed meanwhile gets a new surface; the old one stays
// until the context is given back).
struct HeldDc {
    DcPtr dc;
    std::shared_ptr<Bitmap> surface;
    Hwnd window;
    Rect clip;  // in the window's client area: what drawing through it can change
};
std::vector<HeldDc>& held_dcs() {
    static auto* v = new std::vector<HeldDc>;
    return *v;
}

// A context on the window's surface (or a harmless memory context while the window
// has no area), clipped to `clip`. Called with the lock held.
// Contexts that are never given back would keep their surfaces for ever: past this
// many, new ones are refused (null), as the handheld ran out of them.
constexpr size_t kMaxHeldDcs = 1024;

Dc* make_dc_locked(Window* w, const Rect& clip) {
    if (held_dcs().size() >= kMaxHeldDcs) {
        static bool told = false;
        if (!told) std::fprintf(stderr, "window: %zu device contexts not given back; new ones refused\n", kMaxHeldDcs);
        told = true;
        return nullptr;
    }
    DcPtr dc;
    Rect client{0, 0, w->rect.width(), w->rect.height()};
    if (w->surface)
        dc = create_surface_dc(w->surface.get(), Point{}, client);
    else
        dc = create_compatible_dc(nullptr);
    select_clip_rgn(dc.get(), &clip);
    Dc* raw = dc.get();
    held_dcs().push_back(HeldDc{std::move(dc), w->surface, w->handle, clip});
    return raw;
}

bool give_back_locked(Dc* dc) {
    auto& v = held_dcs();
    auto it = std::find_if(v.begin(), v.end(), [&](const HeldDc& x) { return x.dc.get() == dc; });
    if (it == v.end()) return false;
    // The screen shows the change where the window lies; a window gone meanwhile
    // already changed the whole screen.
    if (Window* w = find_locked(it->window)) {
        Point origin = screen_origin_locked(w);
        Rect client{0, 0, w->rect.width(), w->rect.height()};
        Rect drawn = intersect(it->clip, client);
        screen_damaged_locked(
            Rect{origin.x + drawn.left, origin.y + drawn.top, origin.x + drawn.right, origin.y + drawn.bottom});
    }
    v.erase(it);
    return true;
}

}  // namespace

bool invalidate_rect(Hwnd h, const Rect* rect, bool erase) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    Window* w = find_locked(h);
    if (!w) return false;
    Rect client{0, 0, w->rect.width(), w->rect.height()};
    Rect r = rect ? intersect(*rect, client) : client;
    if (r.is_empty()) return true;
    w->update = bounding(w->update, r);
    w->erase = w->erase || erase;
    for (auto& [id, q] : s.queues)
        if (id == w->thread) wake_locked(*q);
    return true;
}

bool validate_rect(Hwnd h, const Rect* rect) {
    std::lock_guard lock(state().mutex);
    Window* w = find_locked(h);
    if (!w) return false;
    // One bounding rectangle cannot lose a part; it becomes valid when the part covers it.
    if (!rect || intersect(*rect, w->update) == w->update) w->update = {};
    return true;
}

bool get_update_rect(Hwnd h, Rect* rect) {
    std::lock_guard lock(state().mutex);
    Window* w = find_locked(h);
    if (!w) return false;
    if (rect) *rect = w->update;
    return !w->update.is_empty();
}

bool update_window(Hwnd h) {
    {
        std::lock_guard lock(state().mutex);
        Window* w = find_locked(h);
        if (!w || w->update.is_empty() || !is_visible_locked(w)) return w != nullptr;
    }
    send_message(h, WM_PAINT);
    return true;
}

Dc* begin_paint(Hwnd h, PaintStruct* ps) {
    Dc* dc;
    bool erase;
    {
        std::lock_guard lock(state().mutex);
        Window* w = find_locked(h);
        if (!w) return nullptr;
        ps->paint = w->update;
        erase = w->erase;
        w->update = {};
        w->erase = false;
        dc = make_dc_locked(w, ps->paint);
    }
    ps->hdc = dc;
    if (!dc) return nullptr;
    if (erase) send_message(h, WM_ERASEBKGND, reinterpret_cast<WParam>(dc));
    return dc;
}

bool end_paint(Hwnd, PaintStruct* ps) {
    std::lock_guard lock(state().mutex);
    bool ok = give_back_locked(ps->hdc);
    ps->hdc = nullptr;
    return ok;
}

Dc* get_dc(Hwnd h) {
    std::lock_guard lock(state().mutex);
    Window* w = find_locked(h);
    if (!w) return nullptr;
    return make_dc_locked(w, Rect{0, 0, w->rect.width(), w->rect.height()});
}

bool release_dc(Hwnd, Dc* dc) {
    std::lock_guard lock(state().mutex);
    return give_back_locked(dc);
}

Bitmap* window_surface(Hwnd h) {
    std::lock_guard lock(state().mutex);
    Window* w = find_locked(h);
    return w ? w->surface.get() : nullptr;
}

}  // namespace platform

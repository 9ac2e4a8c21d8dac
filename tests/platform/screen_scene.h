// A small scene of windows shared by the headless screen test and the SDL helper:
// a full-screen blue window, an owned red popup with a green child and a white child
// that sticks out of it (clipped), and a hidden yellow window. The taskbar strip
// covers the top 26 rows.
#pragma once

#include "platform/gdi.h"
#include "platform/window.h"

namespace scene {

inline platform::LResult paint_proc(platform::Hwnd h, uint32_t m, platform::WParam w, platform::LParam l) {
    using namespace platform;
    if (m == WM_PAINT) {
        PaintStruct ps;
        Dc* dc = begin_paint(h, &ps);
        Rect client;
        get_client_rect(h, &client);
        fill_rect(dc, client, Brush{static_cast<Colour>(get_window_long(h, GWL_USERDATA))});
        end_paint(h, &ps);
        return 0;
    }
    return default_window_proc(h, m, w, l);
}

struct Scene {
    platform::Hwnd back, popup, inner, sticking_out, hidden;
};

inline platform::Hwnd make(uint32_t style, platform::Rect r, platform::Hwnd parent, platform::Colour colour) {
    using namespace platform;
    Hwnd h = create_window(0, u"SceneWindow", u"", style & ~WS_VISIBLE, r.left, r.top, r.width(), r.height(),
                           parent);
    set_window_long(h, GWL_USERDATA, static_cast<int32_t>(colour));
    if (style & WS_VISIBLE) show_window(h, SW_SHOW);
    return h;
}

inline Scene build() {
    using namespace platform;
    register_class(WndClass{CS_DBLCLKS, paint_proc, u"SceneWindow"});
    Scene s;
    s.back = make(WS_POPUP | WS_VISIBLE, {0, 0, 240, 320}, {}, rgb(0, 0, 255));
    s.popup = make(WS_POPUP | WS_VISIBLE, {40, 60, 140, 160}, s.back, rgb(255, 0, 0));
    s.inner = make(WS_CHILD | WS_VISIBLE, {10, 10, 30, 30}, s.popup, rgb(0, 255, 0));
    s.sticking_out = make(WS_CHILD | WS_VISIBLE, {90, 90, 130, 130}, s.popup, rgb(255, 255, 255));
    s.hidden = make(WS_POPUP, {0, 0, 240, 320}, {}, rgb(255, 255, 0));
    return s;
}

// Screen points and the colour each must show.
struct Probe {
    platform::Point at;
    platform::Colour colour;
};
inline const Probe probes[] = {
    {{5, 30}, platform::rgb(0, 0, 255)},    {{239, 319}, platform::rgb(0, 0, 255)},
    {{40, 60}, platform::rgb(255, 0, 0)},   {{139, 149}, platform::rgb(255, 0, 0)},
    {{50, 70}, platform::rgb(0, 255, 0)},   {{69, 89}, platform::rgb(0, 255, 0)},
    {{70, 90}, platform::rgb(255, 0, 0)},   {{135, 155}, platform::rgb(255, 255, 255)},
    {{145, 155}, platform::rgb(0, 0, 255)}, {{135, 165}, platform::rgb(0, 0, 255)},
};

}  // namespace scene

// Switches the SDL display off and on (run under xvfb-run): the shown frame is black
// while off, and the press of hardware button 1 (F1) wakes it and shows the window
// again; an idle-timer reset holds the desktop's screen saver off until it runs out.
// Prints what it found; exit 0 when all is well.
#include <SDL.h>

#include <cstdio>
#include <vector>

#include "platform/screen.h"
#include "platform/window.h"

using namespace platform;

namespace {

// The number of shown pixels of the colour.
size_t count(const std::vector<uint32_t>& frame, Colour c) {
    size_t n = 0;
    for (uint32_t p : frame)
        n += p == c;
    return n;
}

// Whether the window shows (below the taskbar strip).
bool shows(const std::vector<uint32_t>& frame, Colour c) {
    return frame.size() == 240 * 320 && frame[200 * 240 + 100] == c;
}

void push_key(Uint32 type, SDL_Keycode key) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

}  // namespace

int main() {
    if (!screen_open(DisplayBackend::Sdl) || screen_backend() != DisplayBackend::Sdl) {
        std::printf("no SDL display\n");
        return 2;
    }
    const Colour red = rgb(0xE5, 0x48, 0x4D);
    register_class(WndClass{0,
                            [red](Hwnd h, uint32_t m, WParam w, LParam l) -> LResult {
                                if (m != WM_PAINT) return default_window_proc(h, m, w, l);
                                PaintStruct ps;
                                Dc* dc = begin_paint(h, &ps);
                                fill_rect(dc, Rect{0, 0, 240, 320}, Brush{red});
                                end_paint(h, &ps);
                                return 0;
                            },
                            u"Red"});
    create_window(0, u"Red", u"Red", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, {});
    pump_until_idle();
    const size_t all = 240 * 320;
    if (!shows(screen_read_presented(), red)) {
        std::printf("the window is not shown\n");
        return 1;
    }
    set_display_power(false);
    pump_until_idle();
    std::vector<uint32_t> dark = screen_read_presented();
    if (dark.size() != all || count(dark, rgb(0, 0, 0)) != all) {
        std::printf("%zu of %zu pixels black while off\n", count(dark, rgb(0, 0, 0)), dark.size());
        return 1;
    }
    std::printf("dark ok\n");
    push_key(SDL_KEYDOWN, SDLK_F1);
    push_key(SDL_KEYUP, SDLK_F1);
    pump_until_idle();
    pump_until_idle();
    if (!is_display_on() || !shows(screen_read_presented(), red)) {
        std::printf("not woken by the button\n");
        return 1;
    }
    std::printf("woken ok\n");
    if (!SDL_IsScreenSaverEnabled()) {
        std::printf("the screen saver is off without a reset\n");
        return 1;
    }
    use_virtual_clock(1000);
    system_idle_timer_reset();
    pump_until_idle();
    if (SDL_IsScreenSaverEnabled()) {
        std::printf("a reset leaves the screen saver on\n");
        return 1;
    }
    advance_clock(kKeepAwakeHoldMs);
    pump_until_idle();
    if (!SDL_IsScreenSaverEnabled()) {
        std::printf("the screen saver stays off after the hold\n");
        return 1;
    }
    std::printf("awake ok\n");
    use_real_clock();
    screen_close();
    return 0;
}

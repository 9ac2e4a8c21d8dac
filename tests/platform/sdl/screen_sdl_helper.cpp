// Opens the SDL presenter (run under xvfb-run), shows the test scene, compares the
// frame it shows with the composed framebuffer, then feeds SDL mouse and key events
// and checks the messages they become. Exit 0 when all is well.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../screen_scene.h"
#include "platform/screen.h"
#include "platform/window.h"

using namespace platform;

int main() {
    if (!screen_open(DisplayBackend::Sdl) || screen_backend() != DisplayBackend::Sdl) {
        std::printf("no SDL display\n");
        return 2;
    }
    scene::Scene s = scene::build();
    pump_until_idle();

    const Bitmap* fb = screen_compose();
    BitmapDesc d;
    get_object(fb, &d);
    std::vector<uint32_t> shown = screen_read_presented();
    if (shown.size() != static_cast<size_t>(d.width) * static_cast<size_t>(std::abs(d.height))) {
        std::printf("read back %zu pixels\n", shown.size());
        return 1;
    }
    int wrong = 0;
    for (int y = 0; y < std::abs(d.height); ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(d.bits + y * d.width_bytes);
        for (int x = 0; x < d.width; ++x) {
            uint32_t p = row[x];
            Colour c =
                rgb(static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p));
            if (shown[static_cast<size_t>(y * d.width + x)] != c) ++wrong;
        }
    }
    for (const scene::Probe& p : scene::probes)
        if (shown[static_cast<size_t>(p.at.y * d.width + p.at.x)] != p.colour) ++wrong;
    if (wrong) {
        std::printf("%d pixels differ\n", wrong);
        return 1;
    }
    std::printf("frame ok (zoom %d)\n", screen_zoom());

    register_hot_key(s.back, 0xC1, MOD_WIN, VK_APP1);
    set_focus(s.inner);
    int zoom = screen_zoom();
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 55 * zoom + zoom / 2;
    e.button.y = 75 * zoom;
    SDL_PushEvent(&e);
    e.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&e);
    SDL_Event k{};
    k.type = SDL_KEYDOWN;
    k.key.keysym.sym = SDLK_F1;
    SDL_PushEvent(&k);
    k.type = SDL_KEYUP;
    SDL_PushEvent(&k);
    k.type = SDL_KEYDOWN;
    k.key.keysym.sym = SDLK_a;
    SDL_PushEvent(&k);
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    t.text.text[0] = 'A';
    SDL_PushEvent(&t);

    std::vector<std::string> got;
    pump_until_idle([&](const Msg& m) {
        char line[96];
        if (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONUP) {
            Point p = point_from_lparam(m.lparam);
            std::snprintf(line, sizeof line, "%s %u %d,%d", m.message == WM_LBUTTONDOWN ? "down" : "up",
                          m.hwnd == s.inner ? 1u : 0u, p.x, p.y);
            got.push_back(line);
        } else if (m.message == WM_HOTKEY) {
            got.push_back("hotkey " + std::to_string(m.wparam));
        } else if (m.message == WM_KEYDOWN) {
            std::snprintf(line, sizeof line, "key %u char %u", static_cast<unsigned>(m.wparam),
                          static_cast<unsigned>(m.character));
            got.push_back(line);
        }
        translate_message(m);
        dispatch_message(m);
        return true;
    });
    std::vector<std::string> expect = {"down 1 5,5", "up 1 5,5", "hotkey 193", "key 65 char 65"};
    for (const auto& g : got)
        std::printf("%s\n", g.c_str());
    if (got != expect) return 1;
    std::printf("input ok\n");
    reset_window_system();
    screen_close();
    return 0;
}

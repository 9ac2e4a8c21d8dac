// Opens the SDL presenter (run under xvfb-run) on a real video driver, shows the test
// scene, compares the frame it shows with the composed framebuffer, then feeds SDL
// mouse and key events and checks the messages they become. With the argument
// "close": runs a main window's loop with a modal window's loop nested inside it, closes
// the display, and ends only through the windows' own close path. Exit 0 when all is well.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../screen_scene.h"
#include "platform/cursor.h"
#include "platform/screen.h"
#include "platform/window.h"

using namespace platform;

namespace {

constexpr uint32_t kEndLoop = WM_USER + 3;
constexpr uint32_t kRunModal = WM_USER + 10;
std::vector<std::string> closed;

// A form's close path: WM_CLOSE hides the window and ends its loop.
LResult form_proc(Hwnd h, uint32_t m, WParam w, LParam l) {
    if (m == WM_CLOSE) {
        std::string name = get_window_text(h) == u"Main" ? "main" : "modal";
        closed.push_back(name);
        post_message(h, kEndLoop);
        show_window(h, SW_HIDE);
        return 0;
    }
    if (m == kRunModal) {
        Hwnd modal = create_window(0, u"Form", u"Modal", WS_POPUP | WS_VISIBLE, 20, 20, 200, 100, h);
        enable_window(h, false);
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        e.window.windowID = 1;
        SDL_PushEvent(&e);  // the user closes the display while the modal window runs
        Msg msg;
        while (get_message(&msg) > 0) {
            translate_message(msg);
            dispatch_message(msg);
            if (msg.message == kEndLoop) break;
        }
        enable_window(h, true);
        destroy_window(modal);
        return 0;
    }
    return default_window_proc(h, m, w, l);
}

int close_through_close_path() {
    register_class(WndClass{0, form_proc, u"Form"});
    Hwnd main = create_window(0, u"Form", u"Main", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, {});
    post_message(main, kRunModal);
    Msg msg;
    while (get_message(&msg) > 0) {
        translate_message(msg);
        dispatch_message(msg);
        if (msg.message == kEndLoop && msg.hwnd == main) break;
    }
    for (const auto& c : closed)
        std::printf("closed %s\n", c.c_str());
    if (closed != std::vector<std::string>{"modal", "main"}) return 1;
    std::printf("ended through the close path\n");
    screen_close();
    return 0;
}

void push_key(SDL_Keycode sym, SDL_Scancode code, bool down, bool repeat = false) {
    SDL_Event k{};
    k.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    k.key.keysym.sym = sym;
    k.key.keysym.scancode = code;
    k.key.repeat = repeat ? 1 : 0;
    SDL_PushEvent(&k);
}

void push_text(const char* utf8) {
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    std::strncpy(t.text.text, utf8, sizeof t.text.text - 1);
    SDL_PushEvent(&t);
}

}  // namespace

int main(int argc, char** argv) {
    if (!screen_open(DisplayBackend::Sdl) || screen_backend() != DisplayBackend::Sdl) {
        std::printf("no SDL display\n");
        return 2;
    }
    std::printf("driver %s\n", SDL_GetCurrentVideoDriver());
    if (argc > 1 && std::strcmp(argv[1], "close") == 0) return close_through_close_path();

    // Nothing shown yet (a hidden start): the display's window is not mapped.
    pump_until_idle();
    auto mapped = [] { return (SDL_GetWindowFlags(SDL_GetWindowFromID(1)) & SDL_WINDOW_SHOWN) != 0; };
    if (mapped()) {
        std::printf("mapped before a window was shown\n");
        return 1;
    }
    scene::Scene s = scene::build();
    set_window_text(get_active_window(), u"Popup title");
    pump_until_idle();
    if (!mapped()) {
        std::printf("not mapped with a window shown\n");
        return 1;
    }
    // The cursor set is SDL's at once; the wait shape differs from the arrow.
    SDL_Cursor* arrow = SDL_GetCursor();
    const CursorHandle previous = set_cursor(load_cursor(32514));
    SDL_Cursor* wait = SDL_GetCursor();
    set_cursor(previous);
    if (!arrow || !wait || wait == arrow || SDL_GetCursor() != arrow) {
        std::printf("cursor not shown\n");
        return 1;
    }
    std::printf("mapped with the first window, cursor ok\n");
    // The display's window is titled after the foreground window.
    std::printf("title %s\n", SDL_GetWindowTitle(SDL_GetWindowFromID(1)));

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
    push_key(SDLK_F1, SDL_SCANCODE_F1, true);
    push_key(SDLK_F1, SDL_SCANCODE_F1, false);
    push_key(SDLK_a, SDL_SCANCODE_A, true);
    push_text("A");
    // Punctuation and a layout's own letters come as keys with their characters and
    // their releases; F9 is a key; a held key repeats as such.
    push_key(SDLK_COMMA, SDL_SCANCODE_COMMA, true);
    push_text(",");
    push_key(SDLK_COMMA, SDL_SCANCODE_COMMA, false);
    push_key(0xE4, SDL_SCANCODE_APOSTROPHE, true);
    push_text("\xC3\xA4");
    push_key(0xE4, SDL_SCANCODE_APOSTROPHE, false);
    push_key(SDLK_F10, SDL_SCANCODE_F10, true);
    push_key(SDLK_F10, SDL_SCANCODE_F10, true, true);
    push_key(SDLK_F10, SDL_SCANCODE_F10, false);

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
        } else if (m.message == WM_KEYDOWN || m.message == WM_KEYUP) {
            std::snprintf(line, sizeof line, "key%s %u char %u%s", m.message == WM_KEYUP ? "up" : "",
                          static_cast<unsigned>(m.wparam), static_cast<unsigned>(m.character),
                          m.message == WM_KEYDOWN && (m.lparam & 0x40000000) ? " repeat" : "");
            got.push_back(line);
        }
        translate_message(m);
        dispatch_message(m);
        return true;
    });
    std::vector<std::string> expect = {"down 1 5,5",           "up 1 5,5",           "hotkey 193",
                                       "key 65 char 65",       "key 188 char 44",    "keyup 188 char 0",
                                       "key 222 char 228",     "keyup 222 char 0",   "key 121 char 0",
                                       "key 121 char 0 repeat", "keyup 121 char 0"};
    for (const auto& g : got)
        std::printf("%s\n", g.c_str());
    if (got != expect) return 1;
    std::printf("input ok\n");

    // The mouse is the stylus: a left press held still is a tap-and-hold, and so is a
    // right click at once; a left click is a tap.
    std::vector<std::string> holds;
    auto recognise = [&](const Msg& m) {
        if (m.message == WM_LBUTTONDOWN)
            holds.push_back(recognize_gesture(m.hwnd, point_from_lparam(m.lparam)) == GN_CONTEXTMENU ? "hold" : "tap");
        translate_message(m);
        dispatch_message(m);
        return true;
    };
    // Each at its own place, away from the tap above, so that no two make a double tap.
    auto push_button = [&](uint8_t button, bool down, int x) {
        SDL_Event b{};
        b.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        b.button.button = button;
        b.button.x = x * zoom;
        b.button.y = 75 * zoom;
        SDL_PushEvent(&b);
    };
    // Until the window has seen `count` presses: SDL's events come in as they are read.
    auto pump_until = [&](size_t count) {
        for (int i = 0; i < 300 && holds.size() < count; ++i) {
            pump_until_idle(recognise);
            SDL_Delay(10);
        }
    };
    push_button(SDL_BUTTON_LEFT, true, 75);
    push_button(SDL_BUTTON_LEFT, false, 75);
    pump_until(1);
    push_button(SDL_BUTTON_RIGHT, true, 90);
    push_button(SDL_BUTTON_RIGHT, false, 90);
    pump_until(2);
    push_button(SDL_BUTTON_LEFT, true, 105);  // held: released only after the hold time
    pump_until(3);
    push_button(SDL_BUTTON_LEFT, false, 105);
    pump_until_idle(recognise);
    for (const auto& h : holds)
        std::printf("%s\n", h.c_str());
    if (holds != std::vector<std::string>{"tap", "hold", "hold"}) return 1;

    // F9 turns the screen a quarter, and again back; the window follows.
    for (int32_t width : {320, 240}) {
        push_key(SDLK_F9, SDL_SCANCODE_F9, true);
        push_key(SDLK_F9, SDL_SCANCODE_F9, false);
        pump_until_idle();
        int w = 0, h = 0;
        SDL_GetWindowSize(SDL_GetWindowFromID(1), &w, &h);
        std::printf("turned %dx%d, window %dx%d\n", get_screen_config().width, get_screen_config().height, w, h);
        if (get_screen_config().width != width || w != width * zoom || h != (560 - width) * zoom) return 1;
    }
    std::printf("mouse and turn ok\n");
    reset_window_system();
    screen_close();
    return 0;
}

// Shows message boxes on the SDL screen (run under xvfb-run) and answers them the way
// a user would: a tap on the "No" button of a Yes/No box, then Enter on an OK/Cancel
// box, each pushed as SDL events from a timer of the owner while the box waits.
// Prints what it found; exit 0 when all is well.
#include <SDL.h>

#include <cstdio>

#include "platform/screen.h"
#include "platform/window.h"

using namespace platform;

namespace {

void push_button(Uint32 type, Point at) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = at.x * screen_zoom();
    e.button.y = at.y * screen_zoom();
    SDL_PushEvent(&e);
}

void push_key(Uint32 type, SDL_Keycode key) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

LResult owner_proc(Hwnd h, uint32_t m, WParam w, LParam l) {
    if (m != WM_TIMER) return default_window_proc(h, m, w, l);
    Hwnd box = find_window(u"TolvaneMessageBox");
    if (!box) return 0;  // not shown yet: the timer comes again
    kill_timer(h, static_cast<uint32_t>(w));
    if (w == 1) {
        Rect no;
        if (!get_message_box_button(box, IDNO, &no)) {
            std::printf("no \"No\" button\n");
            return 0;
        }
        Point at{no.left + no.width() / 2, no.top + no.height() / 2};
        push_button(SDL_MOUSEBUTTONDOWN, at);
        push_button(SDL_MOUSEBUTTONUP, at);
    } else {
        push_key(SDL_KEYDOWN, SDLK_RETURN);
        push_key(SDL_KEYUP, SDLK_RETURN);
    }
    return 0;
}

}  // namespace

int main() {
    if (!screen_open(DisplayBackend::Sdl) || screen_backend() != DisplayBackend::Sdl) {
        std::printf("no SDL display\n");
        return 2;
    }
    register_class(WndClass{0, owner_proc, u"BoxOwner"});
    Hwnd owner = create_window(0, u"BoxOwner", u"Owner", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, {});
    pump_until_idle();

    set_timer(owner, 1, 50);
    int32_t answer = message_box(owner, u"Keep the recording of this morning?", u"Tolvane", MB_YESNO);
    std::printf(answer == IDNO ? "tap ok\n" : "tap answered %d\n", answer);
    std::printf(is_window_enabled(owner) && !find_window(u"TolvaneMessageBox") ? "owner ok\n" : "owner left disabled\n");

    set_timer(owner, 2, 50);
    answer = message_box(owner, u"Delete?", u"Tolvane", MB_OKCANCEL);
    std::printf(answer == IDOK ? "enter ok\n" : "enter answered %d\n", answer);
    bool recorded = !modal_history().empty() && modal_history().back().caption == u"Tolvane";
    std::printf(recorded ? "history ok\n" : "history missing\n");
    screen_close();
    return 0;
}

// A form with a soft-key bar on the SDL screen (run under xvfb-run), used the way a
// user would: a tap on the "File" drop-down opens its popup, a tap on "Save" chooses
// it, then F10, Right, Enter, Down and Enter walk to "Open" by keys, and a tap on
// "Play" issues its command. The taps and keys are pushed as SDL events from a timer
// while the form runs modally. Writes a PNG of each step into the folder given and
// prints what it found; exit 0 when it ran to the end.
//   menu_bar_sdl_helper SKIN OUT_DIR [WIDTH HEIGHT]
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/utf.h"
#include "platform/screen.h"
#include "platform/shell.h"
#include "platform/window.h"
#include "skinner/application.h"
#include "skinner/form.h"
#include "skinner/form_impl.h"
#include "skinner/pocketpc/menu_entry.h"
#include "skinner/pocketpc/menu_main.h"
#include "skinner/properties.h"

using namespace platform;

namespace {

// Command names from on_command, as UTF-8 in the order they arrive. The steps read this to see
// what a tap or key chose, and clear it before the next choice.
std::vector<std::string> g_commands;

class MenuForm : public skinner::Form {
  public:
    using Form::Form;
    // Records every command the form receives, so both the bar's "Play" button and the popup items
    // end up in g_commands.
    void on_command(const std::u16string& command) override { g_commands.push_back(liba::to_utf8(command)); }
    // Fills only the mnuFile popup, each time it opens, and leaves other popups as they are. Its
    // entries cover a shortcut text, a separator, a sub-menu, and a checked but disabled item, so
    // the screenshots show each kind.
    void on_menu_popup(skinner::MenuEntry& popup) override {
        if (popup.name != u"mnuFile") return;
        popup.children.add(skinner::MenuEntry(u"Open", u"Open"));
        skinner::MenuEntry save(u"Save", u"Save");
        save.shortcut_text = u"Ctrl+S";
        save.separator_after = true;
        popup.children.add(save);
        skinner::MenuEntry recent(u"Recent", u"Recent");
        recent.children.add(skinner::MenuEntry(u"a.wav", u"morning.wav"));
        popup.children.add(recent);
        skinner::MenuEntry loop(u"Loop", u"Loop");
        loop.checked = true;
        loop.enabled = false;
        popup.children.add(loop);
    }
};

// Pushes a press and then a release at one screen point, scaled to window pixels. With a zoom of
// 2, x 10 becomes 10*2+1 = 21, the middle of the zoomed pixel.
void push_tap(Point at) {
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = at.x * screen_zoom() + screen_zoom() / 2;
        e.button.y = at.y * screen_zoom() + screen_zoom() / 2;
        SDL_PushEvent(&e);
    }
}

// Each key is pushed as a down and then an up, in the order given, before the next key.
void push_keys(std::initializer_list<SDL_Keycode> keys) {
    for (SDL_Keycode key : keys)
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event e{};
            e.type = type;
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = key;
            SDL_PushEvent(&e);
        }
}

Point centre(const Rect& r) {
    return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The steps, each taken on the script window's timer once the one before it holds.
struct Step {
    const char* name;
    std::function<bool()> ready;  // the state the step waits for
    std::function<void()> act;
};
// script_proc runs these in order. g_next is the step now awaited, and g_waited counts the ticks
// it has waited; the count goes back to 0 whenever a step acts.
std::vector<Step> g_steps;
size_t g_next = 0;
std::string g_out;
int32_t g_waited = 0;
// Set in main before the timer starts; script_proc closes this form to end form.run().
MenuForm* g_form = nullptr;

// Writes the current screen as a PNG under g_out and prints whether it worked. A failed dump is
// reported but does not stop the steps.
void dump(const char* name) {
    std::string path = g_out + "/" + name;
    std::printf(screen_dump_png(liba::from_utf8(path)) ? "png %s\n" : "png %s failed\n", name);
}

// Handles only the timer. Each tick either acts for the current step, if its ready() holds, or
// waits. g_next moves on before act() runs, so the events act() pushes are handled by the form
// before the next tick checks the following step. After the last step the timer stops and the form
// closes, which lets main return from form.run().
LResult script_proc(Hwnd h, uint32_t m, WParam w, LParam l) {
    if (m != WM_TIMER) return default_window_proc(h, m, w, l);
    if (g_next >= g_steps.size()) {
        kill_timer(h, 1);
        g_form->close();
        return 0;
    }
    Step& step = g_steps[g_next];
    if (!step.ready()) {
        if (++g_waited > 100) {  // five seconds: report and give up
            std::printf("step %s never became ready\n", step.name);
            // Jumping to the end makes the next tick close the form.
            g_next = g_steps.size();
        }
        return 0;
    }
    g_waited = 0;
    ++g_next;
    step.act();
    return 0;
}

// Returns an empty Rect when the bar state cannot be read or the index is past the buttons. The
// "bar" step relies on this to wait until the bar has been laid out.
Rect bar_button(size_t index) {
    MenuBarState s;
    Hwnd bar = g_form->get_impl().menu_impl.get_bar();
    if (!get_menu_bar_state(bar, &s) || index >= s.rects.size()) return {};
    return s.rects[index];
}

// True when exactly `levels` popups are open: level levels-1 has a first item and level `levels`
// has none. So menu_open(1) means the File popup alone, and menu_open(2) means it plus one
// sub-menu. levels must be at least 1, since the subtraction is unsigned.
bool menu_open(size_t levels) {
    Rect r;
    return get_popup_menu_item(levels - 1, 0, &r) && !get_popup_menu_item(levels, 0, &r);
}

}  // namespace

int main(int argc, char** argv) {
    // Accepts only SKIN OUT_DIR or SKIN OUT_DIR WIDTH HEIGHT. Anything else exits 2, as does a
    // missing SDL display or a skin that fails to load.
    if (argc != 3 && argc != 5) return 2;
    g_out = argv[2];
    const int32_t width = argc == 5 ? std::atoi(argv[3]) : 240, height = argc == 5 ? std::atoi(argv[4]) : 320;
    // A screen that opens on any backend other than SDL is refused too.
    if (!screen_open(DisplayBackend::Sdl, width, height) || screen_backend() != DisplayBackend::Sdl) {
        std::printf("no SDL display\n");
        return 2;
    }
    os::Application app(nullptr, u"Tolvane");
    skinner::Properties props(liba::from_utf8(argv[1]), skinner::Point{width, height});
    if (!props.has_skin()) {
        std::printf("no skin\n");
        return 2;
    }
    MenuForm form(nullptr, &props, u"Menus", nullptr);
    g_form = &form;
    // The soft-key bar and its two entries. The steps reach "Play" as bar button 0 and the "File"
    // drop-down as bar button 2.
    skinner::ControlMenuMain menu_main(&form, u"ctlMenu", skinner::MODE_NO_KIND);
    skinner::MenuMainButton play(&form, u"mnuPlay", u"Play", 1, u"");
    play.set_separator_after(true);
    skinner::MenuMainSubMenu file(&form, u"mnuFile", u"&File", 2, u"");

    // Each step's ready() waits for the state the previous action should cause. Its act() dumps a
    // screenshot or checks g_commands, then pushes the next input.
    g_steps = {
        {"bar", [] { return bar_button(2).right > 0; },
         [] {
             dump("menu_bar_sdl_1_bar.png");
             push_tap(centre(bar_button(2)));
         }},
        {"popup", [] { return menu_open(1); },
         [] {
             dump("menu_bar_sdl_2_popup.png");
             Rect recent;
             get_popup_menu_item(0, 3, &recent);
             push_tap(centre(recent));
         }},
        {"sub-menu", [] { return menu_open(2); },
         [] {
             dump("menu_bar_sdl_3_submenu.png");
             Rect save;
             get_popup_menu_item(0, 1, &save);
             push_tap(centre(save));
         }},
        {"chosen", [] { return !g_commands.empty() && !menu_open(1); },
         [] {
             // Prints "tap ok" only when "Save" alone was chosen; otherwise it prints the last
             // command, or nothing if there was none.
             std::printf(g_commands == std::vector<std::string>{"Save"} ? "tap ok\n" : "tap chose %s\n",
                         g_commands.empty() ? "" : g_commands.back().c_str());
             g_commands.clear();
             // These keys reopen the File popup and move to an item. The next step waits for the
             // popup before it presses Enter.
             push_keys({SDLK_F10, SDLK_RIGHT, SDLK_RETURN, SDLK_DOWN});
         }},
        {"keys", [] { return menu_open(1); },
         [] {
             dump("menu_bar_sdl_4_keys.png");
             push_keys({SDLK_RETURN});
         }},
        {"keys chosen", [] { return !g_commands.empty() && !menu_open(1); },
         [] {
             std::printf(g_commands == std::vector<std::string>{"Open"} ? "keys ok\n" : "keys chose %s\n",
                         g_commands.empty() ? "" : g_commands.back().c_str());
             g_commands.clear();
             push_tap(centre(bar_button(0)));
         }},
        {"play", [] { return !g_commands.empty(); },
         [] { std::printf(g_commands == std::vector<std::string>{"mnuPlay"} ? "play ok\n" : "play failed\n"); }},
    };
    register_class(WndClass{0, script_proc, u"MenuScript"});
    Hwnd script = create_window(0, u"MenuScript", u"", WS_POPUP, 0, 0, 1, 1, {});
    // The timer belongs to a hidden 1x1 window, so it ticks every 50 ms inside the form's modal
    // loop. It must be set before form.run(), which returns only once the script closes the form.
    set_timer(script, 1, 50);
    form.run();
    destroy_window(script);
    std::printf(g_next == g_steps.size() ? "done\n" : "stopped\n");
    screen_close();
    return 0;
}

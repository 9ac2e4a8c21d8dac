// Copies and pastes with an edit control while the SDL display runs (run under
// xvfb-run): the copied text reaches the desktop's clipboard as UTF-8, comes back by
// a paste, and text another program put there is what a paste takes. With the
// argument "keys": types into it through the display's own event path, SDL key and
// text events pushed as the keyboard makes them: keys held with Ctrl or Alt type
// nothing, Ctrl+C, Ctrl+X and Ctrl+V still copy, cut and paste, and AltGr's
// characters type. Prints what it found; exit 0 when all is well.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/utf.h"
#include "platform/font.h"
#include "platform/screen.h"
#include "platform/window.h"
#include "skinner/application.h"
#include "skinner/controls/control_edit_skinned.h"
#include "skinner/form.h"
#include "skinner/form_registry.h"
#include "skinner/properties.h"

using namespace platform;

namespace {

void pump() {
    pump_until_idle([](const Msg& m) {
        (void)skinner::dispatch_message(m);
        return true;
    });
}

void report(bool ok, const char* what, const std::u16string& got) {
    if (ok)
        std::printf("%s ok\n", what);
    else
        std::printf("%s failed: \"%s\"\n", what, liba::to_utf8(got).c_str());
}

struct Modifier {
    SDL_Keycode sym;
    SDL_Scancode code;
    uint16_t mod;
};
constexpr Modifier kCtrl{SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL};
constexpr Modifier kAlt{SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT};
// AltGr as SDL reports it; on a layout without AltGr the same key is plain Alt.
constexpr Modifier kRightAlt{SDLK_RALT, SDL_SCANCODE_RALT, KMOD_RALT};

void push_key(SDL_Keycode sym, SDL_Scancode code, bool down, uint16_t mod) {
    SDL_Event k{};
    k.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    k.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    k.key.keysym.sym = sym;
    k.key.keysym.scancode = code;
    k.key.keysym.mod = mod;
    SDL_PushEvent(&k);
}

// The modifiers go down in order, the key is pressed with the text SDL gives for it
// (null for none, as SDL drops control characters), and all go up again.
void press(const std::vector<Modifier>& mods, SDL_Keycode sym, SDL_Scancode code, const char* text) {
    uint16_t held = 0;
    for (const Modifier& m : mods) {
        held |= m.mod;
        push_key(m.sym, m.code, true, held);
    }
    push_key(sym, code, true, held);
    if (text) {
        SDL_Event t{};
        t.type = SDL_TEXTINPUT;
        std::strncpy(t.text.text, text, sizeof t.text.text - 1);
        SDL_PushEvent(&t);
    }
    push_key(sym, code, false, held);
    for (auto m = mods.rbegin(); m != mods.rend(); ++m) {
        held &= static_cast<uint16_t>(~m->mod);
        push_key(m->sym, m->code, false, held);
    }
}

std::string clipboard() {
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}

void copy_and_paste(skinner::ControlEdit& edit) {
    const std::u16string text = u"grüße 𝄞 aus Köln";
    edit.set_text(text);
    edit.set_selection(0, static_cast<int32_t>(text.size()));
    edit.copy();
    std::u16string on_desktop = liba::from_utf8(clipboard());
    report(on_desktop == text, "desktop", on_desktop);

    edit.set_selection(static_cast<int32_t>(text.size()), static_cast<int32_t>(text.size()));
    edit.paste();
    report(edit.get_text() == text + text, "round trip", edit.get_text());

    // Another program's copy: the first line of it is pasted.
    SDL_SetClipboardText("von draußen\nzweite Zeile");
    edit.set_text(u"");
    edit.paste();
    report(edit.get_text() == u"von draußen", "foreign", edit.get_text());
    pump();
}

// Each case starts from "abc" with "b" selected and a clipboard holding "clip".
int type_keys(skinner::ControlEdit& edit) {
    struct Case {
        const char* name;
        std::vector<Modifier> mods;
        SDL_Keycode sym;
        SDL_Scancode code;
        const char* text;
        const char* want_text;
        const char* want_clipboard;
    };
    const Case cases[] = {
        {"plain key", {}, SDLK_q, SDL_SCANCODE_Q, "q", "aqc", "clip"},
        {"Ctrl+A", {kCtrl}, SDLK_a, SDL_SCANCODE_A, nullptr, "abc", "clip"},
        {"Ctrl+A with its letter", {kCtrl}, SDLK_a, SDL_SCANCODE_A, "a", "abc", "clip"},
        {"Ctrl+1", {kCtrl}, SDLK_1, SDL_SCANCODE_1, "1", "abc", "clip"},
        {"Ctrl+C", {kCtrl}, SDLK_c, SDL_SCANCODE_C, nullptr, "abc", "b"},
        {"Ctrl+C with its letter", {kCtrl}, SDLK_c, SDL_SCANCODE_C, "c", "abc", "b"},
        {"Ctrl+X", {kCtrl}, SDLK_x, SDL_SCANCODE_X, nullptr, "ac", "b"},
        {"Ctrl+V", {kCtrl}, SDLK_v, SDL_SCANCODE_V, nullptr, "aclipc", "clip"},
        {"Ctrl+V with its letter", {kCtrl}, SDLK_v, SDL_SCANCODE_V, "v", "aclipc", "clip"},
        {"Alt+A", {kAlt}, SDLK_a, SDL_SCANCODE_A, "a", "abc", "clip"},
        {"right Alt as plain Alt", {kRightAlt}, SDLK_a, SDL_SCANCODE_A, "a", "abc", "clip"},
        {"AltGr+Q (German @)", {kRightAlt}, SDLK_q, SDL_SCANCODE_Q, "@", "a@c", "clip"},
        {"AltGr+E (euro)", {kRightAlt}, SDLK_e, SDL_SCANCODE_E, "\xE2\x82\xAC", "a\xE2\x82\xAC" "c", "clip"},
        {"Ctrl+Alt+Q (AltGr of other systems)", {kCtrl, kAlt}, SDLK_q, SDL_SCANCODE_Q, "@", "a@c", "clip"},
    };
    int wrong = 0;
    for (const Case& c : cases) {
        edit.set_text(u"abc");
        edit.set_selection(1, 2);
        SDL_SetClipboardText("clip");
        press(c.mods, c.sym, c.code, c.text);
        pump();
        std::string text = liba::to_utf8(edit.get_text());
        std::string clip = clipboard();
        if (text != c.want_text || clip != c.want_clipboard) {
            std::printf("%s: text \"%s\", clipboard \"%s\"\n", c.name, text.c_str(), clip.c_str());
            ++wrong;
        }
    }
    if (!wrong) std::printf("keys ok\n");
    return wrong ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!screen_open(DisplayBackend::Sdl) || screen_backend() != DisplayBackend::Sdl) {
        std::printf("no SDL display\n");
        return 2;
    }
    int status = 0;
    {
        os::Application app(nullptr, u"Tolvane");
        std::filesystem::path skin =
            std::filesystem::read_symlink("/proc/self/exe").parent_path() / "test_skins" / "framework.skin";
        skinner::Properties props(liba::from_utf8(skin.string()), skinner::Point{240, 320});
        if (!props.has_skin()) {
            std::printf("no test skin at %s\n", skin.c_str());
            return 3;
        }
        skinner::Form form(nullptr, &props, u"Edit", nullptr);
        skinner::ControlEdit edit(&form, u"txtName");
        form.reload_skin();
        form.activate(true);
        pump();
        if (argc > 1 && std::strcmp(argv[1], "keys") == 0) {
            edit.take_focus();
            pump();
            status = type_keys(edit);
        } else {
            copy_and_paste(edit);
        }
    }
    screen_close();
    return status;
}

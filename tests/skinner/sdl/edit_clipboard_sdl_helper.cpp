// Copies and pastes with an edit control while the SDL display runs (run under
// xvfb-run): the copied text reaches the desktop's clipboard as UTF-8, comes back by
// a paste, and text another program put there is what a paste takes. Prints what it
// found; exit 0 when all is well.
#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <string>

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

}  // namespace

int main() {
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

        const std::u16string text = u"grüße 𝄞 aus Köln";
        edit.set_text(text);
        edit.set_selection(0, static_cast<int32_t>(text.size()));
        edit.copy();
        char* desktop = SDL_GetClipboardText();
        std::u16string on_desktop = liba::from_utf8(desktop ? desktop : "");
        SDL_free(desktop);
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
    screen_close();
    return status;
}

// The SDL clipboard as the desktop side of the process's clipboard: UTF-8 at the
// boundary.
#include <SDL.h>

#include "platform/clipboard/mirror.h"
#include "platform/utf.h"

namespace platform::clipboard {

namespace {

class SdlMirror final : public Mirror {
  public:
    void publish(std::u16string_view text) override { SDL_SetClipboardText(to_utf8(text).c_str()); }

    std::optional<std::u16string> read() override {
        if (!SDL_HasClipboardText()) return std::nullopt;
        char* utf8 = SDL_GetClipboardText();
        if (!utf8) return std::nullopt;
        std::u16string text = from_utf8(utf8);
        SDL_free(utf8);
        return text;
    }
};

}  // namespace

void mirror_to_sdl(bool on) {
    static SdlMirror mirror;
    set_mirror(on ? &mirror : nullptr);
}

}  // namespace platform::clipboard

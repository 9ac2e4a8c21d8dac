// Inside the clipboard area: the desktop clipboard that the process's text is
// mirrored to while the SDL display runs. Only platform/clipboard/**/*.cpp and the
// screen's SDL back end include this.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::clipboard {

class Mirror {
  public:
    virtual ~Mirror() = default;
    // Puts the text on the desktop clipboard.
    virtual void publish(std::u16string_view text) = 0;
    // The desktop clipboard's text, nothing when it holds none.
    virtual std::optional<std::u16string> read() = 0;
};

// Installs the mirror (null removes it). Only the installing thread, the one that
// serves the display, uses it; other threads see the process's own blocks.
void set_mirror(Mirror* mirror);

// The SDL clipboard as the mirror, from the display's open to its close. The SDL
// video subsystem must be running while it is on. Interface thread.
void mirror_to_sdl(bool on);

}  // namespace platform::clipboard

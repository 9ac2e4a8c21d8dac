// Inside the screen area: what a back end that shows the framebuffer does. Only
// platform/screen/**/*.cpp include this.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi.h"

namespace platform::screen {

class Presenter {
  public:
    virtual ~Presenter() = default;
    // Shows the composed framebuffer.
    virtual void present(const Bitmap& framebuffer) = 0;
    // Turns the back end's pending events into input (platform/window.h); false when
    // the user closed the display.
    virtual bool poll() = 0;
    // The framebuffer changed size.
    virtual void resize(int32_t width, int32_t height) = 0;
    // The shown frame, one pixel per zoomed block, as colour values.
    virtual std::vector<uint32_t> read_back() = 0;
    virtual int32_t zoom() const = 0;
};

// An SDL2 window of the framebuffer's size times the zoom; null when SDL cannot open one.
std::unique_ptr<Presenter> make_sdl_presenter(int32_t width, int32_t height);

}  // namespace platform::screen

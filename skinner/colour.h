// The framework's colour: skin colours are three integers whose low bytes give r, g
// and b, with a = 255; drawing uses r, g and b only.
#pragma once

#include <cstdint>

#include "platform/gdi.h"

namespace skinner {

struct Colour {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;
    friend bool operator==(const Colour&, const Colour&) = default;
};

// The platform colour value r + 256 × g + 65536 × b (the alpha byte is ignored).
inline platform::Colour to_platform_colour(const Colour& c) {
    return platform::rgb(c.r, c.g, c.b);
}

}  // namespace skinner

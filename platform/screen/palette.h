// Inside the platform: the house colours of what the layer draws itself (the
// taskbar, message boxes, popup menus, the soft-key bar).
#pragma once

#include "platform/gdi.h"

namespace platform::palette {

inline constexpr Colour kBorder = rgb(0x3A, 0x41, 0x50);  // lines and frames
inline constexpr Colour kFace = rgb(0x26, 0x2B, 0x36);    // panels
inline constexpr Colour kText = rgb(0xE6, 0xE8, 0xEB);
inline constexpr Colour kGrayed = rgb(0x7A, 0x81, 0x90);  // disabled text
inline constexpr Colour kAccent = rgb(0x3F, 0xA7, 0xF5);  // focus, selection, pressed
inline constexpr Colour kOnAccent = rgb(0x1B, 0x1F, 0x27);  // text on the accent

}  // namespace platform::palette

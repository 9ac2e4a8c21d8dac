// Icons: the shell's icon of a file (SHGetFileInfo), drawn on a device context and
// destroyed by whoever asked for it.
//
// No file here carries an icon of its own: every path gets the shell's generic
// button icon, drawn for its size (small 16 px, large 32 px, both doubled at 192 dpi).
// Any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/gdi.h"

namespace platform {

// An icon handle (HICON). Handles are never reused, so a destroyed one stays invalid.
struct Hicon {
    uint32_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(const Hicon&, const Hicon&) = default;
};

inline constexpr uint32_t SHGFI_SMALLICON = 0x0001;
inline constexpr uint32_t SHGFI_ICON = 0x0100;
inline constexpr uint32_t SHGFI_SYSICONINDEX = 0x4000;

// What SHGetFileInfo tells of a file (SHFILEINFO, the icon fields).
struct ShFileInfo {
    Hicon h_icon;        // with SHGFI_ICON: a new icon the caller destroys
    int32_t i_icon = 0;  // the icon's index in the system image list
    uint32_t attributes = 0;
};

// The system image list's index of the generic button icon.
inline constexpr int32_t kGenericButtonIconIndex = 1;

// SHGetFileInfo for icons: fills `info` for the path (any path, even an empty one):
// the generic button icon's index, and with SHGFI_ICON a new icon, small with
// SHGFI_SMALLICON. Returns the system image list (non-zero) with SHGFI_SYSICONINDEX,
// else 1; 0 for a null `info`.
uintptr_t sh_get_file_info(std::u16string_view path, uint32_t attributes, ShFileInfo* info, uint32_t flags);

// DrawIcon: draws the icon at its own size with its top left at (x, y), leaving the
// pixels around its shape as they are. False for an invalid icon or context.
bool draw_icon(Dc* dc, int32_t x, int32_t y, Hicon icon);

// The icon's width and height in pixels; 0 for an invalid icon.
int32_t get_icon_size(Hicon icon);

// DestroyIcon: frees the icon; false when it is not a live icon.
bool destroy_icon(Hicon icon);

// Tests: the number of icons made and not yet destroyed.
int32_t live_icon_count();

}  // namespace platform

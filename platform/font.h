// Fonts and text on device contexts: creating a font from its description, selecting
// it, measuring and drawing text aligned in a rectangle.
//
// Faces are found by name through fontconfig (a face that is not installed resolves to
// the closest one; DejaVu is always there) and rendered with FreeType: integer advances
// and no kerning, so the width of a prefix never exceeds the width of the whole text.
// Bold and italic are synthesised where the face has no such style. Glyph coverage is
// blended into the destination in the text colour; the background is never filled.
//
// For layout tests a fixed-cell font can be switched on: every glyph is then a solid
// box of a chosen width and the cell height, whatever fonts the machine has.
//
// Fonts are used by one thread at a time (the interface thread in practice).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gdi.h"

namespace platform {

class Font;

struct FontDeleter {
    void operator()(Font* font) const;
};
// Destroying one is the handheld's DeleteObject of a font. A font must not be
// destroyed while a device context has it selected.
using FontPtr = std::unique_ptr<Font, FontDeleter>;

inline constexpr int32_t fw_normal = 400;
inline constexpr int32_t fw_bold = 700;
inline constexpr uint8_t default_charset = 1;
// Face names hold at most this many code units (the handheld's array of 32 with its end).
inline constexpr size_t max_face_name = 31;

// What a font is asked to be (the handheld's LOGFONTW).
struct LogFont {
    // > 0: cell height (ascent + descent) in pixels; < 0: character (em) height;
    // 0: the default size.
    int32_t height = 0;
    int32_t width = 0;  // not used: glyphs keep their own proportions
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 0;  // 600 and above is bold
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strike_out = 0;
    uint8_t char_set = 0;
    uint8_t out_precision = 0;
    uint8_t clip_precision = 0;
    uint8_t quality = 0;
    uint8_t pitch_and_family = 0;
    std::u16string face_name;  // cut to max_face_name units when the font is made
    friend bool operator==(const LogFont&, const LogFont&) = default;
};

// The metrics of the selected font (the handheld's TEXTMETRIC, the fields used here).
struct TextMetrics {
    int32_t height = 0;  // cell height: one line
    int32_t ascent = 0;
    int32_t descent = 0;
};

// DrawText format flags, with the handheld's values.
namespace dt {
inline constexpr uint32_t left = 0x0;
inline constexpr uint32_t center = 0x1;
inline constexpr uint32_t right = 0x2;
inline constexpr uint32_t top = 0x0;
inline constexpr uint32_t vcenter = 0x4;  // single-line only
inline constexpr uint32_t bottom = 0x8;   // single-line only
inline constexpr uint32_t singleline = 0x20;
inline constexpr uint32_t noclip = 0x100;
inline constexpr uint32_t calcrect = 0x400;
inline constexpr uint32_t noprefix = 0x800;  // "&" is never a prefix here: accepted, changes nothing
}  // namespace dt

// A font as described; null (with the reason in the log of the caller) when no face
// can be found or loaded. Any thread.
FontPtr create_font_indirect(const LogFont& log_font);

// The font create_font_indirect makes for the description, made once and kept for
// the process like the stock font (null when none can be made): for the shell's
// strips, which draw in the same few fonts on every frame. Interface thread.
Font* shared_font(const LogFont& log_font);

// The description a font was made from (face name already cut); false for null.
bool get_object(const Font* font, LogFont* log_font);

// Selects a font into a device context (null: the stock font back); returns the one
// selected before (null: the stock font), so the result selects it back.
Font* select_font(Dc* dc, Font* font);

// The metrics of the context's font; false for a null context.
bool get_text_metrics(Dc* dc, TextMetrics* metrics);

// Width and height of the text as one line in the context's font; false for null
// arguments.
bool get_text_extent_point32(Dc* dc, std::u16string_view text, Point* size);

// Draws the text in the rectangle with the context's font and text colour, or with
// dt::calcrect only measures it: then the rectangle's right and bottom edges are set
// to fit the text (its lines broken at CR, LF or CR LF unless dt::singleline; an empty
// text is one empty line). Drawing without dt::singleline also breaks lines; vertical
// alignment applies to single lines only. The text is clipped to the rectangle unless
// dt::noclip, and always to the context's clip. Returns the height of the text (with
// dt::vcenter or dt::bottom on a single line: from the rectangle's top to the text's
// bottom); 0 for null arguments.
int32_t draw_text(Dc* dc, std::u16string_view text, Rect* rect, uint32_t format);

// Switches the fixed-cell test font on for every font created afterwards (every glyph
// a solid `glyph_width` × cell-height box; a cell height of 0 gives 16), or off with 0.
// Fonts made before keep what they are. Any thread.
void set_test_font(int32_t glyph_width);

}  // namespace platform

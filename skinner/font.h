// Skin fonts: a value-like handle on a platform font shared through a process-wide
// cache keyed by (spec, scale). A spec is "size bold italic underline face", e.g.
// "32 0 0 0 Tahoma". The handle measures single-line texts and draws them aligned in a
// rectangle, plainly or shortened with an ellipsis at the end or at the front.
// Interface thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/nocopy.h"
#include "platform/font.h"
#include "skinner/colour.h"
#include "skinner/point.h"

namespace skinner {

class Canvas;

// Skin enumerations; their skin texts are matched exactly, case included.
enum class HAlignment : int32_t { LEFT = 0, CENTER = 1, RIGHT = 2 };
enum class VAlignment : int32_t { TOP = 0, VCENTER = 1, BOTTOM = 2 };

// "LEFT", "CENTER", "RIGHT" / "TOP", "VCENTER", "BOTTOM"; nothing for any other text.
std::optional<HAlignment> h_alignment_from_text(std::u16string_view text);
std::optional<VAlignment> v_alignment_from_text(std::u16string_view text);

// The cache key: ordered by scale, then spec (code-unit order, case-sensitive).
struct FontDesc {
    std::u16string spec;
    double scale = 1.0;

    bool operator<(const FontDesc& o) const;
};

// One platform font, owned by its cache entry.
class FontRep : private liba::Nocopy {
  public:
    // Reads the font text and creates the font: cell height trunc(size × scale), weight 700
    // when bold is not 0, the face cut to 31 units. With a number missing no font is
    // made; a failed creation is logged. Either way `font` stays null.
    explicit FontRep(const FontDesc& key);

    platform::FontPtr font;
};

class Font {
  public:
    Font();
    explicit Font(double scale);
    Font(const Font& other);
    Font& operator=(const Font& other);
    ~Font();

    // One live handle more / less: the first creates the cache, the last frees it.
    static void add_cache_user();
    static void remove_cache_user();

    // Drops this handle's reference (the last one frees the font); leaves it unbound.
    void release();

    // Binds an unbound handle to the font of (spec, the handle's scale), creating it
    // when no handle holds it. A bound handle stays unchanged.
    void set_spec(const char16_t* first, const char16_t* last);
    void set_spec(std::u16string_view spec) { set_spec(spec.data(), spec.data() + spec.size()); }

    // The font of a bound handle, null when unbound.
    FontRep* get_handle() const;

    // (width, height) of the text in this font; the height counts every line (lines
    // break at CR/LF); an empty text is 0 wide and one line high. (0,0) when unbound.
    Point measure_text(std::u16string_view text) const;

    // Draws the text as one line, aligned in position .. position + size and clipped
    // to it; nothing when unbound.
    void draw_text(Canvas& canvas, Colour colour, std::u16string_view text, Point position, Point size,
                   HAlignment h, VAlignment v) const;
    // The same, ending a text that does not fit with U+2026 after the longest prefix
    // that leaves room for it.
    void draw_text_end_ellipsis(Canvas& canvas, Colour colour, std::u16string_view text, Point position,
                                Point size, HAlignment h, VAlignment v) const;
    // The same, putting U+2026 in front of the end of a text that does not fit.
    void draw_text_front_ellipsis(Canvas& canvas, Colour colour, std::u16string_view text, Point position,
                                  Point size, HAlignment h, VAlignment v) const;
    // The same, putting U+2026 in the middle of a text that does not fit: the end keeps
    // two thirds of the room, or more to keep a short extension (the part from the
    // last ".") whole, and the beginning takes what is left, so names that differ
    // only at their ends stay apart.
    void draw_text_middle_ellipsis(Canvas& canvas, Colour colour, std::u16string_view text, Point position,
                                   Point size, HAlignment h, VAlignment v) const;

    double get_scale() const { return scale_; }

    // Test view of the cache: entries alive, and the references on a key's entry.
    static size_t cache_size();
    static int32_t cache_references(const FontDesc& key);

  private:
    struct Entry {
        int32_t count = 0;
        std::unique_ptr<FontRep> rep;
    };
    using Cache = std::map<FontDesc, Entry>;

    bool is_bound() const;

    static Cache* cache_;
    static int32_t users_;

    Cache::iterator entry_;
    double scale_ = 1.0;
};

}  // namespace skinner

/*
 * Turns font specs into platform fonts shared through a reference-counted map, and measures and
 * draws single-line text with them. Each Font handle holds an iterator into the map, with the
 * map's end meaning unbound; the map exists only while at least one handle does, created by the
 * first handle and deleted by the last. Drawing selects the entry's font into the device context
 * for the call and afterwards restores the previous font, colour and background mode. The three
 * ellipsis variants binary-search, by repeated measuring, for the longest part of the text that
 * fits, and never cut a surrogate pair in two.
 */
#include "skinner/font.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/log.h"
#include "base/text.h"
#include "skinner/canvas.h"

namespace skinner {

namespace {

constexpr char16_t ellipsis = u'\u2026';

// The cell height trunc(size × scale); products outside 32 bits become 0 (the default size).
int32_t scaled_height(int size, double scale) {
    double v = std::trunc(size * scale);
    // Written as a negated range test so that a NaN product, failing both comparisons, also falls
    // back to 0. Example: size 11 at scale 1.5 gives trunc(16.5) = 16.
    if (!(v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())) return 0;
    return int32_t(v);
}

bool is_high_surrogate(char16_t c) {
    return c >= 0xD800 && c < 0xDC00;
}
bool is_low_surrogate(char16_t c) {
    return c >= 0xDC00 && c < 0xE000;
}

// A cut inside a surrogate pair would show a replacement glyph: the half pair goes.
std::u16string_view whole_prefix(std::u16string_view text, size_t n) {
    // Example: for the units a, high half, low half, b, a cut at 2 would end on the high half, so
    // it becomes 1 and only "a" is kept.
    if (n > 0 && n < text.size() && is_high_surrogate(text[n - 1])) --n;
    return text.substr(0, n);
}
std::u16string_view whole_suffix(std::u16string_view text, size_t n) {
    // Likewise a suffix of 2 from those four units would start on the low half, so only "b" is
    // kept; n equal to the size is never changed.
    if (n > 0 && n < text.size() && is_low_surrogate(text[text.size() - n])) --n;
    return text.substr(text.size() - n);
}

// Keeps the font selected into a device context for a scope (nothing for no font).
class FontSelection {
  public:
    // Only a rep that holds a platform font is selected; a null rep, or a spec that made no font,
    // leaves the device context as it is and the destructor does nothing.
    FontSelection(platform::Dc* dc, const FontRep* rep) : dc_(dc), active_(rep && rep->font) {
        if (active_) previous_ = platform::select_font(dc_, rep->font.get());
    }
    ~FontSelection() {
        if (active_) platform::select_font(dc_, previous_);
    }
    FontSelection(const FontSelection&) = delete;
    FontSelection& operator=(const FontSelection&) = delete;

  private:
    platform::Dc* dc_;
    bool active_;
    platform::Font* previous_ = nullptr;
};

}  // namespace

std::optional<HAlignment> h_alignment_from_text(std::u16string_view text) {
    if (text == u"LEFT") return HAlignment::LEFT;
    if (text == u"CENTER") return HAlignment::CENTER;
    if (text == u"RIGHT") return HAlignment::RIGHT;
    return std::nullopt;
}

std::optional<VAlignment> v_alignment_from_text(std::u16string_view text) {
    if (text == u"TOP") return VAlignment::TOP;
    if (text == u"VCENTER") return VAlignment::VCENTER;
    if (text == u"BOTTOM") return VAlignment::BOTTOM;
    return std::nullopt;
}

// ---- FontDesc / FontRep -------------------------------------------------------------

bool FontDesc::operator<(const FontDesc& o) const {
    // Scale compares first, so one spec at two scales makes two entries with two platform fonts.
    if (scale != o.scale) return scale < o.scale;
    return spec < o.spec;
}

FontRep::FontRep(const FontDesc& key) {
    const char16_t* p = key.spec.data();
    const char16_t* last = p + key.spec.size();
    int values[4] = {0, 0, 0, 0};  // size, bold, italic, underline
    for (int& v : values) {
        // read_int gives null when a number is missing; the constructor then returns before any
        // font is created.
        p = liba::read_int(v, p, last);
        if (!p) return;
    }
    p = liba::skip_spaces(p, last);
    platform::LogFont log;
    log.height = scaled_height(values[0], key.scale);
    log.weight = values[1] != 0 ? platform::fw_bold : platform::fw_normal;
    // Italic and underline keep only the low byte of their numbers.
    log.italic = uint8_t(values[2]);
    log.underline = uint8_t(values[3]);
    log.char_set = platform::default_charset;
    // Everything after the spaces is the face name, spaces inside it included, cut at
    // max_face_name units.
    log.face_name.assign(p, std::min<size_t>(size_t(last - p), platform::max_face_name));
    font = platform::create_font_indirect(log);
    if (!font)
        os::get_log() << "ERROR: FontRep::FontRep() Failed to create font"
                      << "\n";
}

// ---- Font ---------------------------------------------------------------------------

Font::Cache* Font::cache_ = nullptr;
int32_t Font::users_ = 0;

void Font::add_cache_user() {
    // Only the step from 0 to 1 creates the map.
    if (users_++ == 0) cache_ = new Cache;
}

void Font::remove_cache_user() {
    if (--users_ == 0) {
        delete cache_;
        cache_ = nullptr;
    }
}

Font::Font() : Font(1.0) {}

Font::Font(double scale) : scale_(scale) {
    add_cache_user();
    // The map's end iterator marks an unbound handle; std::map never invalidates it, so is_bound
    // stays meaningful across inserts and erases.
    entry_ = cache_->end();
}

Font::Font(const Font& other) : scale_(other.scale_) {
    add_cache_user();
    entry_ = other.entry_;
    // The copy shares the entry and adds one reference, so each bound handle counts once.
    if (is_bound()) ++entry_->second.count;
}

Font& Font::operator=(const Font& other) {
    // A handle bound to the same entry, itself included, changes no count; otherwise this handle's
    // reference goes before the other's entry gains one.
    if (entry_ != other.entry_) {
        release();
        entry_ = other.entry_;
        if (is_bound()) ++entry_->second.count;
    }
    scale_ = other.scale_;
    return *this;
}

Font::~Font() {
    // release works on the map, so it must run before the last user can free it.
    release();
    remove_cache_user();
}

bool Font::is_bound() const {
    return entry_ != cache_->end();
}

void Font::release() {
    if (!is_bound()) return;
    if (--entry_->second.count == 0) cache_->erase(entry_);
    entry_ = cache_->end();
}

void Font::set_spec(const char16_t* first, const char16_t* last) {
    if (is_bound()) return;
    // The key takes the handle's own scale, so handles with different scales get different fonts
    // for one spec.
    FontDesc key{std::u16string(first, last), scale_};
    auto it = cache_->find(key);
    if (it == cache_->end()) {
        Entry entry;
        // A rep is stored even when its font could not be made, so later handles bind to the same
        // empty rep; get_handle returns it with a null font and drawing selects nothing.
        entry.rep = std::make_unique<FontRep>(key);
        it = cache_->emplace(std::move(key), std::move(entry)).first;
    }
    ++it->second.count;
    entry_ = it;
}

FontRep* Font::get_handle() const {
    return is_bound() ? entry_->second.rep.get() : nullptr;
}

Point Font::measure_text(std::u16string_view text) const {
    if (!is_bound()) return {0, 0};
    platform::DcPtr dc = platform::get_dc();
    platform::Rect rect{0, 0, 1, 1};
    int32_t height = 0;
    {
        FontSelection selection(dc.get(), get_handle());
        // The calcrect flag sizes rect instead of drawing; since left is 0 the computed right edge
        // is the width, and the returned height covers every line.
        height = platform::draw_text(dc.get(), text, &rect,
                                     platform::dt::calcrect | platform::dt::noprefix | platform::dt::vcenter);
    }
    return {text.empty() ? 0 : rect.right, height};
}

void Font::draw_text(Canvas& canvas, Colour colour, std::u16string_view text, Point position, Point size,
                     HAlignment h, VAlignment v) const {
    if (!is_bound()) return;
    platform::Dc* dc = canvas.get_dc();
    uint32_t format = platform::dt::noprefix | platform::dt::singleline;
    // LEFT and TOP need no flag: they are the zero default.
    format |= h == HAlignment::CENTER  ? platform::dt::center
              : h == HAlignment::RIGHT ? platform::dt::right
                                       : 0;
    format |= v == VAlignment::VCENTER  ? platform::dt::vcenter
              : v == VAlignment::BOTTOM ? platform::dt::bottom
                                        : 0;
    platform::Rect rect{position.x, position.y, (position + size).x, (position + size).y};
    platform::Colour old_colour = platform::set_text_color(dc, to_platform_colour(colour));
    // A transparent background paints only the glyphs over what the canvas holds.
    platform::BkMode old_mode = platform::set_bk_mode(dc, platform::BkMode::Transparent);
    {
        FontSelection selection(dc, get_handle());
        platform::draw_text(dc, text, &rect, format);
        // Mode, then colour, are put back in reverse order of setting; the font is restored as the
        // selection leaves scope.
        platform::set_bk_mode(dc, old_mode);
    }
    platform::set_text_color(dc, old_colour);
}

void Font::draw_text_end_ellipsis(Canvas& canvas, Colour colour, std::u16string_view text, Point position,
                                  Point size, HAlignment h, VAlignment v) const {
    // Only a strictly narrower text counts as fitting, so below, the whole text plus the ellipsis
    // is known not to fit.
    if (text.empty() || measure_text(text).x < size.x) {
        draw_text(canvas, colour, text, position, size, h, v);
        return;
    }
    int32_t e = measure_text(std::u16string_view(&ellipsis, 1)).x;
    size_t lo = 0, hi = text.size();
    // Invariant: lo units plus the ellipsis are narrower than size.x and hi units are not; the
    // loop stops once they are adjacent. Example: width 50, ellipsis 6, units 10 wide, 8 units: 4
    // fits (46), 6 and 5 do not, giving "abcd" and the ellipsis.
    for (;;) {
        size_t mid = (lo + hi) / 2;
        // 64-bit sums keep a wide text plus the ellipsis from overflowing.
        if (int64_t(measure_text(text.substr(0, mid)).x) + e >= size.x) {
            if (hi == mid) break;
            hi = mid;
        } else {
            if (lo == mid) break;
            lo = mid;
        }
    }
    std::u16string shown(whole_prefix(text, lo));
    shown += ellipsis;
    draw_text(canvas, colour, shown, position, size, h, v);
}

void Font::draw_text_front_ellipsis(Canvas& canvas, Colour colour, std::u16string_view text, Point position,
                                    Point size, HAlignment h, VAlignment v) const {
    if (text.empty() || measure_text(text).x < size.x) {
        draw_text(canvas, colour, text, position, size, h, v);
        return;
    }
    int32_t e = measure_text(std::u16string_view(&ellipsis, 1)).x;
    size_t lo = 0, hi = text.size();
    for (;;) {
        size_t mid = (lo + hi) / 2;
        // The test reserves twice the ellipsis width, though one is drawn, and the shortest
        // failing length hi is kept: with width 50, ellipsis 6, units 10 and 8 units, 4 fails
        // (52), 2 and 3 pass, so the last 4 units follow the ellipsis, 46 wide.
        if (int64_t(measure_text(text.substr(text.size() - mid)).x) + 2 * int64_t(e) >= size.x) {
            if (hi == mid) break;
            hi = mid;
        } else {
            if (lo == mid) break;
            lo = mid;
        }
    }
    std::u16string shown(1, ellipsis);
    shown += whole_suffix(text, hi);
    draw_text(canvas, colour, shown, position, size, h, v);
}

void Font::draw_text_middle_ellipsis(Canvas& canvas, Colour colour, std::u16string_view text, Point position,
                                     Point size, HAlignment h, VAlignment v) const {
    if (text.empty() || measure_text(text).x < size.x) {
        draw_text(canvas, colour, text, position, size, h, v);
        return;
    }
    // The width head and tail share beside the ellipsis; negative when the ellipsis alone does not
    // fit, and then both parts come out empty.
    const int64_t room = int64_t(size.x) - measure_text(std::u16string_view(&ellipsis, 1)).x;
    auto width = [&](std::u16string_view part) { return int64_t(measure_text(part).x); };
    // The largest n in 0..text.size() for which fits(n) holds; fits(0) always does
    // and fits is monotonic, text widths being sums of whole advances.
    auto longest = [&](auto fits) {
        size_t lo = 0, hi = text.size();
        while (lo < hi) {
            const size_t mid = (lo + hi + 1) / 2;
            if (fits(mid))
                lo = mid;
            else
                hi = mid - 1;
        }
        return lo;
    };
    // An extension is worth keeping whole while it is short, as names go.
    constexpr size_t kLongestExtension = 8;
    const size_t dot = text.rfind(u'.');
    // The extension counts its dot; a dot at index 0 or an end longer than 8 units gives none.
    const size_t extension =
        dot != std::u16string_view::npos && dot > 0 && text.size() - dot <= kLongestExtension
            ? text.size() - dot
            : 0;
    // Capped at room - 1 so the tail alone stays narrower than room. Example: width 100, ellipsis
    // 10, units 10 wide, "report_final.docx": room 90; two thirds, 60, beats the extension's 50,
    // so the tail is "l.docx" (60).
    const int64_t tail_room =
        std::min(std::max(room * 2 / 3, width(text.substr(text.size() - extension))), room - 1);
    const std::u16string_view tail = whole_suffix(
        text, longest([&](size_t n) { return width(text.substr(text.size() - n)) <= tail_room; }));
    const int64_t tail_width = width(tail);
    // The head never reaches the tail, so at least one unit is dropped; in the example n stays
    // under 3, giving "re…l.docx", 90 wide.
    const size_t head = longest([&](size_t n) {
        return n + tail.size() < text.size() && width(text.substr(0, n)) + tail_width < room;
    });
    std::u16string shown(whole_prefix(text, head));
    shown += ellipsis;
    shown += tail;
    draw_text(canvas, colour, shown, position, size, h, v);
}

size_t Font::cache_size() {
    // Zero when no handle exists and the map is gone.
    return cache_ ? cache_->size() : 0;
}

int32_t Font::cache_references(const FontDesc& key) {
    if (!cache_) return 0;
    auto it = cache_->find(key);
    return it == cache_->end() ? 0 : it->second.count;
}

}  // namespace skinner

// Fonts and text: faces found by fontconfig and rendered by FreeType (the only file
// that includes either), or the fixed-cell test font; line layout, alignment, clipping
// and coverage blending on 32-bit surfaces.
#include "platform/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/gdi/surface.h"
#include "platform/utf.h"

namespace platform {

namespace {

// The cell height of the default size (height 0) and of the stock font.
constexpr int32_t default_cell = 16;
// Skin sizes come from files: a cell above this is drawn at this size.
constexpr int32_t max_cell = 1024;
// Measuring needs only advances, which are small and kept apart from coverage: a font
// keeps this many before it starts its advances over.
constexpr size_t max_cached_metrics = 65536;
// Coverage is large at large cells (a megabyte a glyph near the largest): a font keeps
// this many glyphs or bytes of it, dropping the least recently drawn first.
constexpr size_t max_cached_glyphs = 2048;
constexpr size_t max_cached_bytes = size_t(4) << 20;

std::atomic<int32_t> test_glyph_width{0};

// FreeType's library and fontconfig are shared by every font; making and freeing
// faces is not thread-safe in FreeType, so it happens under this lock.
std::mutex library_mutex;

FT_Library library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        return FT_Init_FreeType(&l) == 0 ? l : nullptr;
    }();
    return lib;
}

// What layout needs of a glyph, taken from its outline without rendering it.
struct GlyphMetrics {
    int32_t advance = 0;
    // Where coverage can lie, from the pen position and the baseline (up is positive):
    // the outline's bounds rounded outwards with a pixel to spare. Empty for a glyph
    // that draws nothing (a blank); `ink_known` false when no bounds could be taken.
    bool ink_known = false;
    int64_t ink_left = 0, ink_right = 0, ink_bottom = 0, ink_top = 0;
};

struct Coverage {
    int32_t left = 0;  // from the pen position to the first coverage column
    int32_t top = 0;   // from the baseline up to the first coverage row
    int32_t width = 0;
    int32_t rows = 0;
    std::vector<uint8_t> bytes;       // width × rows, 0 (none) to 255 (full)
    std::list<char32_t>::iterator used;  // place in the font's least-recently-used order
};

// Rectangles in surface coordinates, in 64 bits so that far-off arguments cannot
// overflow.
struct Box {
    int64_t left, top, right, bottom;
    bool is_empty() const { return right <= left || bottom <= top; }
    Box meet(const Box& o) const {
        return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
                std::min(bottom, o.bottom)};
    }
};

// Lines of a text: CR LF, CR and LF each end one.
std::vector<std::u16string_view> split_lines(std::u16string_view text) {
    std::vector<std::u16string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

void fill_box(Bitmap* s, const Box& b, uint32_t xrgb) {
    for (int64_t y = b.top; y < b.bottom; ++y) {
        uint32_t* row = s->xrgb_row(int32_t(y));
        std::fill(row + b.left, row + b.right, xrgb);
    }
}

// dst + (src − dst) × coverage / 255 per channel, rounded.
uint32_t blend(uint32_t dst, uint32_t src, uint32_t coverage) {
    uint32_t out = dst & 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        int32_t d = int32_t(dst >> shift & 0xFF), c = int32_t(src >> shift & 0xFF);
        int32_t v = d + ((c - d) * int32_t(coverage) + (c >= d ? 127 : -127)) / 255;
        out |= uint32_t(v) << shift;
    }
    return out;
}

}  // namespace

class Font {
  public:
    explicit Font(const LogFont& log) : log(log) {}
    ~Font() {
        if (face) {
            std::lock_guard lock(library_mutex);
            FT_Done_Face(face);
        }
    }

    // Sizes the cell; false when the face cannot take the size.
    bool set_up_face(FT_Face f, bool want_bold, bool want_italic);
    void set_up_fixed(int32_t glyph_width);
    const GlyphMetrics& metrics(char32_t c);
    // The rendered glyph; valid until the next call. Null when it draws nothing.
    const Coverage* coverage(char32_t c);
    int32_t width_of(std::u16string_view text);
    void draw_line(Bitmap* s, const Box& clip, std::u16string_view text, int64_t x, int64_t top,
                   uint32_t xrgb);

    LogFont log;
    int32_t cell = default_cell;
    int32_t ascent = default_cell;
    int32_t underline_top = 0;  // from the cell's top
    int32_t underline_thickness = 1;
    int32_t fixed_width = 0;  // > 0: the fixed-cell test font

  private:
    FT_Face face = nullptr;
    bool synth_bold = false;
    bool synth_oblique = false;
    std::unordered_map<char32_t, GlyphMetrics> metric_cache;
    std::unordered_map<char32_t, Coverage> coverage_cache;
    std::list<char32_t> recently_used;  // most recent first
    size_t cached_bytes = 0;

    // Loads the glyph's outline into the face's slot, slanted and emboldened as the
    // font asks. Measuring and drawing both start here, so their advances agree.
    bool load(char32_t c);
};

namespace {

int32_t requested_cell(int32_t height) {
    if (height == 0) return default_cell;
    int64_t h = height < 0 ? -int64_t(height) : height;
    return int32_t(std::min<int64_t>(h, max_cell));
}

// Windows' cell: the face's Windows ascent and descent when it has them, else its
// ascender and descender.
void face_extent(FT_Face f, int32_t& up, int32_t& down) {
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
    if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
        up = os2->usWinAscent;
        down = os2->usWinDescent;
    } else {
        up = f->ascender;
        down = -f->descender;
    }
    if (up + down <= 0) {
        up = f->units_per_EM * 4 / 5;
        down = f->units_per_EM - up;
    }
}

}  // namespace

bool Font::set_up_face(FT_Face f, bool want_bold, bool want_italic) {
    face = f;
    if (!FT_IS_SCALABLE(f) || f->units_per_EM == 0) return false;
    int32_t up = 0, down = 0;
    face_extent(f, up, down);
    double total = double(up) + down;
    double em = 0;
    if (log.height < 0) {
        em = requested_cell(log.height);
        cell = std::max<int32_t>(1, int32_t(std::lround(em * total / f->units_per_EM)));
    } else {
        cell = requested_cell(log.height);
        em = cell * double(f->units_per_EM) / total;
    }
    if (cell > max_cell) cell = max_cell;
    if (FT_Set_Char_Size(f, 0, FT_F26Dot6(std::lround(em * 64)), 72, 72) != 0) return false;
    ascent = int32_t(std::lround(cell * up / total));

    double px = em / f->units_per_EM;
    underline_thickness = std::max<int32_t>(1, int32_t(std::lround(f->underline_thickness * px)));
    // The face gives the underline's centre, negative below the baseline.
    underline_top = ascent - int32_t(std::lround(f->underline_position * px)) - underline_thickness / 2;
    underline_top = std::clamp(underline_top, 0, std::max(0, cell - underline_thickness));

    synth_bold = want_bold && !(f->style_flags & FT_STYLE_FLAG_BOLD);
    synth_oblique = want_italic && !(f->style_flags & FT_STYLE_FLAG_ITALIC);
    return true;
}

void Font::set_up_fixed(int32_t glyph_width) {
    fixed_width = glyph_width;
    cell = requested_cell(log.height);
    ascent = cell - cell / 5;
    underline_thickness = 1;
    underline_top = std::min(ascent + 1, cell - 1);
}

bool Font::load(char32_t c) {
    FT_UInt index = FT_Get_Char_Index(face, c);
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return false;
    if (synth_oblique) FT_GlyphSlot_Oblique(face->glyph);
    if (synth_bold) FT_GlyphSlot_Embolden(face->glyph);
    return true;
}

const GlyphMetrics& Font::metrics(char32_t c) {
    if (auto it = metric_cache.find(c); it != metric_cache.end()) return it->second;
    if (metric_cache.size() >= max_cached_metrics) metric_cache.clear();
    GlyphMetrics& m = metric_cache[c];
    // Control characters (line breaks in a single line among them) take no room.
    if (c < 0x20) {
        m.ink_known = true;
        return m;
    }
    if (fixed_width > 0) {
        m.advance = fixed_width;  // drawn as a box of the cell, never rendered
        return m;
    }
    if (!load(c)) {
        m.ink_known = true;
        return m;
    }
    FT_GlyphSlot slot = face->glyph;
    m.advance = std::max<int32_t>(0, int32_t((slot->advance.x + 32) >> 6));
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        m.ink_known = true;
        if (slot->outline.n_points > 0) {
            FT_BBox box;
            FT_Outline_Get_CBox(&slot->outline, &box);
            m.ink_left = (int64_t(box.xMin) >> 6) - 1;
            m.ink_bottom = (int64_t(box.yMin) >> 6) - 1;
            m.ink_right = ((int64_t(box.xMax) + 63) >> 6) + 1;
            m.ink_top = ((int64_t(box.yMax) + 63) >> 6) + 1;
        }
    }
    return m;
}

const Coverage* Font::coverage(char32_t c) {
    if (auto it = coverage_cache.find(c); it != coverage_cache.end()) {
        recently_used.splice(recently_used.begin(), recently_used, it->second.used);
        return &it->second;
    }
    if (c < 0x20 || fixed_width > 0 || !load(c)) return nullptr;
    FT_GlyphSlot slot = face->glyph;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return nullptr;
    const FT_Bitmap& b = slot->bitmap;
    if (b.pixel_mode != FT_PIXEL_MODE_GRAY && b.pixel_mode != FT_PIXEL_MODE_MONO) return nullptr;
    if (b.width == 0 || b.rows == 0) return nullptr;
    size_t bytes = size_t(b.width) * size_t(b.rows);
    // Room for the new glyph; the least recently drawn go first.
    while (!recently_used.empty() &&
           (coverage_cache.size() >= max_cached_glyphs || cached_bytes + bytes > max_cached_bytes)) {
        auto old = coverage_cache.find(recently_used.back());
        cached_bytes -= old->second.bytes.size();
        coverage_cache.erase(old);
        recently_used.pop_back();
    }
    Coverage& g = coverage_cache[c];
    recently_used.push_front(c);
    g.used = recently_used.begin();
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = int32_t(b.width);
    g.rows = int32_t(b.rows);
    g.bytes.resize(bytes);
    cached_bytes += bytes;
    for (int32_t y = 0; y < g.rows; ++y) {
        const uint8_t* row = b.buffer + (b.pitch >= 0 ? y : y - g.rows + 1) * b.pitch;
        for (int32_t x = 0; x < g.width; ++x) {
            uint8_t v = b.pixel_mode == FT_PIXEL_MODE_GRAY ? row[x] : (row[x / 8] >> (7 - x % 8) & 1) * 255;
            g.bytes[size_t(y) * size_t(g.width) + size_t(x)] = v;
        }
    }
    return &g;
}

int32_t Font::width_of(std::u16string_view text) {
    int64_t w = 0;
    for (size_t i = 0; i < text.size();)
        w += metrics(next_code_point(text, i)).advance;
    return int32_t(std::min<int64_t>(w, INT32_MAX));
}

void Font::draw_line(Bitmap* s, const Box& clip, std::u16string_view text, int64_t x, int64_t top,
                     uint32_t xrgb) {
    int64_t start = x;
    int64_t baseline = top + ascent;
    for (size_t i = 0; i < text.size();) {
        char32_t c = next_code_point(text, i);
        const GlyphMetrics& m = metrics(c);
        int32_t advance = m.advance;  // the reference may not outlive the next lookup
        // A glyph whose outline lies outside the clip is never rendered: long texts at
        // large sizes mostly fall outside their rectangle.
        bool visible = !m.ink_known || !clip.meet({x + m.ink_left, baseline - m.ink_top, x + m.ink_right,
                                                   baseline - m.ink_bottom})
                                            .is_empty();
        if (fixed_width > 0) {
            Box b = clip.meet({x, top, x + advance, top + cell});
            if (!b.is_empty()) fill_box(s, b, xrgb);
        } else if (const Coverage* g = visible ? coverage(c) : nullptr) {
            int64_t gx = x + g->left, gy = baseline - g->top;
            Box b = clip.meet({gx, gy, gx + g->width, gy + g->rows});
            for (int64_t y = b.top; y < b.bottom; ++y) {
                uint32_t* row = s->xrgb_row(int32_t(y));
                const uint8_t* cov = g->bytes.data() + (y - gy) * g->width;
                for (int64_t px = b.left; px < b.right; ++px) {
                    uint32_t v = cov[px - gx];
                    if (v == 255)
                        row[px] = xrgb | (row[px] & 0xFF000000);
                    else if (v != 0)
                        row[px] = blend(row[px], xrgb, v);
                }
            }
        }
        x += advance;
    }
    if (log.underline && x > start) {
        Box b = clip.meet({start, top + underline_top, x, top + underline_top + underline_thickness});
        if (!b.is_empty()) fill_box(s, b, xrgb);
    }
}

void FontDeleter::operator()(Font* font) const {
    delete font;
}

namespace {

// Opens the installed face closest to the description; null when there is none.
FT_Face open_face(const LogFont& log, bool bold, bool italic) {
    // Fontconfig's configuration is freed at exit so that leak checks see a clean heap.
    static bool fc_ready = [] {
        if (FcInit() != FcTrue) return false;
        std::atexit([] { FcFini(); });
        return true;
    }();
    if (!fc_ready || !library()) return nullptr;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return nullptr;
    std::string family = to_utf8(log.face_name);
    if (!family.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    FT_Face face = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        if (FT_New_Face(library(), reinterpret_cast<const char*>(file), index, &face) != 0) face = nullptr;
    }
    FcPatternDestroy(match);
    return face;
}

Font* stock_font() {
    // Made on first use and kept for the process, like the handheld's stock objects.
    static Font* fixed = nullptr;
    static Font* real = nullptr;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    int32_t w = test_glyph_width.load();
    if (w > 0) {
        if (!fixed || fixed->fixed_width != w) {
            delete fixed;
            fixed = create_font_indirect({}).release();
        }
        return fixed;
    }
    if (!real) real = create_font_indirect({}).release();
    return real;
}

Font* font_of(Dc* dc) {
    return dc->font ? dc->font : stock_font();
}

}  // namespace

FontPtr create_font_indirect(const LogFont& log_font) {
    LogFont log = log_font;
    if (log.face_name.size() > max_face_name) log.face_name.resize(max_face_name);
    FontPtr font(new Font(log));
    if (int32_t w = test_glyph_width.load(); w > 0) {
        font->set_up_fixed(w);
        return font;
    }
    bool bold = log.weight >= 600, italic = log.italic != 0;
    FT_Face face = nullptr;
    {
        std::lock_guard lock(library_mutex);
        face = open_face(log, bold, italic);
    }
    // The font owns the face from here on, and frees it when it cannot take the size.
    if (!face || !font->set_up_face(face, bold, italic)) return nullptr;
    return font;
}

Font* shared_font(const LogFont& log_font) {
    struct Made {
        LogFont log;
        int32_t test_width;  // the fixed-cell test font is another font
        FontPtr font;
    };
    static std::vector<Made>* made = new std::vector<Made>;  // kept to the very end
    const int32_t test_width = test_glyph_width.load();
    for (const Made& m : *made)
        if (m.log == log_font && m.test_width == test_width) return m.font.get();
    made->push_back({log_font, test_width, create_font_indirect(log_font)});
    return made->back().font.get();
}

bool get_object(const Font* font, LogFont* log_font) {
    if (!font || !log_font) return false;
    *log_font = font->log;
    return true;
}

Font* select_font(Dc* dc, Font* font) {
    if (!dc) return nullptr;
    Font* previous = dc->font;
    dc->font = font;
    return previous;
}

bool get_text_metrics(Dc* dc, TextMetrics* metrics) {
    if (!dc || !metrics) return false;
    Font* f = font_of(dc);
    if (!f) return false;
    *metrics = {f->cell, f->ascent, f->cell - f->ascent};
    return true;
}

bool get_text_extent_point32(Dc* dc, std::u16string_view text, Point* size) {
    if (!dc || !size) return false;
    Font* f = font_of(dc);
    if (!f) return false;
    *size = {f->width_of(text), f->cell};
    return true;
}

int32_t draw_text(Dc* dc, std::u16string_view text, Rect* rect, uint32_t format) {
    if (!dc || !rect) return 0;
    Font* f = font_of(dc);
    if (!f) return 0;
    bool single = format & dt::singleline;
    std::vector<std::u16string_view> lines = single ? std::vector{text} : split_lines(text);
    int64_t text_height = int64_t(lines.size()) * f->cell;

    if (format & dt::calcrect) {
        int64_t widest = 0;
        for (auto line : lines)
            widest = std::max<int64_t>(widest, f->width_of(line));
        rect->right = int32_t(std::clamp<int64_t>(rect->left + widest, INT32_MIN, INT32_MAX));
        rect->bottom = int32_t(std::clamp<int64_t>(rect->top + text_height, INT32_MIN, INT32_MAX));
        return int32_t(std::min<int64_t>(text_height, INT32_MAX));
    }

    int64_t top = rect->top;
    if (single && (format & dt::vcenter))
        top += (int64_t(rect->bottom) - rect->top - text_height) / 2;
    else if (single && (format & dt::bottom))
        top = int64_t(rect->bottom) - text_height;
    int64_t drawn_height = top - rect->top + text_height;

    Bitmap* s = dc->surface();
    if (s && s->is_xrgb()) {
        Rect d = dc->drawable();
        Box clip{d.left, d.top, d.right, d.bottom};
        int64_t ox = dc->origin.x, oy = dc->origin.y;
        if (!(format & dt::noclip))
            clip = clip.meet({rect->left + ox, rect->top + oy, rect->right + ox, rect->bottom + oy});
        uint32_t xrgb = colour_to_xrgb(dc->text_colour);
        for (size_t i = 0; i < lines.size() && !clip.is_empty(); ++i) {
            int64_t x = rect->left;
            if (format & (dt::center | dt::right)) {
                int64_t slack = int64_t(rect->right) - rect->left - f->width_of(lines[i]);
                x += (format & dt::center) ? slack / 2 : slack;
            }
            f->draw_line(s, clip, lines[i], x + ox, top + int64_t(i) * f->cell + oy, xrgb);
        }
    }
    return int32_t(std::clamp<int64_t>(drawn_height, INT32_MIN, INT32_MAX));
}

void set_test_font(int32_t glyph_width) {
    test_glyph_width.store(std::max(0, glyph_width));
}

}  // namespace platform

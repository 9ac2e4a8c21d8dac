/*
 * Implements the segment-style text control. reload_skin reads the alignment, the text and one
 * picture per supported character into symbols. layout splits the text at newlines into lines and
 * sums their measured sizes into extent; both reload_skin and set_text end by calling it, so lines
 * and extent follow each new text or skin. paint measures each line again to place it, drawing
 * symbols left to right and lines top to bottom.
 */
#include "skinner/controls/lcd.h"

#include <algorithm>

#include "skinner/canvas.h"

namespace skinner {

ControlLCD::ControlLCD(Container* parent, std::u16string_view name_or_kind, int32_t mode)
    : Control(parent, name_or_kind, mode) {
    // The control never takes the keyboard focus.
    set_want_focus(false);
}

ControlLCD::~ControlLCD() = default;

Point ControlLCD::get_skin_size() {
    // The skin size holds unless the laid-out text is larger: skin (40, 10) and extent (56, 8)
    // give (56, 10).
    return max_point(skin_size, extent);
}

void ControlLCD::reload_skin() {
    Control::reload_skin();
    // Only a parsed value is stored, so an empty or unrecognised "HAlignment" keeps the alignment
    // already set.
    if (auto h = h_alignment_from_text(get_string(u"HAlignment", u""))) h_alignment = int32_t(*h);
    // The current text is the default, so a skin without "Text" keeps what set_text stored.
    text = get_string(u"Text", text);
    auto load = [this](char16_t c, std::u16string_view suffix) {
        // Every listed character gets an entry, a default Picture when the skin lacks the
        // property; only characters outside these lists are absent from symbols.
        symbols[c] = get_picture(u"Symbol" + std::u16string(suffix), Picture());
    };
    for (char16_t c = u'a'; c <= u'z'; ++c) load(c, std::u16string(1, c));
    for (char16_t c = u'A'; c <= u'Z'; ++c) load(c, std::u16string(1, c));
    for (char16_t c = u'0'; c <= u'9'; ++c) load(c, std::u16string(1, c));
    load(u',', u"Comma");
    load(u':', u"Colon");
    load(u'.', u"Dot");
    load(u'-', u"Dash");
    load(u' ', u"Space");
    // Picture sizes may have changed, so lines and extent are rebuilt.
    layout();
}

void ControlLCD::set_text(const std::u16string& t) {
    // An equal text costs no layout and no repaint.
    if (t == text) return;
    text = t;
    layout();
    invalidate();
}

Point ControlLCD::measure_line(std::u16string_view line) const {
    Point s;
    for (char16_t c : line) {
        auto it = symbols.find(c);
        // A character without a symbol adds neither width nor height.
        if (it == symbols.end()) continue;
        Point p = it->second.get_size();
        s.x += p.x;
        s.y = std::max(s.y, p.y);
    }
    return s;
}

void ControlLCD::layout() {
    // Starting from one empty line makes empty text one line, and "ab\n" two lines, "ab" and "".
    lines.assign(1, std::u16string());
    for (char16_t c : text) {
        if (c == u'\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    // Lines measuring (30, 8) and (20, 10) give extent (30, 18): widest line, summed heights.
    extent = Point{};
    for (const std::u16string& line : lines) {
        Point s = measure_line(line);
        extent.x = std::max(extent.x, s.x);
        extent.y += s.y;
    }
}

void ControlLCD::paint(Canvas& canvas, const Point&, const Point&) {
    // Symbols beyond the control's rectangle are clipped until reset_clip at the end.
    canvas.set_clip(position, size);
    int32_t y = position.y;
    for (const std::u16string& line : lines) {
        Point s = measure_line(line);
        int32_t x = position.x;
        // Width 100 and a 40-wide line start at offset 60 when right-aligned and 30 when centred;
        // a line wider than the control gets a negative offset and its start is clipped.
        if (h_alignment == int32_t(HAlignment::RIGHT)) x = position.x + size.x - s.x;
        if (h_alignment == int32_t(HAlignment::CENTER)) x = position.x + (size.x - s.x) / 2;
        for (char16_t c : line) {
            auto it = symbols.find(c);
            if (it == symbols.end()) continue;
            Point p = it->second.get_size();
            it->second.draw(canvas, Point{x, y}, p);
            x += p.x;
        }
        // Each line advances by its tallest symbol, the same height that layout summed into
        // extent.
        y += s.y;
    }
    canvas.reset_clip();
}

}  // namespace skinner

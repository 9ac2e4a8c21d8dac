#include "skinner/controls/frame.h"

#include <algorithm>
#include <optional>

#include "skinner/canvas.h"

namespace skinner {

ControlFrame::ControlFrame(Container* parent, std::u16string_view name_or_kind, int32_t mode)
    : Control(parent, name_or_kind, mode) {
    set_want_focus(false);
}

ControlFrame::~ControlFrame() = default;

Point ControlFrame::get_skin_size() {
    return max_point(skin_size, extent);
}

void ControlFrame::reload_skin() {
    Control::reload_skin();
    border_min = get_point(u"BorderMin", Point{});
    border_max = get_point(u"BorderMax", border_min);
    h_alignment = int32_t(h_alignment_from_text(get_string(u"HAlignment", u"")).value_or(HAlignment::CENTER));
    v_alignment = int32_t(v_alignment_from_text(get_string(u"VAlignment", u"")).value_or(VAlignment::VCENTER));
    picture = get_picture(u"Normal", picture);
    font = get_font(u"Normal", Font());
    colour = get_colour(u"Normal", colour);
    disabled_colour = get_colour(u"Disabled", colour);
    text = get_string(u"Text", text);
    wrap = get_int(u"Wrap", 0) != 0;
    auto_size = get_int(u"AutoSize", 0) != 0;
    ellipsis = get_int(u"Ellipsis", 0) != 0;
    layout_text(text);
}

void ControlFrame::layout_text(const std::u16string& t) {
    lines.clear();
    if (!wrap) {
        lines.push_back(t);
    } else {
        // Greedy: a line breaks at its last blank once the text up to the next blank
        // (or forced break) is wider than the room. A word wider than the room alone (a
        // long path) is cut, so that none of it runs out of sight: after its last "/"
        // that fits, else after the last character that fits.
        const int32_t room = skin_size.x - border_min.x - border_max.x;
        std::u16string_view all(t);
        size_t start = 0;
        std::optional<size_t> blank;  // the last blank on the current line
        auto too_wide = [&](size_t end) { return font.measure_text(all.substr(start, end - start)).x > room; };
        auto break_at_blank = [&] {
            lines.emplace_back(all.substr(start, *blank - start));
            start = *blank + 1;
            blank.reset();
        };
        auto cut_word = [&](size_t end) {
            while (cut_long_words && end - start > 1 && too_wide(end)) {
                // The longest head that fits, at least one character (the width grows with the length).
                size_t fits = start + 1, over = end;
                while (over - fits > 1) {
                    size_t mid = fits + (over - fits) / 2;
                    (too_wide(mid) ? over : fits) = mid;
                }
                size_t cut = fits;
                size_t slash = all.substr(start, fits - start).find_last_of(u'/');
                if (slash != std::u16string_view::npos && slash > 0) cut = start + slash + 1;
                // A character of two code units stays whole.
                if (all[cut] >= 0xDC00 && all[cut] <= 0xDFFF) cut += cut - start > 1 ? -1 : 1;
                if (cut >= end) break;
                lines.emplace_back(all.substr(start, cut - start));
                start = cut;
            }
        };
        size_t i = 0;
        for (;;) {
            size_t forced = 0;  // length of the line end at i; the text's end drops nothing
            bool at_end = i >= all.size();
            if (!at_end) {
                if (all[i] == u'\n')
                    forced = 1;
                else if (!line_separator.empty() && all.substr(i).starts_with(line_separator))
                    forced = line_separator.size();
            }
            if (at_end || forced) {
                if (blank && too_wide(i)) break_at_blank();
                if (!blank) cut_word(i);
                lines.emplace_back(all.substr(start, i - start));
                if (at_end) break;
                i += forced;
                start = i;
                blank.reset();
                continue;
            }
            if (all[i] <= u' ') {
                if (blank && too_wide(i)) {
                    break_at_blank();
                    continue;  // this blank again, against the new line
                }
                if (!blank) cut_word(i);
                blank = i;
            }
            ++i;
        }
    }
    extent = Point{};
    if (auto_size) {
        for (const std::u16string& line : lines) {
            Point s = font.measure_text(line);
            extent.x = std::max(extent.x, s.x);
            extent.y += s.y;
        }
    }
    extent = extent + border_min + border_max;
}

void ControlFrame::set_text(const std::u16string& t) {
    if (t == text) return;
    text = t;
    layout_text(t);
    invalidate();
}

void ControlFrame::set_text_colour(const Colour& c) {
    if (c == colour) return;
    colour = c;
    invalidate();
}

Point ControlFrame::text_origin(int32_t total) const {
    switch (VAlignment(v_alignment)) {
        case VAlignment::TOP:
            return position + border_min;
        case VAlignment::BOTTOM:
            return Point{position.x, position.y + size.y - border_max.y - total};
        default: {
            int32_t c = (size.y - total) / 2;
            return Point{position.x + border_min.x, position.y + border_min.y + (c < 1 ? 0 : c)};
        }
    }
}

int32_t ControlFrame::lines_height() const {
    int32_t total = 0;
    for (const std::u16string& line : lines) total += font.measure_text(line).y;
    return total;
}

void ControlFrame::paint(Canvas& canvas, const Point& dirty_position, const Point& dirty_size) {
    picture.draw(canvas, position, size);
    Point at = text_origin(lines_height());
    for (const std::u16string& line : lines) {
        int32_t h = font.measure_text(line).y;
        Point box{size.x - border_max.x, h - border_max.y};
        if (ellipsis)
            font.draw_text_end_ellipsis(canvas, get_shown_colour(), line, at, box, HAlignment(h_alignment),
                                        VAlignment::VCENTER);
        else
            font.draw_text(canvas, get_shown_colour(), line, at, box, HAlignment(h_alignment), VAlignment::VCENTER);
        at.y += h;
    }
    Control::paint(canvas, dirty_position, dirty_size);
}

Control* make_skin_frame(Container* parent, std::u16string_view name) {
    return new ControlFrame(parent, name, MODE_SKIN_KIND);
}

}  // namespace skinner

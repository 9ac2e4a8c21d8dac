#include "skinner/controls/frame.h"

#include <algorithm>
#include <climits>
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
    first_line = 0;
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

void ControlFrame::set_line_separator(const std::u16string& s) {
    if (s == line_separator) return;
    line_separator = s;
    layout_text(text);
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

ControlFrame::ShownLines ControlFrame::shown_lines() const {
    const int32_t total = lines_height();
    const int32_t room = size.y - border_min.y - border_max.y;
    if (!wrap || total <= room) return {0, lines.size(), total, false};
    // The last lines fill the frame at the end of the scroll.
    size_t last = lines.size() - 1;
    for (int32_t h = font.measure_text(lines[last]).y; last > 0; --last) {
        h += font.measure_text(lines[last - 1]).y;
        if (h > room) break;
    }
    const size_t first = std::min(first_line, last);
    // The lines from the first that fit whole; at least one, so a frame lower than
    // a line still shows something.
    size_t n = 0;
    for (int32_t h = 0; first + n < lines.size(); ++n) {
        h += font.measure_text(lines[first + n]).y;
        if (h > room && n > 0) break;
    }
    return {first, n, total, true};
}

size_t ControlFrame::first_shown_line() const {
    return shown_lines().first;
}

size_t ControlFrame::shown_line_count() const {
    return shown_lines().count;
}

bool ControlFrame::scroll_lines(int32_t n) {
    const ShownLines shown = shown_lines();
    if (!shown.overflow) return false;
    const size_t now = shown.first;
    first_line = n < 0 ? now - std::min(now, size_t(-int64_t(n))) : now + size_t(n);
    if (first_shown_line() == now) return false;
    invalidate();
    return true;
}

bool ControlFrame::scroll_by_key(Key key) {
    if (key == KEY_DOWN) return scroll_lines(1);
    if (key == KEY_UP) return scroll_lines(-1);
    return false;
}

void ControlFrame::on_tap_down(const Point& p, bool) {
    drag_y = p.y;
    drag_first = first_shown_line();
}

void ControlFrame::on_mouse_move(const Point& p) {
    if (!drag_y || lines.empty()) return;
    // A line on for each line height the stylus moved up since it went down.
    const int32_t line = std::max(1, lines_height() / int32_t(lines.size()));
    const int64_t target = std::max<int64_t>(0, int64_t(drag_first) + (*drag_y - p.y) / line);
    scroll_lines(int32_t(std::min<int64_t>(target - int64_t(first_shown_line()), INT32_MAX)));
}

void ControlFrame::on_tap_up(const Point&, bool) {
    drag_y.reset();
}

void ControlFrame::paint(Canvas& canvas, const Point& dirty_position, const Point& dirty_size) {
    picture.draw(canvas, position, size);
    // Lines taller than the frame show whole from the first one scrolled to, from the top.
    const ShownLines shown = shown_lines();
    Point at = shown.overflow ? position + border_min : text_origin(shown.total_height);
    for (size_t i = shown.first; i < shown.first + shown.count; ++i) {
        const std::u16string& line = lines[i];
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

/*
 * Implements a scroll bar whose five button parts pass taps, held repeats and drags back to the
 * owning bar. The bar turns these into a clamped position and lays the parts out in proportion to
 * it. Every position change goes through set_position_wide. It first repairs Min, Max and Page in
 * place, then clamps the position, and only when the stored value really changes it raises
 * on_scroll and repaints. step moves by line_step or by Page, depending on which part called it.
 * drag_track turns the track's edge into a fraction of the free length. set_rect reads the range,
 * page and position as fractions and places the parts along the axis that Vertical picks.
 */
#include "skinner/controls/scroll_bar.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace skinner {

namespace {

// A layout value in doubles truncated toward zero, kept inside 32 bits: a skin that
// leaves the position outside a new range must not make the conversion overflow.
int32_t truncate_to_int(double v) {
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    // NaN has no place in any clamp's order, so it is mapped to 0 before clamping.
    if (std::isnan(v)) return 0;
    return int32_t(std::clamp(std::trunc(v), lo, hi));
}

// Saturates rather than wraps: a 64-bit sum past either end of the 32-bit range becomes that end.
int32_t clamp_to_int(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

// ---- the parts -----------------------------------------------------------------------

ControlScrollBar::Button::Button(ControlScrollBar* owner_, Container* parent_, std::u16string_view kind_)
    : ControlButton(parent_, kind_, MODE_KIND_ONLY), owner(owner_) {
    set_want_focus(false);
}

void ControlScrollBar::Button::on_tap_down(const Point& p, bool double_tap) {
    if (repeat_interval != 0) {
        // With the countdown at 5, the ticks take it to 4, 3, 2, 1, 0 and then -1. So the first
        // repeat step comes on the sixth tick, and every tick after that steps again.
        repeat_countdown = 5;
        start_timer(repeat_interval);
    }
    // The pointer's offset inside the part; on_mouse_move subtracts it so the part's edge keeps
    // that same distance from the pointer.
    grab_offset = p - position;
    // Called for every part, the track included; step does nothing for the track, so tapping it
    // never moves the position.
    owner->step(this);
    ControlButton::on_tap_down(p, double_tap);
}

void ControlScrollBar::Button::on_timer(int32_t) {
    if (!tap_pressed) return;
    // The countdown keeps falling while the part is held; the guard stops it at the smallest int32
    // instead of letting it wrap to a positive value.
    if (repeat_countdown > std::numeric_limits<int32_t>::min()) --repeat_countdown;
    if (repeat_countdown < 0 && is_enabled()) owner->step(this);
}

void ControlScrollBar::Button::on_mouse_move(const Point& p) {
    ControlButton::on_mouse_move(p);
    // For example, a track grabbed 3 px below its top with the pointer now at y = 50 passes a top
    // edge of 47. drag_track ignores every part but the track.
    if (tap_pressed) owner->drag_track(this, p - grab_offset);
}

void ControlScrollBar::Button::on_tap_up(const Point& p, bool double_tap) {
    // The timer stops before the base handles the release, so no repeat step follows it; on_timer
    // also checks tap_pressed.
    stop_timer();
    ControlButton::on_tap_up(p, double_tap);
}

// ---- the bar -------------------------------------------------------------------------

ControlScrollBar::ControlScrollBar(Container* parent_, std::u16string_view name_or_kind, int32_t mode_)
    : ControlPanel(parent_, name_or_kind, mode_),
      min_arrow(this, &panel_container, get_string(u"KindMin", u"")),
      max_arrow(this, &panel_container, get_string(u"KindMax", u"")),
      page_before(this, &panel_container, get_string(u"KindSpace", u"")),
      page_after(this, &panel_container, get_string(u"KindSpace", u"")),
      track(this, &panel_container, get_string(u"KindTrack", u"")) {
    // The empty range clamps the page of 1 to 0.
    set_position(0);
}

ControlScrollBar::~ControlScrollBar() = default;

// The values are stored as read, so Page may exceed Max - Min and the position may fall outside
// the range until the next set_position.
void ControlScrollBar::reload_skin() {
    ControlPanel::reload_skin();
    Vertical = get_int(u"Vertical", 0) != 0;
    int32_t min_size = get_scaled_int(u"MinButtonSize", 0);
    min_part_size = Point{min_size, min_size};
    int32_t max_size = get_scaled_int(u"MaxButtonSize", 0);
    max_part_size = Point{max_size, max_size};
    Min = get_int(u"Min", 0);
    Max = get_int(u"Max", 0);
    Page = get_int(u"Page", 1);
}

void ControlScrollBar::set_position(int32_t p) {
    set_position_wide(p);
}

// Example: Min 0, Max 100, Page 10 and p = 95 give top = 90, so the position becomes 90. Min 0,
// Max 5 and Page 10 first shrink Page to 5, so top = 0. Any p then becomes 0.
void ControlScrollBar::set_position_wide(int64_t p) {
    if (Max < Min) Max = Min;
    int64_t span = int64_t(Max) - Min;
    if (Page > span) Page = int32_t(span);
    if (Page < 0) Page = 0;
    int64_t top = int64_t(Max) - Page;
    if (p < Min) p = Min;
    if (p > top) p = top;
    // After clamping, p lies in [Min, Max - Page], both of which are int32 values, so the
    // narrowing cast keeps its value.
    if (int32_t(p) == scroll_position) return;
    scroll_position = int32_t(p);
    raise_scroll();
    invalidate();
}

void ControlScrollBar::set_range(int32_t min, int32_t max) {
    if (min == Min && max == Max) return;
    Min = min;
    Max = max;
    // The repaint follows even when the position stays put, because the parts' proportions depend
    // on the range.
    set_position(scroll_position);
    invalidate();
}

void ControlScrollBar::set_page(int32_t page) {
    if (page == Page) return;
    Page = page;
    // The position is re-clamped against the new page; a repaint comes only from set_position,
    // when the position moves.
    set_position(scroll_position);
}

void ControlScrollBar::step(Control* part) {
    // Computed in 64 bits, so a step of Page or line_step past INT32_MAX or INT32_MIN is clamped
    // instead of overflowing.
    int64_t p = scroll_position;
    if (part == &min_arrow)
        set_position_wide(p - line_step);
    else if (part == &max_arrow)
        set_position_wide(p + line_step);
    else if (part == &page_before)
        set_position_wide(p - Page);
    else if (part == &page_after)
        set_position_wide(p + Page);
}

int32_t ControlScrollBar::get_track_free_length() const {
    Point t = track.get_looks().normal_look.picture.get_border_size();
    // The result can be negative when the arrows and borders are longer than the bar; it saturates
    // only at the int32 limits.
    int64_t length = Vertical ? int64_t(size.y) - min_part_size.y - max_part_size.y - t.y
                              : int64_t(size.x) - min_part_size.x - max_part_size.x - t.x;
    return clamp_to_int(length);
}

void ControlScrollBar::drag_track(Control* part, const Point& top_left) {
    if (part != &track) return;
    double f = 0.0;
    int32_t length = get_track_free_length();
    if (length != 0) {
        // The fraction of the free length between the min arrow's end and the track's edge. For
        // example, with Min 0, Max 200, a free length of 100, a min arrow 10 high, the bar at y 0
        // and the edge at y 60, f = 0.5 and the target is 100.
        f = Vertical ? (double(top_left.y) - min_part_size.y - position.y) / length
                     : (double(top_left.x) - min_part_size.x - position.x) / length;
    }
    f = std::max(std::min(f, 1.0), 0.0);
    // The fraction spans the whole range Max - Min, not Max - Page; set_position_wide then clamps
    // the top end to Max - Page.
    set_position_wide(int64_t(Min) + int64_t((double(Max) - Min) * f));
}

bool ControlScrollBar::set_rect(const Point& new_position, const Point& new_size) {
    bool changed = store_rect(new_position, new_size);

    double a = 0.0;
    double q = 1.0;
    // An empty range gives a = 0 and q = 1, so the track fills the whole free length.
    if (Max != Min) {
        double span = double(Max) - Min;
        a = (double(scroll_position) - Min) / span;
        q = double(Page) / span;
    }
    Point t = track.get_looks().normal_look.picture.get_border_size();
    const int32_t X = new_position.x, Y = new_position.y, W = new_size.x, H = new_size.y;

    // Without a length along the axis the parts keep zero positions, the spaces a
    // zero size, the arrows and the track the sizes they had.
    Point min_at, max_at, before_at, track_at, after_at;
    Point before_size, after_size;
    Point track_rect_size = track_size;

    // The layout along one axis: `along` picks a point's coordinate on the axis,
    // `at` makes a position and `extent` a size from a value on it.
    auto lay_out = [&](auto along, auto at, auto extent) {
        int32_t length = along(new_size);
        int32_t origin = along(new_position);
        int32_t min_length = along(min_part_size);
        int32_t max_length = along(max_part_size);
        // Example: length 200, arrows 20 each, track borders 0 and origin 0 give free = 160. Min
        // 0, Max 100, Page 25 and position 50 give a 0.5 and q 0.25. The before space then runs
        // from 20 to 100, the track is 40 long, and the after space runs from 140 to 180.
        int32_t max_start = clamp_to_int(int64_t(origin) + length - max_length);
        int64_t free = std::max<int64_t>(int64_t(length) - max_length - along(t) - min_length, 0);
        int32_t top = clamp_to_int(int64_t(origin) + min_length);
        int32_t track_start = truncate_to_int(double(free) * a + top);
        int32_t after = truncate_to_int(double(free) * (1.0 - a - q));
        int32_t after_start = clamp_to_int(int64_t(max_start) - after);
        min_at = at(origin);
        max_at = at(max_start);
        before_at = at(top);
        before_size = extent(clamp_to_int(int64_t(track_start) - top));
        track_at = at(track_start);
        track_rect_size = extent(clamp_to_int(int64_t(after_start) - track_start));
        // Kept so that a later call with no length along the axis still gives the track the size
        // it last had.
        track_size = track_rect_size;
        after_at = at(after_start);
        after_size = extent(after);
    };
    if (Vertical && H > 0) {
        // The arrows stretch across the whole width; only their length along the axis comes from
        // the skin.
        min_part_size.x = W;
        max_part_size.x = W;
        lay_out([](const Point& p) { return p.y; }, [&](int32_t v) { return Point{X, v}; },
                [&](int32_t v) { return Point{W, v}; });
    } else if (!Vertical && W > 0) {
        min_part_size.y = H;
        max_part_size.y = H;
        lay_out([](const Point& p) { return p.x; }, [&](int32_t v) { return Point{v, Y}; },
                [&](int32_t v) { return Point{v, H}; });
    }

    min_arrow.set_rect(min_at, min_part_size);
    max_arrow.set_rect(max_at, max_part_size);
    page_before.set_rect(before_at, before_size);
    track.set_rect(track_at, track_rect_size);
    page_after.set_rect(after_at, after_size);
    return changed;
}

}  // namespace skinner

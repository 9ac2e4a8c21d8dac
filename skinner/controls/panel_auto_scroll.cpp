/*
 * Implements the auto-scroll geometry. reload_skin reads bar thicknesses and margins;
 * layout_content decides from a content size which bars to show, stores the area left for the
 * content and places it; place_scroll_bars then sets both bars beside that stored area.
 * place_scroll_bars reads the area from the last layout_content, so it comes after it. Sums run in
 * 64 bits and fit clamps them back into int32 range.
 */
#include "skinner/controls/panel_auto_scroll.h"

#include <algorithm>
#include <limits>

namespace skinner {

namespace {

// Geometry sums in 64 bits, kept inside 32: a skin's huge margins must not wrap.
int32_t fit(int64_t v) {
    // 2147483647 + 10 is 2147483657 in 64 bits and comes back as 2147483647 instead of wrapping
    // negative.
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

ControlPanelAutoScroll::ControlPanelAutoScroll(Container* parent_, std::u16string_view name_or_kind, int32_t mode_)
    : ControlPanel(parent_, name_or_kind, mode_),
      vertical_bar(&panel_container, get_string(u"KindScroll", u""), MODE_KIND_ONLY),
      horizontal_bar(&panel_container, get_string(u"KindHScroll", u""), MODE_KIND_ONLY) {
    vertical_bar.set_want_focus(false);
    horizontal_bar.set_want_focus(false);
}

ControlPanelAutoScroll::~ControlPanelAutoScroll() = default;

void ControlPanelAutoScroll::reload_skin() {
    ControlPanel::reload_skin();
    ScrollWidth = get_scaled_int(u"ScrollWidth", 0);
    ScrollHeight = get_scaled_int(u"ScrollHeight", ScrollWidth);
    BorderMin = get_point(u"BorderMin", Point{});
    BorderMax = get_point(u"BorderMax", BorderMin);
    ScrollBorderMin = get_point(u"ScrollBorderMin", Point{});
    ScrollBorderMax = get_point(u"ScrollBorderMax", ScrollBorderMin);
}

void ControlPanelAutoScroll::layout_content(Control& content, const Point& content_size) {
    Point area_position = position;
    int64_t width = size.x;
    int64_t height = size.y;
    bool vertical = false;
    bool horizontal = false;
    // The room a bar takes across its direction: its thickness plus the margins on both sides of
    // it.
    const int64_t vertical_room = int64_t(ScrollBorderMax.x) + ScrollBorderMin.x + ScrollWidth;
    const int64_t horizontal_room = int64_t(ScrollBorderMax.y) + ScrollBorderMin.y + ScrollHeight;
    // Panel (200, 100), content (150, 300), vertical_room 20: height 100 < 300 shows the vertical
    // bar and leaves width 180; 180 >= 150, so no horizontal bar.
    if (height < content_size.y) {
        width -= vertical_room;
        vertical = true;
    }
    if (width < content_size.x) {
        height -= horizontal_room;
        horizontal = true;
    }
    // The horizontal bar can make the content too high; it is not reconsidered after.
    if (height < content_size.y && !vertical) {
        width -= vertical_room;
        vertical = true;
    }
    // The area keeps the panel's top-left; the bars go to its right and below it.
    content_area_position = area_position;
    content_area_size = Point{fit(width), fit(height)};
    // BorderMin comes off the top-left and BorderMax off the bottom-right of the area.
    content.set_rect(Point{fit(int64_t(area_position.x) + BorderMin.x), fit(int64_t(area_position.y) + BorderMin.y)},
                     Point{fit(width - BorderMin.x - BorderMax.x), fit(height - BorderMin.y - BorderMax.y)});
    // Only visibility is set here; place_scroll_bars sets the rectangles.
    vertical_bar.set_visible(vertical);
    horizontal_bar.set_visible(horizontal);
}

void ControlPanelAutoScroll::place_scroll_bars() {
    const Point& a = content_area_position;
    const Point& s = content_area_size;
    // The vertical bar starts ScrollBorderMin past the area's right edge, with the area's height
    // less both margins as length; both bars are placed whether shown or not.
    vertical_bar.set_rect(
        Point{fit(int64_t(a.x) + s.x + ScrollBorderMin.x), fit(int64_t(a.y) + ScrollBorderMin.y)},
        Point{ScrollWidth, fit(int64_t(s.y) - ScrollBorderMax.y - ScrollBorderMin.y)});
    horizontal_bar.set_rect(
        Point{fit(int64_t(a.x) + ScrollBorderMin.x), fit(int64_t(a.y) + s.y + ScrollBorderMin.y)},
        Point{fit(int64_t(s.x) - ScrollBorderMin.x - ScrollBorderMax.x), ScrollHeight});
}

}  // namespace skinner

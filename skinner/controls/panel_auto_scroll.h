// A panel with a vertical and a horizontal scroll bar and the geometry that decides
// when each is shown: a content larger than the panel takes the bars' room from its
// area, and the bar that takes room can make the other one needed. The grid is the
// one user of this geometry. Interface thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "skinner/controls/panel.h"
#include "skinner/controls/scroll_bar.h"
#include "skinner/point.h"

namespace skinner {

class ControlPanelAutoScroll : public ControlPanel {
  public:
    // The bars are controls of the panel container, of the kinds named by the
    // panel's "KindScroll" and "KindHScroll"; they never take the focus.
    ControlPanelAutoScroll(Container* parent, std::u16string_view name_or_kind, int32_t mode = MODE_SKIN_KIND);
    ~ControlPanelAutoScroll() override;

    // The panel's reload, then the bar thicknesses and the margins (a thickness or an
    // end margin the skin leaves out is the one read before it).
    void reload_skin() override;

    // Decides which bars are needed for a content of the size, stores the area left
    // for it and places `content` inside that area less the BorderMin / BorderMax
    // margins. The size is compared with the area before the margins come off.
    void layout_content(Control& content, const Point& content_size);
    // Places both bars beside the stored content area, shown or not.
    void place_scroll_bars();

    void set_vertical_position(int32_t p) { vertical_bar.set_position(p); }
    void set_horizontal_position(int32_t p) { horizontal_bar.set_position(p); }
    int32_t get_horizontal_position() const { return horizontal_bar.get_scroll_position(); }

    ControlScrollBar& get_vertical_bar() { return vertical_bar; }
    ControlScrollBar& get_horizontal_bar() { return horizontal_bar; }
    const Point& get_content_area_position() const { return content_area_position; }
    const Point& get_content_area_size() const { return content_area_size; }
    const Point& get_border_min() const { return BorderMin; }
    const Point& get_border_max() const { return BorderMax; }

  protected:
    Point content_area_position;
    Point content_area_size;
    int32_t ScrollWidth = 0;
    int32_t ScrollHeight = 0;
    Point BorderMin;
    Point BorderMax;
    Point ScrollBorderMin;
    Point ScrollBorderMax;
    ControlScrollBar vertical_bar;
    ControlScrollBar horizontal_bar;
};

}  // namespace skinner

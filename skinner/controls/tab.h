// Tab controls: several pages shown one at a time in the same place.
//
// ControlTabBase is the page switcher, a panel that knows its pages (not owned) and
// keeps one of them visible. A ControlTabElement is a page: a panel of the tab's panel
// container with a caption; it registers with its tab when constructed and leaves it
// when destroyed, and showing it hides its sisters. ControlTabSkinner adds the skinned
// header row: a one-row grid with one column per page (single-column selection) at
// the top or bottom, and two buttons at the row's right end that scroll it by half
// its width when the captions do not fit.
//
// Showing a page from any side (a tap or key on the header, set_visible, reload_skin,
// remove_page) hides the others and selects the page's header; the header's
// selection then equals the page already shown, so the cycle ends there. Pages are
// destroyed before their tab control, as every control goes before its container.
// Interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "skinner/controls/button.h"
#include "skinner/controls/grid.h"
#include "skinner/controls/grid_selection.h"
#include "skinner/controls/panel.h"
#include "skinner/picture.h"
#include "skinner/point.h"

namespace skinner {

class ControlTabElement;

class ControlTabBase : public ControlPanel {
  public:
    ControlTabBase(Container* parent, std::u16string_view name_or_kind, int32_t mode = MODE_SKIN_KIND);
    ~ControlTabBase() override;

    // Called after a page was shown and its sisters hidden.
    virtual void on_page_shown() {}

    // The tab's "Background" over its rectangle, then the panel.
    void paint(Canvas& canvas, const Point& dirty_position, const Point& dirty_size) override;
    // The panel, then "Background"; then, when no page is visible, the first is shown.
    void reload_skin() override;

    // Appends the page hidden.
    void add_page(ControlTabElement* page);
    // Forgets the page; when no remaining page is visible, the first one is shown.
    void remove_page(ControlTabElement* page);
    // Gives every page the rectangle.
    void layout_pages(const Point& position, const Point& size);

    const std::vector<ControlTabElement*>& get_pages() const { return pages; }
    // The index of the first page whose own flag is visible; -1 when none.
    int32_t get_shown_page() const;

  protected:
    Picture Background;
    std::vector<ControlTabElement*> pages;
};

class ControlTabElement : public ControlPanel {
  public:
    // A control of the tab's panel container, registered with the tab (hidden).
    ControlTabElement(ControlTabBase* tab, std::u16string_view name_or_kind, int32_t mode = MODE_SKIN_KIND);
    // Leaves the tab (which may show another page) before the panel goes.
    ~ControlTabElement() override;

    std::u16string get_text() const { return Text; }
    ControlTabBase* get_tab() const { return tab; }

    // The panel, then the caption "Text" (the current one when absent).
    void reload_skin() override;
    // Shown: hides every other page, tells the tab, then takes the focus.
    void on_visible_changed(bool v) override;

  protected:
    ControlTabBase* tab;
    std::u16string Text;
};

class ControlTabSkinner : public ControlTabBase {
  public:
    // The header row: one column per page; selecting a column shows its page.
    class Grid : public ControlGrid, public GridSelectionStrategySingleColumn {
      public:
        Grid(ControlTabSkinner* tab, Container* parent, std::u16string_view kind);
        ~Grid() override;

        int32_t get_row_count() override { return 1; }
        int32_t get_column_count() override;
        // The row is as high as the header grid itself.
        int32_t get_row_height(int32_t) override { return size.y; }
        // As measured by the tab's last layout (0 for a column it did not measure).
        int32_t get_column_width(int32_t column) override;
        // The item look's picture over the cell, the page's caption centred in it.
        void paint_cell(int32_t column, int32_t row, Canvas& canvas, const Point& position, const Point& size,
                        bool selected, bool highlighted) override;
        // Shows the page of the selected column; no Listener event.
        void selection_changed() override;

        const std::vector<int32_t>& get_column_widths() const { return column_widths; }

      private:
        ControlTabSkinner* tab;
        std::vector<int32_t> column_widths;

        friend class ControlTabSkinner;
    };

    // The header grid and the two buttons are unnamed controls of the tab's panel
    // container, of the kinds named by "KindGrid", "KindMin" and "KindMax".
    ControlTabSkinner(Container* parent, std::u16string_view name_or_kind, int32_t mode = MODE_SKIN_KIND);
    ~ControlTabSkinner() override;

    // Places the pages and the header row, measures the captions and shows the
    // scroll buttons (ButtonWidth each) only when the captions are wider than the tab.
    // Then the row shows whole captions only, from its first shown header on as many
    // as fit before the buttons (a caption wider than that room alone is cut).
    bool set_rect(const Point& position, const Point& size) override;
    // The tab's properties, then "HeaderHeight", "ButtonWidth", "TextBorder" and
    // "Orientation" (the headers go to the bottom for exactly "BOTTOM").
    void reload_skin() override;
    // Selects the shown page's header and brings it into view.
    void on_page_shown() override;
    // The scroll buttons move the header row by one caption; other clicks go on.
    void on_click(Control* sender, const ClickEvent& event) override;

    Grid& get_header_grid() { return grid; }
    ControlButton& get_min_button() { return min_button; }
    ControlButton& get_max_button() { return max_button; }
    bool are_headers_at_bottom() const { return headers_at_bottom; }

  protected:
    Grid grid;
    ControlButton min_button;
    ControlButton max_button;
    int32_t HeaderHeight = 0;
    int32_t ButtonWidth = 0;
    int32_t TextBorder = 0;
    bool headers_at_bottom = false;

  private:
    // Lays the tab out again where it is.
    void relayout() {
        if (size.x > 0 || size.y > 0) set_rect(position, size);
    }

    int32_t first_header = 0;  // the header at the row's left end
    int32_t keep_in_view = -1;  // a header the next layout brings into view
};

}  // namespace skinner

// Shared pieces of the panel, scroll bar and grid tests: a listener that records the
// events reaching a form, an auto-scroll panel whose geometry a test can set, a
// panel that scrolls one content control with both bars, and a grid of numbered
// rows over any selection strategy.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework_fixture.h"
#include "skinner/controls/grid.h"
#include "skinner/controls/panel_auto_scroll.h"

namespace fw {

// Records the events that reach the form: "event sender-name details".
class RecordingListener : public skinner::Listener {
  public:
    explicit RecordingListener(Journal* journal) : journal_(journal) {}

    void on_scroll(skinner::Control* sender) override { note("scroll " + who(sender)); }
    void on_selection_changed(skinner::Control* sender) override { note("selection " + who(sender)); }
    void on_dropdown_closed(skinner::Control* sender) override { note("dropdown_closed " + who(sender)); }
    void on_cell_click(skinner::Control* sender, const skinner::GridCellEvent& e) override {
        note("cell_click " + who(sender) + " " + cell(e));
    }
    void on_cell_context(skinner::Control* sender, const skinner::GridCellEvent& e) override {
        note("cell_context " + who(sender) + " " + cell(e));
    }
    void on_header_click(skinner::Control* sender, const skinner::GridHeaderEvent& e) override {
        note("header_click " + who(sender) + " " + std::to_string(e.column) + " " + str(e.offset));
    }
    void on_header_context(skinner::Control* sender, const skinner::GridHeaderEvent& e) override {
        note("header_context " + who(sender) + " " + std::to_string(e.column));
    }
    void on_inplace_edit_end(skinner::Control* sender, const skinner::GridEditEvent& e) override {
        note("edit_end " + who(sender) + " " + std::to_string(e.column) + "," + std::to_string(e.row) +
             (e.accepted ? " accepted" : " dropped"));
        if (on_edit_end) on_edit_end(e);
    }

    std::function<void(const skinner::GridEditEvent&)> on_edit_end;

  private:
    static std::string who(skinner::Control* c) {
        if (!c) return "-";
        return narrow(c->get_name().empty() ? c->get_kind() : c->get_name());
    }
    static std::string cell(const skinner::GridCellEvent& e) {
        return std::to_string(e.column) + "," + std::to_string(e.row) + " " + str(e.offset) + " " + str(e.point) +
               (e.double_tap ? " double" : "");
    }
    void note(const std::string& line) { journal_->push_back(line); }

    Journal* journal_;
};

// An auto-scroll panel whose thicknesses and margins a test sets directly.
class AutoScrollPanel : public skinner::ControlPanelAutoScroll {
  public:
    using ControlPanelAutoScroll::ControlPanelAutoScroll;

    void set_geometry(int32_t scroll_width, int32_t scroll_height, Point border_min, Point border_max,
                      Point scroll_border_min, Point scroll_border_max) {
        ScrollWidth = scroll_width;
        ScrollHeight = scroll_height;
        BorderMin = border_min;
        BorderMax = border_max;
        ScrollBorderMin = scroll_border_min;
        ScrollBorderMax = scroll_border_max;
    }
    int32_t scroll_width() const { return ScrollWidth; }
    int32_t scroll_height() const { return ScrollHeight; }
    Point scroll_border_min() const { return ScrollBorderMin; }
    Point scroll_border_max() const { return ScrollBorderMax; }
};

// A panel that shows one content control of a fixed size and scrolls it with both
// bars, the way an application's panel uses the geometry.
class ScrollingPanel : public AutoScrollPanel {
  public:
    ScrollingPanel(skinner::Container* parent, std::u16string_view name, Point content_size)
        : AutoScrollPanel(parent, name), content(&panel_container, u"Probe", nullptr, skinner::MODE_KIND_ONLY),
          content_size_(content_size) {}

    bool set_rect(const Point& p, const Point& s) override {
        bool changed = store_rect(p, s);
        layout_content(content, content_size_);
        vertical_bar.set_range(0, content_size_.y);
        vertical_bar.set_page(content.get_size().y);
        horizontal_bar.set_range(0, content_size_.x);
        horizontal_bar.set_page(content.get_size().x);
        place_scroll_bars();
        return changed;
    }

    RecordingControl content;

  private:
    Point content_size_;
};

// A grid of `rows` rows over the strategy; columns of the given widths, a header of
// the given height; it notes every cell and header it paints ("cell c,r sel hi").
template <class Strategy>
class TestGrid : public skinner::ControlGrid, public Strategy {
  public:
    TestGrid(skinner::Container* parent, std::u16string_view name, Journal* journal = nullptr,
             int32_t mode = skinner::MODE_SKIN_KIND)
        : ControlGrid(parent, name, mode), journal_(journal) {}

    int32_t rows = 0;
    std::vector<int32_t> widths{-1};
    int32_t header = 0;
    int32_t row_height = 0;  // 0: the skin's ItemHeight

    int32_t get_row_count() override { return rows; }
    int32_t get_column_count() override { return int32_t(widths.size()); }
    int32_t get_column_width(int32_t c) override { return c >= 0 && c < int32_t(widths.size()) ? widths[size_t(c)] : 0; }
    int32_t get_header_height() override { return header; }
    int32_t get_row_height(int32_t row) override { return row_height ? row_height : ControlGrid::get_row_height(row); }

    void paint_cell(int32_t column, int32_t row, skinner::Canvas& canvas, const Point& position, const Point& size,
                    bool selected, bool highlighted) override {
        if (journal_)
            journal_->push_back("cell " + std::to_string(column) + "," + std::to_string(row) + " " + str(position) +
                                " " + str(size) + (selected ? " sel" : "") + (highlighted ? " hi" : ""));
        const skinner::Look& look = get_item_look(selected, highlighted);
        look.picture.draw(canvas, position, size);
        std::u16string text = column == 0 ? u"Row " + number(row) : number(row * 10 + column);
        look.font.draw_text(canvas, look.colour, text, position + BorderMin, size - BorderMin - BorderMax,
                            skinner::HAlignment::LEFT, skinner::VAlignment::VCENTER);
    }
    void paint_header(int32_t column, skinner::Canvas& canvas, const Point& position, const Point& size) override {
        if (journal_) journal_->push_back("header " + std::to_string(column) + " " + str(position) + " " + str(size));
        const skinner::Look& look = get_header_look();
        look.picture.draw(canvas, position, size);
        look.font.draw_text(canvas, look.colour, u"Col " + number(column), position + BorderMin,
                            size - BorderMin - BorderMax, skinner::HAlignment::LEFT, skinner::VAlignment::VCENTER);
    }

    // The rows and column the next layout will bring into view (-1: none).
    int32_t get_pending_row() const { return pending_row; }
    int32_t get_pending_column() const { return pending_column; }
    // The grid as its strategy, whose operations share names with the control's.
    skinner::GridSelectionStrategy& strategy() { return *this; }

  private:
    static std::u16string number(int32_t n) { return liba::from_utf8(std::to_string(n)); }
    Journal* journal_;
};

}  // namespace fw

/*
 * Implements tab controls in which ControlTabBase keeps a list of pages, and a page's
 * on_visible_changed hides its sister pages and calls on_page_shown. ControlTabSkinner answers
 * on_page_shown by selecting the matching header column and laying itself out again. Its set_rect
 * measures every caption in all four item looks. It shows the scroll buttons only when the
 * captions overflow, and scrolls the header grid so that first_header sits at its left edge.
 * keep_in_view carries the index of a newly shown page into the next layout, which consumes it.
 * The min and max buttons move first_header by one caption per click and lay the tab out again.
 */
#include "skinner/controls/tab.h"

#include <algorithm>
#include <limits>

#include "base/int_range.h"
#include "skinner/canvas.h"

namespace skinner {

namespace {

// Header and page geometry in 64 bits, kept inside 32.
int32_t fit(int64_t v) {
    return liba::saturate_to_int(v);
}

}  // namespace

// ---- the page switcher ---------------------------------------------------------------

ControlTabBase::ControlTabBase(Container* parent_, std::u16string_view name_or_kind, int32_t mode_)
    : ControlPanel(parent_, name_or_kind, mode_) {}

ControlTabBase::~ControlTabBase() = default;

void ControlTabBase::paint(Canvas& canvas, const Point& dirty_position, const Point& dirty_size) {
    // The background goes first so that the panel's children paint over it.
    Background.draw(canvas, position, size);
    ControlPanel::paint(canvas, dirty_position, dirty_size);
}

void ControlTabBase::reload_skin() {
    ControlPanel::reload_skin();
    Background = get_picture(u"Background", Picture());
    // Pages are added hidden, so after the first skin load this is what shows a page.
    if (get_shown_page() == -1 && !pages.empty()) pages.front()->set_visible(true);
}

int32_t ControlTabBase::get_shown_page() const {
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i]->get_own_visible()) return int32_t(i);
    return -1;
}

void ControlTabBase::add_page(ControlTabElement* page) {
    pages.push_back(page);
    // Adding never changes which page is shown; the first page appears through reload_skin or
    // remove_page.
    page->set_visible(false);
    invalidate();
}

void ControlTabBase::remove_page(ControlTabElement* page) {
    pages.erase(std::remove(pages.begin(), pages.end(), page), pages.end());
    // When the removed page was the one shown, no page remains visible, so the first page is shown
    // and its on_visible_changed reaches on_page_shown.
    if (get_shown_page() == -1) {
        if (!pages.empty()) pages.front()->set_visible(true);
    } else {
        // The shown page may have moved to another index: its header follows it.
        on_page_shown();
    }
    invalidate();
}

void ControlTabBase::layout_pages(const Point& page_position, const Point& page_size) {
    // Hidden pages get the rectangle too, so showing one needs no new layout.
    for (ControlTabElement* page : pages) page->set_rect(page_position, page_size);
}

// ---- a page --------------------------------------------------------------------------

ControlTabElement::ControlTabElement(ControlTabBase* tab_, std::u16string_view name_or_kind, int32_t mode_)
    : ControlPanel(tab_->get_panel_container(), name_or_kind, mode_), tab(tab_) {
    // Registration happens in the constructor, so the tab must outlive the page; the destructor
    // unregisters it.
    tab->add_page(this);
}

ControlTabElement::~ControlTabElement() {
    tab->remove_page(this);
}

void ControlTabElement::reload_skin() {
    ControlPanel::reload_skin();
    // A skin without "Text" leaves the caption as it was.
    Text = get_string(u"Text", Text);
}

void ControlTabElement::on_visible_changed(bool v) {
    ControlPanel::on_visible_changed(v);
    // A page being hidden, including each sister hidden below, stops here without any further
    // calls.
    if (!v) return;
    // Sisters are hidden before on_page_shown, because get_shown_page returns the first visible
    // page and would otherwise find an earlier sister.
    for (ControlTabElement* page : tab->get_pages())
        if (page != this) page->set_visible(false);
    tab->on_page_shown();
    take_focus();
    invalidate();
}

// ---- the header row ------------------------------------------------------------------

ControlTabSkinner::Grid::Grid(ControlTabSkinner* tab_, Container* parent_, std::u16string_view kind_)
    : ControlGrid(parent_, kind_, MODE_KIND_ONLY), tab(tab_) {}

ControlTabSkinner::Grid::~Grid() = default;

int32_t ControlTabSkinner::Grid::get_column_count() {
    return int32_t(std::min<size_t>(tab->get_pages().size(), size_t(std::numeric_limits<int32_t>::max())));
}

int32_t ControlTabSkinner::Grid::get_column_width(int32_t column) {
    // Columns the last layout did not measure, for example all of them before the first set_rect,
    // are 0 wide.
    if (column < 0 || size_t(column) >= column_widths.size()) return 0;
    return column_widths[size_t(column)];
}

void ControlTabSkinner::Grid::paint_cell(int32_t column, int32_t, Canvas& canvas, const Point& cell_position,
                                         const Point& cell_size, bool selected, bool highlighted) {
    const std::vector<ControlTabElement*>& pages = tab->get_pages();
    if (column < 0 || size_t(column) >= pages.size()) return;
    const Look& look = get_item_look(selected, highlighted);
    look.picture.draw(canvas, cell_position, cell_size);
    look.font.draw_text(canvas, look.colour, pages[size_t(column)]->get_text(), cell_position, cell_size,
                        HAlignment::CENTER, VAlignment::VCENTER);
}

void ControlTabSkinner::Grid::selection_changed() {
    const std::vector<ControlTabElement*>& pages = tab->get_pages();
    // Showing a page that is already visible is what ends the loop with on_page_shown, which
    // selects this same column.
    if (selected_column >= 0 && size_t(selected_column) < pages.size())
        pages[size_t(selected_column)]->set_visible(true);
    invalidate();
}

// ---- the skinned tab control ---------------------------------------------------------

ControlTabSkinner::ControlTabSkinner(Container* parent_, std::u16string_view name_or_kind, int32_t mode_)
    : ControlTabBase(parent_, name_or_kind, mode_),
      grid(this, &panel_container, get_string(u"KindGrid", u"")),
      min_button(&panel_container, get_string(u"KindMin", u""), MODE_KIND_ONLY),
      max_button(&panel_container, get_string(u"KindMax", u""), MODE_KIND_ONLY) {
    // The buttons sit above the grid in z order, so they stay on top where they overlap the header
    // row.
    grid.set_z_order(0);
    for (ControlButton* b : {&min_button, &max_button}) {
        b->set_z_order(1);
        b->set_want_focus(false);
    }
}

ControlTabSkinner::~ControlTabSkinner() = default;

void ControlTabSkinner::reload_skin() {
    ControlTabBase::reload_skin();
    HeaderHeight = get_scaled_int(u"HeaderHeight", 0);
    ButtonWidth = get_scaled_int(u"ButtonWidth", 0);
    TextBorder = get_scaled_int(u"TextBorder", 0);
    // The comparison is exact, so any other value, including an absent one, keeps the headers at
    // the top.
    headers_at_bottom = get_string(u"Orientation", u"") == u"BOTTOM";
}

bool ControlTabSkinner::set_rect(const Point& new_position, const Point& new_size) {
    bool changed = store_rect(new_position, new_size);
    const int32_t x = new_position.x;
    const int32_t y = new_position.y;
    const int32_t w = new_size.x;
    const int32_t h = new_size.y;
    const int32_t hh = HeaderHeight;
    // The header row takes hh at the top or the bottom; the pages get the rest of the height,
    // saturated to int32.
    const int32_t header_y = headers_at_bottom ? fit(int64_t(y) + h - hh) : y;
    layout_pages(Point{x, headers_at_bottom ? y : fit(int64_t(y) + hh)}, Point{w, fit(int64_t(h) - hh)});

    // Each caption as wide as it is in the widest of the four item looks.
    const Font* fonts[] = {&grid.get_item_look(false, false).font, &grid.get_item_look(false, true).font,
                           &grid.get_item_look(true, false).font, &grid.get_item_look(true, true).font};
    grid.column_widths.assign(pages.size(), 0);
    int64_t total = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        std::u16string caption = pages[i]->get_text();
        int32_t widest = 0;
        for (const Font* font : fonts) widest = std::max(widest, font->measure_text(caption).x);
        // For example, a widest measure of 60 with a TextBorder of 4 gives a column 68 wide.
        grid.column_widths[i] = fit(int64_t(widest) + 2 * int64_t(TextBorder));
        total += grid.column_widths[i];
    }

    // Without an overflow, b = 0 and both buttons get a zero width at the right edge.
    const int32_t b = w < total ? ButtonWidth : 0;
    // The min button sits just left of the max button, and both fill the header's height.
    min_button.set_rect(Point{fit(int64_t(x) + w - 2 * int64_t(b)), header_y}, Point{b, hh});
    max_button.set_rect(Point{fit(int64_t(x) + w - b), header_y}, Point{b, hh});
    const int64_t room = std::max<int64_t>(0, int64_t(w) - 2 * int64_t(b));
    const std::vector<int32_t>& widths = grid.column_widths;
    // The width of the whole captions from `first` on that fit into the room.
    auto whole_from = [&](size_t first) {
        int64_t used = 0;
        // Stops at the first caption that does not fit, so the count covers only a run of whole,
        // consecutive captions.
        for (size_t i = first; i < widths.size() && used + widths[i] <= room; ++i) used += widths[i];
        return used;
    };
    if (b == 0) {
        first_header = 0;
    } else {
        if (keep_in_view >= 0 && size_t(keep_in_view) < widths.size()) {
            // Left of the row: it starts there; right of it: the row moves on until it fits.
            first_header = std::min(first_header, keep_in_view);
            auto end_of = [&](size_t first) {
                int64_t span = 0;
                for (size_t i = first; i <= size_t(keep_in_view); ++i) span += widths[i];
                return span;
            };
            while (first_header < keep_in_view && end_of(size_t(first_header)) > room) ++first_header;
        }
        // Keeps first_header a valid index; with no pages it becomes 0.
        first_header = std::clamp(first_header, 0, std::max(0, int32_t(widths.size()) - 1));
    }
    // A valid request is used by one layout only; -1 converts to a huge size_t and is left as it
    // is.
    if (size_t(keep_in_view) < widths.size()) keep_in_view = -1;
    // Without buttons the grid gets the full width, whatever the captions need.
    int64_t shown = b == 0 ? room : whole_from(size_t(first_header));
    if (shown == 0) shown = room;  // one caption wider than the room: cut, there is no other way
    int64_t before = 0;
    // The widths of the captions scrolled off to the left become the grid's horizontal offset, so
    // first_header starts at its left edge.
    for (size_t i = 0; i < size_t(first_header) && i < widths.size(); ++i) before += widths[i];
    grid.set_rect(Point{x, header_y}, Point{fit(shown), hh});
    grid.set_horizontal_position(fit(before));
    return changed;
}

void ControlTabSkinner::on_page_shown() {
    int32_t i = get_shown_page();
    if (i == -1) return;
    grid.set_selected_column(i);
    // The layout below uses this index to scroll the new header into view.
    keep_in_view = i;
    relayout();
    grid.invalidate();
}

void ControlTabSkinner::on_click(Control* sender, const ClickEvent& event) {
    // One caption a tap, so that the row never starts inside a caption.
    if (sender == &min_button) {
        // Never goes below the first caption.
        first_header = std::max(0, first_header - 1);
        relayout();
    } else if (sender == &max_button) {
        // No further once the last caption shows.
        int64_t from_first = 0;
        const std::vector<int32_t>& widths = grid.column_widths;
        for (size_t i = size_t(first_header); i < widths.size(); ++i) from_first += widths[i];
        // Example: widths 50, 50, 50 and a grid 100 wide. From caption 0 the rest is 150, which is
        // over 100, so the row moves to caption 1. From there 100 is not over 100, so it stays.
        if (from_first > grid.get_size().x) ++first_header;
        relayout();
    } else {
        // Every other sender goes to the base panel's handling.
        ControlTabBase::on_click(sender, event);
    }
}

}  // namespace skinner

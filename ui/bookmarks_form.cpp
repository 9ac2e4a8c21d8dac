/*
 * Shows a bookmark list as rows of a grid and lets the user reorder, delete, rename and check
 * them, or pick one to jump to. exec fills the rows from the list, runs the form modally, then
 * rebuilds the list from the rows in their final order and returns the chosen position. Each row's
 * length runs from its start to the next larger start among the rows, or to the reader's length.
 * The range view draws over the grid using the reader's length and time fractions. The buttons
 * follow the selection through on_selection_changed.
 */
#include "ui/bookmarks_form.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "audio/bookmark_list.h"
#include "audio/file_reader.h"
#include "audio/time_fraction.h"
#include "platform/window.h"
#include "skinner/properties.h"

BookmarksForm::BookmarksForm(skinner::Form* parent, skinner::Properties* properties, std::u16string_view form_name,
                             audio::FileReader* reader_, std::u16string_view path)
    : Form(parent, properties, form_name, nullptr),
      grid(this, u"grdBookmarks"),
      ok_button(this, u"btnOk"),
      up_button(this, u"btnUp"),
      down_button(this, u"btnDown"),
      delete_button(this, u"btnDelete"),
      edit_button(this, u"btnEdit"),
      go_button(this, u"btnGo"),
      name_frame(this, u"frmName"),
      range_view(this, u"Range", skinner::MODE_SKIN_KIND, &grid, reader_->get_length(),
                 [reader_](int position) { return audio::time_fraction(*reader_, position); }),
      reader(reader_) {
    name_frame.set_text(std::u16string(path));
}

BookmarksForm::~BookmarksForm() = default;

void BookmarksForm::reload_skin() {
    Form::reload_skin();
    // A language file may translate the caption; the skin text is read at each reload.
    (void)platform::set_window_text(get_hwnd(), properties->get_string(kind, name, name, u"Caption", name));
}

skinner::ControlButton& BookmarksForm::get_button(std::u16string_view name) {
    for (skinner::ControlButton* b : {&ok_button, &up_button, &down_button, &delete_button, &edit_button, &go_button})
        if (b->get_name() == name) return *b;
    // A name no button has gets the OK button rather than an error.
    return ok_button;
}

int BookmarksForm::exec(BookmarkList& list) {
    const int total = reader->get_length();
    list.add_and_play(0, u"Start");

    std::vector<RangeMark>& rows = grid.get_rows();
    rows.clear();
    rows.reserve(size_t(list.size()));
    // Played bookmarks come first, in played order and checked; the rest, whose order is -1,
    // follow unchecked in list order.
    for (int k = 0; k < list.played_count(); ++k) {
        const Bookmark& b = list.played_item(k);
        rows.emplace_back(b.position, list.played_duration(k, total), b.name, true, *reader);
    }
    for (int j = 0; j < list.size(); ++j) {
        const Bookmark& b = list.item(j);
        if (b.order == -1) rows.emplace_back(b.position, list.duration(j, total), b.name, false, *reader);
    }
    grid.clear_selection();
    on_selection_changed(&grid);  // no change to report, but the buttons start disabled
    run();

    // The list is rebuilt from the rows, so moves, deletions, renames and check marks all take
    // effect; go_position is set only by a Go click.
    list = BookmarkList();
    for (const RangeMark& row : rows) list.add(row.start, row.name, row.checked);
    return go_position;
}

int BookmarksForm::range_length(size_t row) const {
    const std::vector<RangeMark>& rows = grid.get_rows();
    const int start = rows[row].start;
    bool found = false;
    int next = 0;
    // Finds the smallest start greater than this row's. Example: starts 0, 500 and 200 with length
    // 1000: row 200 ends at 500 (length 300), row 500 at 1000 (length 500).
    for (const RangeMark& other : rows) {
        if (other.start > start && (!found || other.start < next)) {
            next = other.start;
            found = true;
        }
    }
    const int end = found ? next : reader->get_length();
    // The 64-bit difference is capped at INT32_MAX and floored at 0, so a start past the end gives
    // 0.
    return std::max(0, int(std::min<int64_t>(int64_t(end) - start, INT32_MAX)));
}

int32_t BookmarksForm::first_selected() const {
    const std::set<int32_t>& selected = grid.get_selected_rows();
    return selected.empty() ? -1 : *selected.begin();
}

void BookmarksForm::move_selected(int32_t by) {
    const int32_t r = first_selected();
    const int32_t to = r + by;
    // Nothing happens with no selection or when the target falls outside the rows, e.g. moving row
    // 0 up.
    if (r < 0 || to < 0 || to >= grid.get_row_count()) return;
    std::vector<RangeMark>& rows = grid.get_rows();
    std::swap(rows[size_t(r)], rows[size_t(to)]);
    // The moved row is selected again at its new index and scrolled into view.
    grid.clear_selection();
    grid.set_row_selected(to, true);
    grid.request_row_visible(to);
    grid.rows_changed();
}

void BookmarksForm::delete_selected() {
    std::vector<RangeMark>& rows = grid.get_rows();
    // The selection is taken whole before any row goes; each removal shifts the rows
    // after it, so a selected row's index drops by the number removed before it.
    const std::vector<int32_t> selected(grid.get_selected_rows().begin(), grid.get_selected_rows().end());
    int32_t removed = 0;
    for (int32_t original : selected) {
        // Example: selected {1, 3} removes index 1, then index 3 - 1 = 2, the row that was 3.
        const int32_t index = original - removed;
        if (index < 0 || index >= int32_t(rows.size())) continue;
        const int start = rows[size_t(index)].start;
        rows.erase(rows.begin() + index);
        ++removed;
        // The range before it by position now runs on over the removed one.
        int32_t before = -1;
        // Finds the row with the greatest start below the removed one's; its length is then
        // recomputed against the rows left.
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].start < start && (before < 0 || rows[i].start > rows[size_t(before)].start))
                before = int32_t(i);
        if (before >= 0) {
            const RangeMark& kept = rows[size_t(before)];
            rows[size_t(before)] =
                RangeMark(kept.start, range_length(size_t(before)), kept.name, kept.checked, *reader);
        }
    }
    grid.clear_selection();
    grid.rows_changed();
}

void BookmarksForm::edit_selected() {
    const int32_t r = first_selected();
    if (r < 0 || r >= grid.get_row_count()) return;
    skinner::ControlEditSkinned& editor = grid.get_inplace_editor();
    const std::u16string& name = grid.get_rows()[size_t(r)].name;
    editor.set_text(name);
    editor.set_selection(0, int32_t(name.size()));
    // Starts editing column 1 of the row with its name fully selected; on_inplace_edit_end stores
    // the text back.
    grid.start_inplace_edit(&editor, 1, r);
}

void BookmarksForm::on_click(skinner::Control* sender, const skinner::ClickEvent&) {
    if (sender == &ok_button) {
        close();
    } else if (sender == &up_button) {
        move_selected(-1);
    } else if (sender == &down_button) {
        move_selected(1);
    } else if (sender == &delete_button) {
        delete_selected();
    } else if (sender == &edit_button) {
        edit_selected();
    } else if (sender == &go_button) {
        const int32_t r = first_selected();
        // Go needs a selected row; its start becomes the value exec returns.
        if (r < 0 || r >= grid.get_row_count()) return;
        go_position = grid.get_rows()[size_t(r)].start;
        close();
    }
}

void BookmarksForm::on_cell_click(skinner::Control* sender, const skinner::GridCellEvent& event) {
    // Only column 0 toggles the check mark; clicks in other columns change nothing here.
    if (sender != &grid || event.column != 0 || event.row < 0 || event.row >= grid.get_row_count()) return;
    RangeMark& row = grid.get_rows()[size_t(event.row)];
    row.checked = !row.checked;
    grid.invalidate();
}

void BookmarksForm::on_inplace_edit_end(skinner::Control* sender, const skinner::GridEditEvent& event) {
    if (sender != &grid || event.row < 0 || event.row >= grid.get_row_count()) return;
    grid.get_rows()[size_t(event.row)].name = grid.get_inplace_editor().get_text();
    grid.invalidate();
}

void BookmarksForm::on_selection_changed(skinner::Control* sender) {
    if (sender != &grid) return;
    const std::set<int32_t>& selected = grid.get_selected_rows();
    const size_t n = selected.size();
    const int32_t r = n == 1 ? *selected.begin() : -1;
    // Example: with five rows and only row 4 selected, Up is enabled and Down is not; with two
    // rows selected only Delete is.
    up_button.set_enabled(n == 1 && r > 0);
    down_button.set_enabled(n == 1 && r < grid.get_row_count() - 1);
    delete_button.set_enabled(n >= 1);
    edit_button.set_enabled(n == 1);
    go_button.set_enabled(n == 1);
    range_view.invalidate();
}

// The bookmarks of one audio file, edited as a list of ranges: every bookmark starts a
// range that runs to the next bookmark by position (or to the end of the file). The
// user ticks the ranges that are played, orders the ticked ones (their order becomes
// the play order), renames and deletes ranges, and may pick one to play from. The
// form has no cancel: however it closes, the list is rebuilt from the rows, and the
// caller saves it. Interface thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "skinner/controls/button.h"
#include "skinner/controls/frame.h"
#include "skinner/form.h"
#include "ui/control_range.h"
#include "ui/range_grid.h"

class BookmarkList;

namespace audio {
class FileReader;
}

class BookmarksForm : public skinner::Form {
  public:
    // The reader (not owned, not null) gives the times and the total length; the name
    // frame shows the file's path.
    BookmarksForm(skinner::Form* parent, skinner::Properties* properties, std::u16string_view form_name,
                  audio::FileReader* reader, std::u16string_view path);
    ~BookmarksForm() override;

    // Adds the bookmark "Start" at position 0, fills the rows (the played ranges in
    // play order, then the others by position), runs the form modally, and then
    // rebuilds the list from the rows: the ticked rows, in row order, become the play
    // order. Returns the start of the range chosen with the go button, else -1.
    int exec(BookmarkList& list);

    void on_click(skinner::Control* sender, const skinner::ClickEvent& event) override;
    // A tap on the check column of a row inverts its check.
    void on_cell_click(skinner::Control* sender, const skinner::GridCellEvent& event) override;
    // The edited row's name becomes the editor's text.
    void on_inplace_edit_end(skinner::Control* sender, const skinner::GridEditEvent& event) override;
    // Enables the buttons for the selection and repaints the range view.
    void on_selection_changed(skinner::Control* sender) override;
    bool on_close_query() override { return true; }
    // The form's reload, then the title bar's text from the skin's "Caption".
    void reload_skin() override;

    RangeGrid& get_grid() { return grid; }
    skinner::ControlButton& get_button(std::u16string_view name);
    ControlRange& get_range_view() { return range_view; }
    skinner::ControlFrame& get_name_frame() { return name_frame; }
    int get_go_position() const { return go_position; }

  private:
    // Length of a row's range among the current rows: up to the nearest greater
    // start, else to the end of the file; never negative.
    int range_length(size_t row) const;
    // The first selected row, or -1.
    int32_t first_selected() const;
    void move_selected(int32_t by);
    void delete_selected();
    void edit_selected();

    // Destroyed in the reverse order: the range view, the name frame, the buttons, the grid.
    RangeGrid grid;
    skinner::ControlButton ok_button;
    skinner::ControlButton up_button;
    skinner::ControlButton down_button;
    skinner::ControlButton delete_button;
    skinner::ControlButton edit_button;
    skinner::ControlButton go_button;
    skinner::ControlFrame name_frame;
    ControlRange range_view;
    audio::FileReader* reader;
    int go_position = -1;
};

// The position bar of the main window: a progress bar that marks every bookmark of
// the playing file with the "Bookmark" picture, centred on the track's place at the
// bookmark's position. Interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "skinner/controls/progress.h"
#include "skinner/picture.h"

class BookmarkList;

class ControlProgressBookmarks : public skinner::ControlProgress {
  public:
    ControlProgressBookmarks(skinner::Container* parent, std::u16string_view name_or_kind,
                             int32_t mode = skinner::MODE_SKIN_KIND);
    ~ControlProgressBookmarks() override;

    // The bar at its value, a mark for each bookmark not at position 0 (a position
    // past the length is marked at the far end), the track on top, then the focus.
    void paint(skinner::Canvas& canvas, const skinner::Point& dirty_position,
               const skinner::Point& dirty_size) override;
    // "Bookmark", then the progress bar's properties.
    void reload_skin() override;

    // Where a position stands on the bar, as a fraction of it.
    using Place = std::function<double(int position)>;

    // The file's length in the bookmarks' position units and its list (not owned;
    // null when no file plays: no marks). Each mark stands at place(position), or at
    // position / length without a place; the marks are taken now, so the list is not
    // read again. Repaints when the length, the list or a mark's place changed.
    void set_bookmarks(int length, const BookmarkList* list, const Place& place = {});

    int get_length() const { return length; }
    const BookmarkList* get_bookmarks() const { return bookmarks; }
    // The marks' places, in list order (a bookmark at position 0 has none).
    const std::vector<double>& get_marks() const { return marks; }

  protected:
    skinner::Picture Bookmark;
    const BookmarkList* bookmarks = nullptr;
    int length = 0;
    std::vector<double> marks;
};

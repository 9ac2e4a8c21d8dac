// The position bar of the main window: a progress bar that marks every bookmark of
// the playing file with the "Bookmark" picture, centred on the track's place at the
// bookmark's position. Interface thread only.
#pragma once

#include <cstdint>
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

    // The file's length in the bookmarks' position units and its list (not owned;
    // null when no file plays: no marks). The list must outlive the next call; repaints
    // when the length, the list or a bookmark's position changed.
    void set_bookmarks(int length, const BookmarkList* list);

    int get_length() const { return length; }
    const BookmarkList* get_bookmarks() const { return bookmarks; }

  protected:
    skinner::Picture Bookmark;
    const BookmarkList* bookmarks = nullptr;
    int length = 0;
    std::vector<int> marked;  // the list's positions when last repainted
};

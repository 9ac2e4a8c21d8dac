#include "ui/control_progress_bookmarks.h"

#include <algorithm>
#include <utility>

#include "audio/bookmark_list.h"

ControlProgressBookmarks::ControlProgressBookmarks(skinner::Container* parent, std::u16string_view name_or_kind,
                                                   int32_t mode)
    : ControlProgress(parent, name_or_kind, mode) {}

ControlProgressBookmarks::~ControlProgressBookmarks() = default;

void ControlProgressBookmarks::reload_skin() {
    Bookmark = get_picture(u"Bookmark", skinner::Picture());
    ControlProgress::reload_skin();
}

// Called on every tick while a file plays: the bar is repainted only when a mark
// could have moved, or the list or its length changed.
void ControlProgressBookmarks::set_bookmarks(int new_length, const BookmarkList* list, const Place& place) {
    std::vector<double> now;
    if (list && new_length != 0) {
        for (int i = 0; i < list->size(); ++i) {
            const int at = list->item(i).position;
            if (at == 0) continue;
            const double f = place ? place(at) : double(at) / double(new_length);
            // A bookmark past the end (a file that shrank) sits at the end, not beyond the bar.
            now.push_back(f > 0 ? std::min(f, 1.0) : 0.0);
        }
    }
    const bool changed = new_length != length || list != bookmarks || now != marks;
    length = new_length;
    bookmarks = list;
    if (!changed) return;
    marks = std::move(now);
    invalidate();
}

void ControlProgressBookmarks::paint(skinner::Canvas& canvas, const skinner::Point& dirty_position,
                                     const skinner::Point& dirty_size) {
    paint_progress(canvas);
    const skinner::Point mark = Bookmark.get_size();
    for (double f : marks) {
        skinner::ProgressRect track = get_track_rect(f, Orientation);
        Bookmark.draw(canvas, skinner::Point{track.position.x + track.size.x / 2 - mark.x / 2, track.position.y},
                      mark);
    }
    paint_track(canvas);
    Control::paint(canvas, dirty_position, dirty_size);
}

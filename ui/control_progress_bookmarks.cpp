#include "ui/control_progress_bookmarks.h"

#include <algorithm>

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
void ControlProgressBookmarks::set_bookmarks(int new_length, const BookmarkList* list) {
    const int count = list ? list->size() : 0;
    bool changed = new_length != length || list != bookmarks || count != int(marked.size());
    for (int i = 0; i < count && !changed; ++i) changed = list->item(i).position != marked[size_t(i)];
    length = new_length;
    bookmarks = list;
    if (!changed) return;
    marked.resize(size_t(count));
    for (int i = 0; i < count; ++i) marked[size_t(i)] = list->item(i).position;
    invalidate();
}

void ControlProgressBookmarks::paint(skinner::Canvas& canvas, const skinner::Point& dirty_position,
                                     const skinner::Point& dirty_size) {
    paint_progress(canvas);
    if (bookmarks && length != 0) {
        const skinner::Point mark = Bookmark.get_size();
        for (int i = 0; i < bookmarks->size(); ++i) {
            const int at = bookmarks->item(i).position;
            if (at == 0) continue;
            // A bookmark past the end (a file that shrank) sits at the end, not beyond the bar.
            const double f = std::clamp(double(at) / double(length), 0.0, 1.0);
            skinner::ProgressRect track = get_track_rect(f, Orientation);
            Bookmark.draw(canvas, skinner::Point{track.position.x + track.size.x / 2 - mark.x / 2, track.position.y},
                          mark);
        }
    }
    paint_track(canvas);
    Control::paint(canvas, dirty_position, dirty_size);
}

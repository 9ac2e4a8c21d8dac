/*
 * Implements the progress bars. ControlProgressBase turns pointer input into reported values and
 * stores the values its owner sets; ControlProgress maps a value onto fill and track rectangles
 * for its orientation. The same two rectangle functions serve painting and draws_alike, so a
 * set_value that moves nothing on screen skips the repaint. value_at inverts that geometry for the
 * pointer.
 */
#include "skinner/controls/progress.h"

#include "base/text.h"

namespace skinner {

ControlProgressBase::ControlProgressBase(Container* parent, std::u16string_view name_or_kind, int32_t mode)
    : Control(parent, name_or_kind, mode) {}

ControlProgressBase::~ControlProgressBase() = default;

void ControlProgressBase::on_tap_down(const Point& p, bool double_tap) {
    // A double tap neither starts a drag nor reports a value.
    if (double_tap) return;
    dragging = true;
    // Only a report; the value stays until the owner calls set_value.
    raise_value_changed(value_at(p));
}

void ControlProgressBase::on_mouse_move(const Point& p) {
    if (dragging) raise_value_changed(value_at(p));
}

void ControlProgressBase::on_tap_up(const Point&, bool) {
    // Any tap up ends the drag, wherever the pointer is.
    dragging = false;
}

void ControlProgressBase::reload_skin() {
    Control::reload_skin();
    Background = get_picture(u"Background", Picture());
    Track = get_picture(u"Track", Picture());
    TrackDisabled = get_picture(u"TrackDisabled", Picture());
}

void ControlProgressBase::set_value(double v) {
    // After clamping, 1.3 equals a stored 1.0 and the call returns early.
    v = liba::clamp(v, 0.0, 1.0);
    if (v == value) return;
    const double old = value;
    value = v;
    // Every stored change is reported, even when the repaint is skipped.
    raise_position_changed();
    // Bar 100 wide, track 0: 0.500 and 0.504 both give a fill 50 wide, so nothing is invalidated.
    if (!draws_alike(old, v)) invalidate();
}

void ControlProgressBase::set_value_in_range(double min, double max, double v) {
    // min 10, max 20, v 15 gives 0.5; equal bounds give 0 instead of a division by zero, and
    // set_value clamps values outside the range.
    set_value(min == max ? 0.0 : (v - min) / (max - min));
}

ControlProgress::ControlProgress(Container* parent, std::u16string_view name_or_kind, int32_t mode)
    : ControlProgressBase(parent, name_or_kind, mode) {}

ControlProgress::~ControlProgress() = default;

void ControlProgress::reload_skin() {
    ControlProgressBase::reload_skin();
    // Left to right when the skin names no orientation.
    Orientation = get_int(u"Orientation", 3);
    Progress = get_picture(u"Progress", Picture());
    TrackSize = get_scaled_int(u"TrackSize", 0);
}

namespace {

// How far the track has moved from the orientation's start edge: (length - t) x v,
// truncated toward zero.
int32_t travel(int32_t length, int32_t track, double v) {
    // Length 100, track 10, v 0.55: 90 × 0.55 = 49.5, truncated to 49.
    return int32_t(double(length - track) * v);
}

}  // namespace

ProgressRect ControlProgress::get_fill_rect(double v, int32_t orientation) const {
    const Point& p = position;
    const Point& s = size;
    const int32_t t = TrackSize;
    switch (orientation) {
        case 0: return {p, {s.x, travel(s.y, t, v)}};
        // Reversed orientations pass 1 - v, so the rectangle covers the unfilled part from the
        // near corner.
        case 1: return {p, {travel(s.x, t, 1.0 - v), s.y}};
        case 2: return {p, {s.x, travel(s.y, t, 1.0 - v)}};
        case 3: return {p, {travel(s.x, t, v), s.y}};
        default: return {};
    }
}

ProgressRect ControlProgress::get_track_rect(double v, int32_t orientation) const {
    const Point& p = position;
    const Point& s = size;
    const int32_t t = TrackSize;
    switch (orientation) {
        // The track starts where the fill rectangle ends, so the two sit edge to edge.
        case 0: return {{p.x, p.y + travel(s.y, t, v)}, {s.x, t}};
        case 1: return {{p.x + travel(s.x, t, 1.0 - v), p.y}, {t, s.y}};
        case 2: return {{p.x, p.y + travel(s.y, t, 1.0 - v)}, {s.x, t}};
        case 3: return {{p.x + travel(s.x, t, v), p.y}, {t, s.y}};
        default: return {};
    }
}

bool ControlProgress::draws_alike(double a, double b) const {
    // An unknown orientation gives empty rectangles at both values and so always counts as alike.
    return get_fill_rect(a, Orientation) == get_fill_rect(b, Orientation) &&
           get_track_rect(a, Orientation) == get_track_rect(b, Orientation);
}

void ControlProgress::paint_progress(Canvas& canvas) {
    // Orientations 1 and 2 fill from the far edge: the filled part lies under the
    // background left before the track.
    const bool reversed = Orientation == 1 || Orientation == 2;
    (reversed ? Progress : Background).draw(canvas, position, size);
    // An unknown orientation draws only the whole-control picture.
    if (Orientation < 0 || Orientation > 3) return;
    ProgressRect fill = get_fill_rect(value, Orientation);
    (reversed ? Background : Progress).draw(canvas, fill.position, fill.size);
}

void ControlProgress::paint_track(Canvas& canvas) {
    ProgressRect track = get_track_rect(value, Orientation);
    (is_enabled() ? Track : TrackDisabled).draw(canvas, track.position, track.size);
}

void ControlProgress::paint(Canvas& canvas, const Point& dirty_position, const Point& dirty_size) {
    // The track is drawn after the fill so it lies over the fill's end.
    paint_progress(canvas);
    paint_track(canvas);
    Control::paint(canvas, dirty_position, dirty_size);
}

double ControlProgress::value_at(const Point& p) {
    const int32_t t = TrackSize;
    // Half the track comes off so the pointer follows the track's middle: left 0, width 110, track
    // 10, pointer at 55 gives (55 - 5) / 100 = 0.5.
    const int32_t half = t / 2;
    double along = 0.0;
    int32_t room = 0;
    switch (Orientation) {
        case 0:
            along = p.y - half - position.y;
            room = size.y - t;
            break;
        case 1:
            along = position.x + size.x - half - p.x;
            room = size.x - t;
            break;
        case 2:
            along = position.y + size.y - half - p.y;
            room = size.y - t;
            break;
        case 3:
            along = p.x - half - position.x;
            room = size.x - t;
            break;
        default: return 0.0;
    }
    // Zero room would divide by zero, so 0 is returned.
    if (room == 0) return 0.0;
    return liba::clamp(along / double(room), 0.0, 1.0);
}

}  // namespace skinner

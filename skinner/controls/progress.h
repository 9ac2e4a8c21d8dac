// Progress bars, sliders and level meters: one value in [0, 1] drawn as a background,
// a filled part and a movable track in one of four orientations.
//
// Input never changes the value: a tap or a drag reports the value under the pointer
// through Listener on_value_changed, and the owner decides and calls set_value, which
// reports through on_position_changed. Interface thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "skinner/control.h"
#include "skinner/picture.h"
#include "skinner/point.h"

namespace skinner {

// The value, the input that asks for a new one, and the background and track
// pictures; drawing the value is left to the subclasses (this one draws only focus).
class ControlProgressBase : public Control {
  public:
    ControlProgressBase(Container* parent, std::u16string_view name_or_kind, int32_t mode = MODE_SKIN_KIND);
    ~ControlProgressBase() override;

    virtual void raise_value_changed(double v) { on_value_changed(this, v); }
    virtual void raise_position_changed() { on_position_changed(this); }
    // The value a pointer at p asks for, in [0, 1].
    virtual double value_at(const Point& p) = 0;

    // A double tap reports nothing; otherwise the drag starts and the value under the
    // pointer is reported.
    void on_tap_down(const Point& p, bool double_tap) override;
    // While dragging, reports the value under the pointer.
    void on_mouse_move(const Point& p) override;
    void on_tap_up(const Point& p, bool double_tap) override;
    // Reads "Background", "Track" and "TrackDisabled".
    void reload_skin() override;

    // Clamps v into [0, 1]; a new value is stored and reported, and repainted when it
    // draws differently from the old one.
    void set_value(double v);
    // v as a fraction of min .. max (0 for an empty range).
    void set_value_in_range(double min, double max, double v);
    double get_value() const { return value; }
    bool is_dragging() const { return dragging; }

  protected:
    // Whether the bar draws the same pixels at both values: a position bar or a meter
    // set twenty times a second mostly moves by less than a pixel.
    virtual bool draws_alike(double, double) const { return false; }

    Picture Background;
    Picture Track;
    Picture TrackDisabled;
    double value = 0.0;
    bool dragging = false;
};

// A rectangle of the progress geometry.
struct ProgressRect {
    Point position;
    Point size;
    friend bool operator==(const ProgressRect&, const ProgressRect&) = default;
};

class ControlProgress : public ControlProgressBase {
  public:
    ControlProgress(Container* parent, std::u16string_view name_or_kind, int32_t mode = MODE_SKIN_KIND);
    ~ControlProgress() override;

    // The background, the filled part and the track (TrackDisabled while disabled),
    // then the focus picture.
    void paint(Canvas& canvas, const Point& dirty_position, const Point& dirty_size) override;
    // The base pictures, then "Orientation", "Progress" and the skin-scaled "TrackSize".
    void reload_skin() override;
    // Follows the middle of the track; 0 when the track leaves no room to move.
    double value_at(const Point& p) override;

    // The rectangle of the picture drawn over the whole-control one at the fraction:
    // Progress from the start edge to the track in orientations 0 and 3, the unfilled
    // Background beyond the track in 1 and 2, empty at (0, 0) in any other.
    ProgressRect get_fill_rect(double fraction, int32_t orientation) const;
    // Where the track sits at the fraction; empty at (0, 0) in an unknown orientation.
    ProgressRect get_track_rect(double fraction, int32_t orientation) const;
    // The whole-control picture and the filled part at the control's value.
    void paint_progress(Canvas& canvas);
    // The track at the control's value.
    void paint_track(Canvas& canvas);

    int32_t get_orientation() const { return Orientation; }
    int32_t get_track_size() const { return TrackSize; }

  protected:
    // Alike when the filled part and the track cover the same pixels.
    bool draws_alike(double a, double b) const override;

    Picture Progress;
    int32_t Orientation = 3;  // 0 top to bottom, 1 right to left, 2 bottom to top, 3 left to right
    int32_t TrackSize = 0;
};

}  // namespace skinner

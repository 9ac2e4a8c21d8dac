// A skinned scroll bar: a panel of five parts (two arrows, two page spaces and the
// track) laid out in proportion to an integer range, a page and a position.
//
// The position stays in [Min, Max - Page] after every change and each change raises
// Listener on_scroll with the bar as sender. A tap on an arrow or a page space steps
// at once; held, the part steps again on the sixth tick of its 0.1 s timer and then on
// every tick. Dragging the track maps its top (left) edge onto the range; a plain tap
// on the track does not move. No part ever raises on_click. The skin's "Min", "Max"
// and "Page" are stored as read: the position is clamped only by the next
// set_position. Interface thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "skinner/controls/button.h"
#include "skinner/controls/panel.h"
#include "skinner/picture.h"
#include "skinner/point.h"

namespace skinner {

class ControlScrollBar : public ControlPanel {
  public:
    // One part of the bar: a button that steps its bar instead of clicking.
    class Button : public ControlButton {
      public:
        Button(ControlScrollBar* owner, Container* parent, std::u16string_view kind);

        // Starts the repeat timer, remembers where the part was grabbed, steps once.
        void on_tap_down(const Point& p, bool double_tap) override;
        // While held: counts down, then steps on every tick (only while enabled).
        void on_timer(int32_t id) override;
        // While held: drags the track (the other parts ignore it).
        void on_mouse_move(const Point& p) override;
        // Stops the repeat timer.
        void on_tap_up(const Point& p, bool double_tap) override;
        // A part never raises on_click.
        void click(const ClickEvent&) override {}

        bool is_pressed() const { return tap_pressed; }

      private:
        ControlScrollBar* owner;
        Point grab_offset;
        double repeat_interval = 0.1;
        int32_t repeat_countdown = 0;
    };

    // The parts take their kinds from the bar's "KindMin", "KindMax", "KindSpace" and
    // "KindTrack"; the range starts empty, so Page is 0.
    ControlScrollBar(Container* parent, std::u16string_view name_or_kind, int32_t mode = MODE_SKIN_KIND);
    ~ControlScrollBar() override;

    // Places the parts in proportion to the range, page and position.
    bool set_rect(const Point& position, const Point& size) override;
    // Reads "Vertical", the arrow sizes and the range; the position is not re-clamped.
    void reload_skin() override;
    // Raises Listener on_scroll with the bar as sender.
    virtual void raise_scroll() { on_scroll(this); }

    // Repairs the range (Max >= Min, 0 <= Page <= Max - Min), clamps p into
    // [Min, Max - Page] and stores it; a new position raises on_scroll and repaints.
    void set_position(int32_t p);
    // Nothing when unchanged; else stores them, re-clamps the position and repaints.
    void set_range(int32_t min, int32_t max);
    // Nothing when unchanged; else stores it and re-clamps the position.
    void set_page(int32_t page);
    int32_t get_page() const { return Page; }
    int32_t get_min() const { return Min; }
    int32_t get_max() const { return Max; }
    int32_t get_scroll_position() const { return scroll_position; }
    bool is_vertical() const { return Vertical; }

    // One line back (min arrow) or on (max arrow), one page back or on (the spaces);
    // nothing for the track or any other control.
    void step(Control* part);
    // Maps the track's top (left) edge at top_left onto the range; only for the track.
    void drag_track(Control* part, const Point& top_left);
    // The length the track can travel: the bar's length less both arrows and the
    // track picture's borders (not clamped).
    int32_t get_track_free_length() const;

    Button& get_min_arrow() { return min_arrow; }
    Button& get_max_arrow() { return max_arrow; }
    Button& get_page_before() { return page_before; }
    Button& get_page_after() { return page_after; }
    Button& get_track() { return track; }

  private:
    Point min_part_size;
    Point max_part_size;
    Point track_size;
    Button min_arrow;
    Button max_arrow;
    Button page_before;
    Button page_after;
    Button track;
    int32_t Min = 0;
    int32_t Max = 0;
    int32_t Page = 1;
    int32_t line_step = 1;
    int32_t scroll_position = 0;
    bool Vertical = false;

    // set_position for a target computed in 64 bits (steps past the ends).
    void set_position_wide(int64_t p);
};

}  // namespace skinner

// The skinned text label: a background picture drawn over the control and a text in
// one font and colour, split into lines (optionally word-wrapped), aligned inside
// borders, optionally shortened with an ellipsis; while disabled the text takes the
// skin's "Disabled" colour (the "Normal" one when there is none), so a label greys
// with the control it names. It takes no focus and raises no events. Wrapping breaks
// at blanks; a word wider than the frame (a long path) is cut after a "/", else
// anywhere, so no text runs out of sight. With "AutoSize" its content size (text
// plus borders) can exceed its skin size, so a stretching frame widens (or, with its
// lines, lengthens) its form. Wrapped lines taller than the frame (a form held to the
// work area) show whole lines from the top, and scroll by a line with Up and Down
// (the form hands the keys over) or by dragging the stylus over the text.
//
// Skins are drawn against this layout as it is, quirks included: wrapping uses the
// skin width (not the stretched one), BOTTOM lines start at the left edge without
// the left border, and each line's rectangle is size.x - border_max.x wide and
// line height - border_max.y high. Interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "skinner/colour.h"
#include "skinner/control.h"
#include "skinner/font.h"
#include "skinner/picture.h"

namespace skinner {

class ControlFrame : public Control {
  public:
    ControlFrame(Container* parent, std::u16string_view name_or_kind, int32_t mode = MODE_SKIN_KIND);
    ~ControlFrame() override;

    void paint(Canvas& canvas, const Point& dirty_position, const Point& dirty_size) override;
    // The larger of the skin size and the content size in each direction.
    Point get_skin_size() override;
    void reload_skin() override;
    // Splits the text into lines and computes the content size.
    virtual void layout_text(const std::u16string& text);

    void on_tap_down(const Point& p, bool double_tap) override;
    void on_mouse_move(const Point& p) override;
    void on_tap_up(const Point& p, bool double_tap) override;

    // Moves the shown lines by n (positive: on towards the end) while the wrapped
    // lines are taller than the frame; false when nothing moved.
    bool scroll_lines(int32_t n);
    // Down and Up scroll a line while that moves the lines; false for other keys.
    bool scroll_by_key(Key key);
    // The first line shown and how many are shown (all of them when they fit).
    size_t first_shown_line() const;
    size_t shown_line_count() const;

    // Nothing when unchanged; else lays the new text out and repaints.
    void set_text(const std::u16string& t);
    const std::u16string& get_text() const { return text; }
    const std::vector<std::u16string>& get_lines() const { return lines; }
    const Point& get_extent() const { return extent; }
    const Font& text_font() const { return font; }
    // The left-top and right-bottom inner borders.
    const Point& get_border_min() const { return border_min; }
    const Point& get_border_max() const { return border_max; }
    // Nothing when unchanged; else takes the colour for the text and repaints. The
    // next reload reads the skin's colour again.
    void set_text_colour(const Colour& c);
    const Colour& get_text_colour() const { return colour; }
    // The colour the text is drawn in now: the disabled one while disabled.
    const Colour& get_shown_colour() const { return is_enabled() ? colour : disabled_colour; }
    // Nothing when unchanged; else takes the character pair that also ends a wrapped
    // line and lays the text out again. Empty: only newline characters end lines (a
    // message whose inserted names must show as they are).
    void set_line_separator(const std::u16string& s);

  protected:
    // The total height of the lines in the frame's font.
    int32_t lines_height() const;
    // The lines shown: all of them, or while wrapped lines overflow the frame, those
    // that fit whole from the first one scrolled to; and all the lines' height.
    struct ShownLines {
        size_t first, count;
        int32_t total_height;
        bool overflow;
    };
    ShownLines shown_lines() const;
    // Where the first line starts for lines of that total height, by the vertical
    // alignment (BOTTOM without the left border).
    Point text_origin(int32_t total) const;

    Point border_min;
    Point border_max;
    Picture picture;
    Font font;
    Colour colour;
    Colour disabled_colour;
    std::u16string text;
    int32_t h_alignment = int32_t(HAlignment::CENTER);
    int32_t v_alignment = int32_t(VAlignment::VCENTER);
    Point extent;
    std::vector<std::u16string> lines;
    // A character pair that also ends a line when wrapping: backslash and "n".
    std::u16string line_separator = u"\\n";
    // A word wider than the room is cut when wrapping (the path frame keeps a path
    // whole, to show its end after "…").
    bool cut_long_words = true;
    bool wrap = false;
    bool auto_size = false;
    bool ellipsis = false;
    // The first line shown while the lines overflow; a stylus drag's start and the
    // first line then.
    size_t first_line = 0;
    std::optional<int32_t> drag_y;
    size_t drag_first = 0;
};

// The skin's maker for the declared type "Frame".
Control* make_skin_frame(Container* parent, std::u16string_view name);

}  // namespace skinner

/*
 * Implements the path frame: single-line layout without splitting, the device name for a text with
 * no containing folder, and painting that shortens each line from its front.
 */
#include "skinner/controls/path_frame.h"

#include "base/path.h"
#include "skinner/canvas.h"

namespace skinner {

ControlPathFrame::ControlPathFrame(Container* parent_, std::u16string_view name_or_kind, int32_t mode_)
    : ControlFrame(parent_, name_or_kind, mode_) {
    // No line separator and no word cutting, so a path is never broken into lines.
    line_separator.clear();
    cut_long_words = false;
}

void ControlPathFrame::layout_text(const std::u16string& t) {
    // A root or a bare name has no parent folder and is laid out as the translated device name.
    if (os::get_parent_folder(t).empty())
        ControlFrame::layout_text(translate_or(u"MyDevice", u"My Device"));
    else
        ControlFrame::layout_text(t);
}

void ControlPathFrame::paint(Canvas& canvas, const Point& dirty_position, const Point& dirty_size) {
    picture.draw(canvas, position, size);
    // Lines start at the frame's text origin for the total height of the laid-out lines.
    Point at = text_origin(lines_height());
    for (const std::u16string& line : lines) {
        int32_t h = font.measure_text(line).y;
        // Each line gets the control's full width and its own text height; text that does not fit
        // loses its front.
        font.draw_text_front_ellipsis(canvas, colour, line, at, Point{size.x, h}, HAlignment(h_alignment),
                                      VAlignment::VCENTER);
        at.y += h;
    }
    Control::paint(canvas, dirty_position, dirty_size);
}

}  // namespace skinner

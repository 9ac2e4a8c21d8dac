// Text shown with one picture per character, as on a segment display: each character
// the skin has a "Symbol..." picture for is drawn at the picture's own size, side by
// side, top-aligned; lines end at newline characters and are aligned horizontally;
// other characters are skipped without a gap. No focus, no events. UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "skinner/control.h"
#include "skinner/picture.h"

namespace skinner {

class ControlLCD : public Control {
  public:
    ControlLCD(Container* parent, std::u16string_view name_or_kind, int32_t mode = MODE_SKIN_KIND);
    ~ControlLCD() override;

    // Draws inside the control only.
    void paint(Canvas& canvas, const Point& dirty_position, const Point& dirty_size) override;
    // The larger of the skin size and the text's size in each direction.
    Point get_skin_size() override;
    void reload_skin() override;

    // Nothing when unchanged; else lays the new text out and repaints.
    void set_text(const std::u16string& t);
    const std::u16string& get_text() const { return text; }
    const std::vector<std::u16string>& get_lines() const { return lines; }
    const Point& get_extent() const { return extent; }
    // (sum of the picture widths, tallest picture) of a line.
    Point measure_line(std::u16string_view line) const;

  protected:
    void layout();

    std::u16string text;
    Point extent;
    std::vector<std::u16string> lines;
    std::map<char16_t, Picture> symbols;
    int32_t h_alignment = int32_t(HAlignment::LEFT);
};

}  // namespace skinner

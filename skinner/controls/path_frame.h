// A frame that shows a folder path on one line.
//
// A path is never split (a name may hold a backslash followed by "n"), the root and
// any text without a containing folder show the language's "MyDevice" ("My Device"),
// and a path too long for the frame shows its end after "…", so the last folder
// names stay visible. The text itself stays the path. Interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "skinner/controls/frame.h"

namespace skinner {

class ControlPathFrame : public ControlFrame {
  public:
    ControlPathFrame(Container* parent, std::u16string_view name_or_kind, int32_t mode = MODE_SKIN_KIND);

    // The device's name for a text without a containing folder, else the text.
    void layout_text(const std::u16string& text) override;
    // The background, each line front-shortened in the full width, the focus picture.
    void paint(Canvas& canvas, const Point& dirty_position, const Point& dirty_size) override;
};

}  // namespace skinner

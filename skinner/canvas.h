// What a control paints on: a device context and the rectangle being painted, with
// clipping, solid rectangles and one-pixel lines. Pictures and text draw on the same
// device context. Coordinates are device coordinates. Interface thread only.
#pragma once

#include <memory>

#include "base/nocopy.h"
#include "platform/gdi.h"
#include "skinner/colour.h"
#include "skinner/point.h"

namespace skinner {

class CanvasImpl : private liba::Nocopy {
  public:
    // Stores the target (not owned) and the painted area, and clips to that area.
    CanvasImpl(platform::Dc* dc, Point origin, Point size);
    virtual ~CanvasImpl();

    platform::Dc* dc;
    Point origin;  // top-left of the painted area
    Point size;    // size of the painted area
};

class Canvas {
  public:
    explicit Canvas(std::unique_ptr<CanvasImpl> impl) : impl_(std::move(impl)) {}

    // Replaces any clip by the rectangle position .. position + size.
    void set_clip(Point position, Point size);
    // Replaces any clip by the painted area.
    void reset_clip();
    // Fills position .. position + size with a solid colour.
    void fill_rect(Point position, Point size, Colour colour);
    // A one-pixel line from `from` towards `to`; `to` itself is not drawn.
    void draw_line(Point from, Point to, Colour colour);

    // The device context that pictures and text draw on.
    platform::Dc* get_dc() const { return impl_->dc; }
    CanvasImpl* get_impl() const { return impl_.get(); }

  private:
    std::unique_ptr<CanvasImpl> impl_;
};

// A memory device context compatible with `dc` that holds `bitmap` selected for its
// lifetime, then selects back what it held before. With a null bitmap nothing is
// made. Ends the program when the bitmap cannot be selected.
class HDCSelector : private liba::Nocopy {
  public:
    HDCSelector(platform::Dc* dc, platform::Bitmap* bitmap);
    ~HDCSelector();

    // The memory context, or null.
    platform::Dc* get_dc() const { return dc_.get(); }

  private:
    platform::DcPtr dc_;
    platform::Bitmap* previous_ = nullptr;
};

}  // namespace skinner

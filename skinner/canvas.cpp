/*
 * Draws on a platform device context: CanvasImpl clips the context to the painted area when built,
 * and Canvas fills rectangles, draws lines and moves the clip through it. Each clip call first
 * drops the current clip region and then intersects with one rectangle, so a clip replaces the
 * last one and never nests. HDCSelector makes a compatible memory context, selects a bitmap into
 * it and selects the earlier bitmap back when destroyed.
 */
#include "skinner/canvas.h"

#include "base/fatal_error.h"
#include "base/int_range.h"

namespace skinner {

namespace {

// A far end past the 32-bit range is held at its edge: the rectangle reaches that far.
platform::Rect rect_of(Point position, Point size) {
    return {position.x, position.y, liba::saturate_to_int(int64_t(position.x) + size.x),
            liba::saturate_to_int(int64_t(position.y) + size.y)};
}

void clip_to(platform::Dc* dc, Point position, Point size) {
    // Clearing first makes the intersection start from the whole context, so an earlier set_clip
    // cannot narrow the new rectangle.
    platform::select_clip_rgn(dc, nullptr);
    platform::intersect_clip_rect(dc, rect_of(position, size));
}

}  // namespace

CanvasImpl::CanvasImpl(platform::Dc* dc, Point origin, Point size) : dc(dc), origin(origin), size(size) {
    clip_to(dc, origin, size);
}

CanvasImpl::~CanvasImpl() = default;

void Canvas::set_clip(Point position, Point size) {
    clip_to(impl_->dc, position, size);
}

void Canvas::reset_clip() {
    clip_to(impl_->dc, impl_->origin, impl_->size);
}

void Canvas::fill_rect(Point position, Point size, Colour colour) {
    platform::fill_rect(impl_->dc, rect_of(position, size), platform::Brush{to_platform_colour(colour)});
}

void Canvas::draw_line(Point from, Point to, Colour colour) {
    platform::Pen old =
        platform::select_pen(impl_->dc, {platform::PenStyle::Solid, 0, to_platform_colour(colour)});
    const platform::Point points[] = {{from.x, from.y}, {to.x, to.y}};
    platform::polyline(impl_->dc, points);
    // Selecting the earlier pen back leaves the context as it was for the pictures and text that
    // draw on it.
    platform::select_pen(impl_->dc, old);
}

HDCSelector::HDCSelector(platform::Dc* dc, platform::Bitmap* bitmap) {
    if (!bitmap) return;
    dc_ = platform::create_compatible_dc(dc);
    previous_ = platform::select_bitmap(dc_.get(), bitmap);
    if (!previous_) liba::fatal_error(u"HDCSelector::HDCSelector", u"Failed to select bitmap into context");
}

HDCSelector::~HDCSelector() {
    // Only a context that was made had a bitmap selected, and with a null bitmap dc_ stays empty.
    if (dc_) platform::select_bitmap(dc_.get(), previous_);
}

}  // namespace skinner

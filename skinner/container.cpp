/*
 * Implements the container. A registry of makers turns declared skin types into controls, and
 * reload_skin rebuilds the skin-created set while keeping the controls it can reuse. set_rect lays
 * every control out through anchor_span, one axis at a time. Pointer input keeps a hover control
 * and a capture control; the capture gets every channel until all three pressed flags clear. The
 * focus moves in tab order through move_focus, and keys and text reach the focused, enabled
 * control first. Controls register through add_control and unregister through forget_control,
 * which also drops the hover, capture, focus and timer that point at them.
 */
#include "skinner/container.h"

#include <algorithm>
#include <map>

#include "skinner/canvas.h"
#include "skinner/controls/button.h"
#include "skinner/controls/frame.h"
#include "skinner/form.h"
#include "skinner/properties.h"

namespace skinner {

namespace {

// The map is built on first use, so a registration made during any file's static initialisation
// finds it ready. The std::less<> comparator allows lookup without building a key string.
std::map<std::u16string, SkinControlMaker, std::less<>>& skin_control_makers() {
    // The framework's own declarable controls; other types register theirs.
    static auto* makers = new std::map<std::u16string, SkinControlMaker, std::less<>>{
        {u"Button", make_skin_button},
        {u"ButtonSystem", make_skin_button},
        {u"Frame", make_skin_frame},
    };
    return *makers;
}

// One direction of the anchored layout: (left, width) of a control whose skin place
// is x .. x + w in a container of skin extent `skin`, now placed at `origin` with
// extent `now`.
std::pair<int32_t, int32_t> anchor_span(int32_t anchor, int32_t origin, int32_t x, int32_t w, int32_t skin,
                                        int32_t now) {
    // wrap keeps the low 32 bits of a 64-bit result, so a place beyond the int32 range wraps as
    // two's-complement 32-bit arithmetic would.
    auto wrap = [](int64_t v) { return int32_t(uint32_t(uint64_t(v))); };
    switch (anchor) {
        case BOTH_SIDE:
            // BOTH_SIDE keeps the left offset and grows the width by the container's growth. For
            // example, skin extent 200, new extent 260 and w 50 give a width of 50 + 260 - 200 =
            // 110.
            return {wrap(int64_t(origin) + x), wrap(int64_t(w) + now - skin)};
        case MAX_SIDE:
            // MAX_SIDE keeps the width and the distance to the far edge. For example, origin 10, x
            // 150, skin 200 and now 260 give a left edge of 10 + 150 + 260 - 200 = 220.
            return {wrap(int64_t(origin) + x + now - skin), w};
        case RATIO:
            // A container without a skin extent has nothing to scale by: the control
            // keeps its place as under MIN_SIDE.
            if (skin != 0) {
                // RATIO scales both edges by now / skin, truncating toward zero. For example, x
                // 50, w 50, skin 200 and now 300 give left 75 and right 150, so the width is 75.
                int64_t left = int64_t(x) * now / skin;
                int64_t right = (int64_t(x) + w) * now / skin;
                return {wrap(origin + left), wrap(right - left)};
            }
            break;
    }
    // MIN_SIDE, any other anchor value and RATIO with a zero skin extent all keep the offset from
    // the origin and the skin width.
    return {wrap(int64_t(origin) + x), w};
}

}  // namespace

void register_skin_control(std::u16string_view type, SkinControlMaker maker) {
    skin_control_makers()[std::u16string(type)] = maker;
}

Control* create_skin_control(Container* parent, const ControlDecl& decl) {
    auto it = skin_control_makers().find(decl.type);
    // A type that was registered with a null maker creates nothing, just as an unknown type does.
    return it == skin_control_makers().end() || !it->second ? nullptr : it->second(parent, decl.name);
}

Container::Container(Form* form_, Properties* properties_, std::u16string_view name_or_kind, int32_t mode_,
                     Listener* listener_)
    : mode(mode_), properties(properties_), listener(listener_), form(form_) {
    if (mode == MODE_KIND_ONLY) {
        kind = name_or_kind;
    } else {
        name = name_or_kind;
        // The kind is looked up with the form's own name in both name positions. An empty name
        // leaves the kind empty.
        if (mode == MODE_SKIN_KIND && !name.empty()) kind = properties->get_kind_name(name, name);
    }
}

Container::~Container() {
    delete_skin_controls();
}

void Container::delete_skin_controls() {
    // Each control is popped before it is deleted, so the vector never holds a control while that
    // control's destructor unregisters it from `controls`.
    while (!skin_controls.empty()) {
        Control* c = skin_controls.back();
        skin_controls.pop_back();
        delete c;
    }
}

// ---- registration --------------------------------------------------------------------

void Container::add_control(Control* control) {
    // A control of the program under a declared name replaces the skin's control.
    std::vector<Control*> replaced;
    // Matches are collected first because erasing from skin_controls while iterating it would
    // invalidate the loop.
    for (Control* c : skin_controls)
        if (c->name == control->name) replaced.push_back(c);
    for (Control* c : replaced) {
        std::erase(skin_controls, c);
        delete c;
    }
    controls.push_back(control);
    // Until the next sort_controls the new control sits last, which puts it on top for hit tests
    // and painting.
    unsorted = true;
}

void Container::forget_control(Control* control) {
    if (focused == control) focused = nullptr;
    if (hover == control) hover = nullptr;
    if (capture == control) {
        capture = nullptr;
        // All three flags are cleared so that a stale flag cannot keep a later capture alive after
        // its buttons are up.
        pressed[0] = pressed[1] = pressed[2] = false;
    }
    if (control->timer_id != 0) {
        // Once its timer is stopped, a departing control can no longer match an id dispatched by
        // on_timer.
        form->stop_timer(control->timer_id);
        control->timer_id = 0;
    }
    std::erase(controls, control);
}

void Container::sort_controls() {
    if (!unsorted) return;
    unsorted = false;
    // The sort is stable, so controls of equal z-order keep their registration order and the later
    // one stays on top.
    std::stable_sort(controls.begin(), controls.end(),
                     [](const Control* a, const Control* b) { return a->z_order < b->z_order; });
}

// ---- focus ---------------------------------------------------------------------------

void Container::set_focus(Control* control) {
    if (control == focused) return;
    // Focus callbacks fire only while the container is active. When it is inactive the focus is
    // only recorded, and activate sends on_set_focus later.
    if (active && focused) focused->on_kill_focus();
    focused = control;
    if (active && control) control->on_set_focus();
}

void Container::activate(bool a) {
    if (active == a) return;
    // The flag is set before any callback, so is_focused already reports the new state inside
    // them.
    active = a;
    if (!a) {
        // Deactivating keeps `focused`, so reactivation returns the focus to the same control.
        if (focused) focused->on_kill_focus();
        return;
    }
    if (!focused) move_focus(true);
    if (focused) focused->on_set_focus();
}

bool Container::move_focus(bool forward) {
    std::vector<Control*> candidates;
    for (Control* c : controls)
        if (c->want_focus && c->is_visible() && c->is_enabled()) candidates.push_back(c);
    if (candidates.empty()) return false;
    // Candidates are visible, enabled and want focus. Equal tab orders keep their order in
    // `controls`.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Control* a, const Control* b) { return a->tab_order < b->tab_order; });
    // If the focused control is not a candidate (nothing is focused, or it is hidden or disabled),
    // the move starts at the first candidate, or the last going backward, and does not count as a
    // wrap.
    auto it = std::find(candidates.begin(), candidates.end(), focused);
    Control* chosen;
    bool wrapped = false;
    if (forward) {
        if (it == candidates.end()) {
            chosen = candidates.front();
        } else if (it + 1 == candidates.end()) {
            // For example, with candidates A, B, C and C focused, moving forward focuses A and
            // returns false, so on_key_down reports Tab as unhandled even though the focus moved.
            chosen = candidates.front();
            wrapped = true;
        } else {
            chosen = *(it + 1);
        }
    } else {
        if (it == candidates.end()) {
            chosen = candidates.back();
        } else if (it == candidates.begin()) {
            chosen = candidates.back();
            wrapped = true;
        } else {
            chosen = *(it - 1);
        }
    }
    // take_focus also sends on_child_focused to the container's listener.
    chosen->take_focus();
    return !wrapped;
}

// ---- state ---------------------------------------------------------------------------

void Container::set_enabled(bool e) {
    if (enabled == e) return;
    enabled = e;
    if (!e) {
        set_hover_control(nullptr);
        if (Control* c = capture) {
            // Only the channels that are down get their release: an up on a channel
            // that was never pressed (a held tap reaching a context menu) would act on
            // a form that was just disabled.
            for (int32_t channel = 0; channel < 3; ++channel) {
                if (!pressed[channel]) continue;
                pressed[channel] = false;
                send_up(c, channel, pointer_position, false);
                if (capture != c) break;  // the control went away meanwhile
            }
            // The capture and every flag are cleared even when the loop stopped early.
            capture = nullptr;
            pressed[0] = pressed[1] = pressed[2] = false;
        }
    }
    // The size is re-read on each pass, so the walk stays in bounds if the controls change during
    // a refresh.
    for (size_t i = 0; i < controls.size(); ++i)
        controls[i]->refresh_enabled();
}

void Container::set_visible(bool v) {
    if (visible == v) return;
    visible = v;
    for (size_t i = 0; i < controls.size(); ++i)
        controls[i]->refresh_visible();
}

// ---- layout and paint ----------------------------------------------------------------

void Container::set_rect(const Point& p, const Point& s) {
    sort_controls();
    position = p;
    size = s;
    // The walk goes last to first and rechecks the index, so an index past a shrunken end is
    // skipped instead of read.
    for (size_t i = controls.size(); i-- > 0;) {
        if (i >= controls.size()) continue;
        Control* c = controls[i];
        // Each axis gets both the container's skin extent and its new extent, so an anchor reacts
        // to how far the container moved away from its skin size.
        auto [left, width] = anchor_span(c->anchor_x, p.x, c->skin_position.x, c->skin_size.x, skin_size.x, s.x);
        auto [top, height] = anchor_span(c->anchor_y, p.y, c->skin_position.y, c->skin_size.y, skin_size.y, s.y);
        c->set_rect(Point{left, top}, Point{width, height});
    }
}

Point Container::get_min_size() {
    Point result = skin_size;
    for (Control* c : controls) {
        Point content = c->get_skin_size();
        if (c->anchor_x == BOTH_SIDE)
            result = max_point(result, Point{skin_size.x + content.x - c->skin_size.x, 0});
        if (c->anchor_y == BOTH_SIDE)
            result = max_point(result, Point{0, skin_size.y + content.y - c->skin_size.y});
    }
    return result;
}

void Container::paint_controls(Canvas& canvas, const Point& d, const Point& ds) {
    for (size_t i = 0; i < controls.size(); ++i) {
        Control* c = controls[i];
        if (!c->is_visible()) continue;
        const Point& cp = c->position;
        const Point& cs = c->size;
        // A control is painted only when its rectangle overlaps the dirty rectangle. The edges are
        // compared in 64 bits so far-off rectangles cannot wrap, and rectangles that only touch do
        // not overlap.
        if (int64_t(cp.x) < int64_t(d.x) + ds.x && int64_t(cp.y) < int64_t(d.y) + ds.y &&
            int64_t(d.x) < int64_t(cp.x) + cs.x && int64_t(d.y) < int64_t(cp.y) + cs.y)
            c->paint(canvas, d, ds);
    }
}

// ---- pointer -------------------------------------------------------------------------

Control* Container::top_control_at(const Point& p) {
    // The walk goes last to first, so the top-most of overlapping controls wins. A disabled
    // control is still hit and hides the controls below it.
    for (size_t i = controls.size(); i-- > 0;)
        if (controls[i]->is_visible() && controls[i]->hit_test(p)) return controls[i];
    return nullptr;
}

bool Container::hit_control(const Point& p) {
    return top_control_at(p) != nullptr;
}

bool Container::wants_gestures_at(const Point& p) {
    Control* c = top_control_at(p);
    return c && c->wants_gestures(p);
}

bool Container::set_hover_control(Control* control) {
    Control* old = hover;
    hover = control;
    // The old control hears the leave and repaints only when the hover really changes. Setting the
    // same control again only re-applies its cursor.
    if (old && old != control) {
        old->on_mouse_leave();
        old->invalidate();
    }
    if (control)
        control->get_cursor().apply();
    else
        os::Cursor().apply();
    return control && control != old;
}

void Container::on_mouse_move(const Point& p) {
    pointer_position = p;
    // While a control holds the capture it gets every move, even outside its rectangle, and the
    // hover is left unchanged.
    if (capture) {
        capture->on_mouse_move(p);
        return;
    }
    Control* c = top_control_at(p);
    if (c && c->is_enabled()) {
        bool entered = set_hover_control(c);
        c->on_mouse_move(p);
        // The repaint comes after the control's own move handler, and only if that control is
        // still the hover, since the handler may have changed it.
        if (entered && hover == c) c->invalidate();
    } else {
        set_hover_control(nullptr);
    }
}

void Container::on_mouse_leave() {
    // During a capture the hover control stays set until the capture ends.
    if (!capture) set_hover_control(nullptr);
}

void Container::send_down(Control* c, int32_t channel, const Point& p, bool double_tap) {
    switch (channel) {
        case 0:
            c->on_tap_down(p, double_tap);
            break;
        case 1:
            c->on_secondary_down(p, double_tap);
            break;
        case 2:
            c->on_context_down(p, double_tap);
            break;
    }
}

void Container::send_up(Control* c, int32_t channel, const Point& p, bool double_tap) {
    switch (channel) {
        case 0:
            c->on_tap_up(p, double_tap);
            break;
        case 1:
            c->on_secondary_up(p, double_tap);
            break;
        case 2:
            c->on_context_up(p, double_tap);
            break;
    }
}

void Container::on_button_down(int32_t channel, const Point& p, bool double_tap) {
    // Channels outside 0..2 are ignored, so pressed[] is never indexed out of range.
    if (channel < 0 || channel > 2) return;
    pointer_position = p;
    // A target is picked only when there is no capture. During a capture, a press on another
    // channel goes to the captured control wherever it lands.
    if (!capture) {
        Control* c = top_control_at(p);
        if (!c) return;
        // A disabled control under the pointer swallows the press, so the controls below it never
        // get it.
        if (!c->is_enabled()) {
            set_hover_control(nullptr);
            return;
        }
        set_hover_control(c);
        capture = c;
        // The focus moves before the down event, so the control handles the press already focused.
        if (c->want_focus) c->take_focus();
        if (!capture) return;  // taking the focus destroyed it
    }
    Control* c = capture;
    pressed[channel] = true;
    send_down(c, channel, p, double_tap);
}

void Container::on_button_up(int32_t channel, const Point& p, bool double_tap) {
    if (channel < 0 || channel > 2) return;
    pointer_position = p;
    if (!capture) return;
    pressed[channel] = false;
    send_up(capture, channel, p, double_tap);
    // The capture ends only when all three channels are up. For example, tap down, context down
    // and then tap up keep the capture until the context up arrives.
    if (!pressed[0] && !pressed[1] && !pressed[2]) capture = nullptr;
}

void Container::on_pointer_event(const Point& p, int32_t steps) {
    // Without a capture the event goes to the top-most visible control under p, even when that
    // control is disabled.
    Control* c = capture ? capture : top_control_at(p);
    if (c) c->on_pointer_event(p, steps);
}

// ---- keys, text, timers --------------------------------------------------------------

bool Container::on_key_down(Key key) {
    // The focused control sees the key first. Only a key it leaves unhandled can move the focus.
    if (focused && focused->is_enabled() && focused->on_key_down(key)) return true;
    switch (key) {
        case KEY_TAB:
            // Tab with Ctrl or Alt held is left unhandled for the caller.
            if (is_modifier_down(KEY_CTRL) || is_modifier_down(KEY_ALT)) return false;
            // The result of move_focus is returned, so a wrapped move reports the key as
            // unhandled.
            return move_focus(!is_modifier_down(KEY_SHIFT));
        case KEY_DOWN:
            return move_focus(true);
        case KEY_UP:
            return move_focus(false);
        default:
            return false;
    }
}

bool Container::on_key_up(Key key) {
    return focused && focused->is_enabled() ? focused->on_key_up(key) : false;
}

bool Container::on_text(const std::u16string& text) {
    return focused && focused->is_enabled() ? focused->on_text(text) : false;
}

void Container::on_timer(int32_t id) {
    // Every control is offered the id, and dispatch_timer acts only in the control whose timer_id
    // matches.
    for (size_t i = 0; i < controls.size(); ++i)
        controls[i]->dispatch_timer(id);
}

// ---- skin ----------------------------------------------------------------------------

void Container::reload_skin() {
    // A container without a name has no declarations to rebuild, so only its controls reload.
    if (!name.empty()) {
        if (mode == MODE_SKIN_KIND) kind = properties->get_kind_name(name, name);
        skin_size = properties->get_point(kind, name, name, u"Size", Point{});

        std::vector<Control*> set_aside;
        // The earlier skin-created controls are set aside. Each one whose name the skin still
        // declares is moved back instead of being made again, and the rest are deleted afterwards.
        set_aside.swap(skin_controls);
        int32_t count = properties->get_control_decl_count(name);
        for (int32_t i = 0; i < count; ++i) {
            ControlDecl decl = properties->get_control_decl(name, i);
            auto named = std::find_if(controls.begin(), controls.end(),
                                      [&](const Control* c) { return c->name == decl.name; });
            if (named != controls.end()) {
                // A match that is a program control is not in set_aside and is left where it is.
                auto mine = std::find(set_aside.begin(), set_aside.end(), *named);
                if (mine != set_aside.end()) {
                    skin_controls.push_back(*mine);
                    set_aside.erase(mine);
                }
                continue;  // a control of the program suppresses the skin's
            }
            // The new control registers itself in its constructor, so it also joins `controls` and
            // is reloaded by the loop below.
            if (Control* made = create_skin_control(this, decl)) skin_controls.push_back(made);
        }
        // Deleting a control runs its forget_control, which removes it from `controls`.
        for (Control* c : set_aside)
            delete c;
    }
    for (size_t i = 0; i < controls.size(); ++i)
        controls[i]->reload_skin();
}

Picture Container::get_picture(std::u16string_view property, const Picture& default_value) {
    Picture picture = properties->get_picture(kind, name, name, property, default_value);
    report_if_failed(form, picture);
    return picture;
}

}  // namespace skinner

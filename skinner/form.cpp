/*
 * Puts a skinned form on a platform window: each form reaches its window through a FormImpl it
 * owns, which points back to it through owner until the form's destructor clears that link. Forms
 * sit in a program-wide list while alive. Repaint requests gather into one dirty rectangle that is
 * invalidated whole each time; timers take ids from a shared counter; a picture that fails to load
 * is announced once per program and then passes up the chain of parent forms. FormCombo builds its
 * own window as a drop-down that takes focus and the mouse capture.
 */
#include "skinner/form.h"

#include <algorithm>

#include "base/text.h"
#include "platform/shell.h"
#include "skinner/form_impl.h"
#include "skinner/form_registry.h"
#include "skinner/properties.h"

namespace skinner {

using platform::Hwnd;

namespace {

// Program-wide, on the interface thread: the next timer id, and whether a picture
// failure may still show its message.
uint32_t next_timer_id = 1;
// Cleared by the first failure report, whether it showed a box or not;
// reset_picture_failure_report allows one more box.
bool picture_failure_unreported = true;

}  // namespace

// ---- FormImplHolder ------------------------------------------------------------------

FormImplHolder::FormImplHolder(Form* owner, Form* parent)
    : impl_(std::make_unique<FormImpl>(parent, false, true)) {
    impl_->owner = owner;
}

FormImplHolder::FormImplHolder(Form* owner, FormImpl* impl) : impl_(impl) {
    // Takes ownership of the given impl, as of the one made above.
    impl_->owner = owner;
}

FormImplHolder::~FormImplHolder() = default;

// ---- Form ----------------------------------------------------------------------------

Form::Form(Form* parent, Properties* properties, std::u16string_view name, Listener* listener)
    : FormImplHolder(this, parent), Container(this, properties, name, MODE_SKIN_KIND, listener), parent_form(parent) {
    all_forms().push_back(this);
}

Form::Form(Form* parent, FormImpl* impl, Properties* properties, std::u16string_view name, Listener* listener)
    : FormImplHolder(this, impl), Container(this, properties, name, MODE_SKIN_KIND, listener), parent_form(parent) {
    all_forms().push_back(this);
}

Form::~Form() {
    // Cleared first so the impl no longer points at a form being destroyed.
    impl_->owner = nullptr;
    std::erase(all_forms(), this);
    if (running_form() == this) running_form() = nullptr;
    // While the form is whole: their destructors stop their timers through it.
    delete_skin_controls();
}

void Form::reload_skin() {
    Container::reload_skin();
    background = get_picture(u"Background", Picture());
    // The skin's StartPosition, with the current value kept when the skin has none.
    start_position = properties->get_int(kind, name, name, u"StartPosition", start_position);
    // set_spec leaves a bound font alone, so only the first reload sets the default font and later
    // reloads keep it.
    default_font.set_spec(u"32 0 0 0 Tahoma");
    place_window();
    invalidate_rect(Point{}, get_window_size());
    menu_manager.refresh();
}

void Form::on_command_line(const std::u16string&) {
    // The command-line text is not used; the form is only brought to the front.
    impl_->bring_to_front_of_desktop();
}

void Form::on_picture_failed_to_load(const Picture& picture) {
    if (picture_failure_unreported) {
        // The translated caption falls back to "Out of memory"; the details name the picture only
        // when it has a description.
        std::u16string caption = properties->translate_or(u"on_picture_failed_to_load", u"Out of memory");
        std::u16string details;
        if (const PictureDesc* desc = picture.get_desc()) {
            std::u16string scale;
            liba::format_double(desc->scale, scale);
            details = u"name=" + desc->name + u"\nscale=" + scale + u"\nbase_path=" + desc->path;
        }
        message_box(caption, details);
    }
    // Cleared in every case, so the parent forms reached below show no second box, while each
    // modal form on the way closes.
    picture_failure_unreported = false;
    if (modal_run) close();
    if (parent_form) parent_form->on_picture_failed_to_load(picture);
}

bool picture_failure_reported() {
    return !picture_failure_unreported;
}

void reset_picture_failure_report() {
    picture_failure_unreported = true;
}

void report_if_failed(Form* form, const Picture& picture) {
    PictureImpl* impl = picture.get_impl();
    // Nothing for a null form, a picture without an impl, or one that loaded.
    if (form && impl && !impl->is_loaded()) form->on_picture_failed_to_load(picture);
}

void Form::invalidate_rect(const Point& p, const Point& s) {
    FormImpl& impl = *impl_;
    // A zero dirty size means nothing is pending, so the new rectangle replaces it; otherwise both
    // merge into their bounding box. Example: (0,0) size (10,10) plus (20,5) size (5,5) gives
    // (0,0) size (25,10).
    if (impl.dirty_size == Point{}) {
        impl.dirty_position = p;
        impl.dirty_size = s;
    } else {
        Point top_left = min_point(impl.dirty_position, p);
        Point bottom_right = max_point(impl.dirty_position + impl.dirty_size, p + s);
        impl.dirty_position = top_left;
        impl.dirty_size = bottom_right - top_left;
    }
    if (Hwnd h = get_hwnd()) {
        platform::Rect r{impl.dirty_position.x, impl.dirty_position.y,
                         impl.dirty_position.x + impl.dirty_size.x, impl.dirty_position.y + impl.dirty_size.y};
        // The whole accumulated rectangle is invalidated each time, without erasing the
        // background.
        platform::invalidate_rect(h, &r, false);
    }
}

void Form::close() {
    Hwnd h = get_hwnd();
    if (!h) return;
    // A popup gets a posted capture-change message, handled later; other forms get WM_CLOSE sent
    // and handled before close returns.
    if (impl_->is_popup())
        platform::post_message(h, platform::WM_CAPTURECHANGED, 0, 0);
    else
        platform::send_message(h, platform::WM_CLOSE);
}

void Form::set_visible(bool v) {
    Hwnd h = get_hwnd();
    // Without a window, or already in that state, nothing happens, so the repaint and menu-bar
    // change follow only a real change.
    if (!h || platform::is_window_visible(h) == v) return;
    platform::show_window(h, v ? platform::SW_SHOW : platform::SW_HIDE);
    invalidate_rect(Point{}, get_window_size());
    impl_->menu_impl.show_bar(*this, v);
}

bool Form::is_visible() const {
    Hwnd h = get_hwnd();
    return h && platform::is_window_visible(h);
}

bool Form::has_window() const {
    return static_cast<bool>(get_hwnd());
}

Hwnd Form::get_hwnd() const {
    return impl_->get_hwnd();
}

Point Form::get_window_size() const {
    platform::Rect r;
    // The outer window rectangle, frame included; (0,0) when it cannot be read.
    if (!platform::get_window_rect(get_hwnd(), &r)) return {};
    return Point{r.width(), r.height()};
}

Point Form::get_window_position() const {
    platform::Rect r;
    if (!platform::get_window_rect(get_hwnd(), &r)) return {};
    return Point{r.left, r.top};
}

void Form::move_window(const Point& p, const Point& s) {
    if (Hwnd h = get_hwnd()) platform::move_window(h, p.x, p.y, s.x, s.y, true);
}

int32_t Form::start_timer(double seconds) {
    // The count never hands out 0 (which means "no timer") and wraps back to 1.
    uint32_t id = next_timer_id;
    // Ids stay at or below INT32_MAX so the int32_t result is positive: after INT32_MAX is handed
    // out the next is 1.
    next_timer_id = next_timer_id >= uint32_t(INT32_MAX) ? 1 : next_timer_id + 1;
    double ms = seconds * 1000.0;
    // Milliseconds, truncated and clamped: 0.25 s gives 250, zero or a negative time gives 0,
    // beyond the 32-bit range gives UINT32_MAX.
    uint32_t period = ms <= 0 ? 0 : ms >= double(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(ms);
    platform::set_timer(get_hwnd(), id, period);
    return static_cast<int32_t>(id);
}

void Form::stop_timer(int32_t id) {
    // 0 is the no-timer id and is ignored.
    if (id == 0) return;
    platform::kill_timer(get_hwnd(), static_cast<uint32_t>(id));
}

void Form::message_box(std::u16string_view caption, std::u16string_view text) {
    platform::message_box(get_hwnd(), text, caption, platform::MB_OK);
}

void Form::show_input_panel(bool show) {
    platform::sh_sip_preference(get_hwnd(), show ? platform::SIP_UP : platform::SIP_DOWN);
}

// ---- FormCombo -----------------------------------------------------------------------

namespace {

// The drop-down's window: a tool window at the point of the parent form, made a
// top-level window that holds the capture once the form is built.
FormImpl* make_dropdown_window(Form* parent, const Point& position, const Point& size) {
    platform::Point at{position.x, position.y};
    Hwnd parent_window = parent ? parent->get_hwnd() : Hwnd{};
    // The position is in the parent's client coordinates and becomes screen coordinates, which
    // stay right once the window is made top-level; without a parent window it is used as given.
    if (parent_window) platform::client_to_screen(parent_window, &at);
    Hwnd window = platform::create_window(platform::WS_EX_TOOLWINDOW, u"STATIC", u"", platform::WS_CHILD, at.x,
                                          at.y, size.x, size.y, parent_window);
    return new FormImpl(window, true);
}

}  // namespace

FormCombo::FormCombo(Form* parent, Properties* properties, std::u16string_view name, Listener* listener,
                     const Point& position, const Point& size)
    : Form(parent, make_dropdown_window(parent, position, size), properties, name, listener) {
    add_placement_lock(1);
    Hwnd h = get_hwnd();
    // Focus first, then the window leaves its parent to become top-level, takes the mouse capture
    // and is shown.
    platform::set_focus(h);
    platform::set_parent(h, Hwnd{});
    platform::set_capture(h);
    platform::show_window(h, platform::SW_SHOWNORMAL);
}

bool FormCombo::on_close_query() {
    // Focus returns to the parent form, the drop-down reports closing with null, and true lets the
    // close go on.
    if (parent_form) platform::set_focus(parent_form->get_hwnd());
    on_dropdown_closed(nullptr);
    return true;
}

}  // namespace skinner

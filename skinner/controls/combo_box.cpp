#include "skinner/controls/combo_box.h"

#include <algorithm>

#include "skinner/canvas.h"

namespace skinner {

namespace {

// Keeps a drop-down at `at` (form coordinates; the form's client area starts at
// `origin` on the screen) on the screen below the taskbar strip, as menus are kept:
// one that would leave it goes to the side of the box (`box_top`, `box_bottom`) that
// has room for it, else to the side with more room, cut to that room (its rows
// scroll). A drop-down wider than the screen is cut to it and moved left as needed;
// the list of a box that is itself off the screen (in a form taller than the
// screen) goes onto the screen's nearest part.
void keep_on_screen(const Point& origin, int32_t box_top, int32_t box_bottom, Point& at, Point& drop_size) {
    Point area_position, area_size;
    get_work_area(area_position, area_size);
    const Point screen = get_screen_size();
    const int32_t top = area_position.y, bottom = screen.y;
    if (screen.x > 0) {
        drop_size.x = std::min(drop_size.x, screen.x);
        at.x = std::clamp(at.x, -origin.x, screen.x - origin.x - drop_size.x);
    }
    const int32_t drop_top = origin.y + at.y;
    if (drop_top >= top && drop_top + drop_size.y <= bottom) return;
    if (bottom <= top) return;  // no screen to keep it on
    const int32_t room_below = bottom - (origin.y + box_bottom), room_above = origin.y + box_top - top;
    if (drop_size.y <= room_below) {
        at.y = box_bottom;
    } else if (drop_size.y <= room_above) {
        at.y = box_top - drop_size.y;
    } else if (room_below >= room_above && room_below > 0) {
        drop_size.y = room_below;
        at.y = box_bottom;
    } else if (room_above > 0) {
        drop_size.y = room_above;
        at.y = box_top - drop_size.y;
    }
    drop_size.y = std::min(drop_size.y, bottom - top);
    at.y = std::clamp(at.y, top - origin.y, bottom - origin.y - drop_size.y);
}

}  // namespace

// ---- the drop-down button -------------------------------------------------------------

ControlComboBox::Button::Button(Container* parent, std::u16string_view kind, ControlComboBox* owner_)
    : ControlButton(parent, kind, MODE_KIND_ONLY), owner(owner_) {}

void ControlComboBox::Button::click(const ClickEvent&) {
    if (owner->is_dropped_down())
        owner->close_dropdown();
    else
        owner->open_dropdown();
}

// ---- the drop-down form ---------------------------------------------------------------

ControlComboBox::CBForm::CBForm(ControlComboBox* owner_, const Point& position, const Point& size)
    : FormCombo(owner_->get_form(), owner_->get_properties(), owner_->dropdown_form_name, owner_, position, size),
      owner(owner_) {}

bool ControlComboBox::CBForm::on_key_down(Key key) {
    if (Container::on_key_down(key)) return true;
    if (key != KEY_ESCAPE && key != KEY_ENTER) return false;
    close();
    return true;
}

// ---- the combo box --------------------------------------------------------------------

ControlComboBox::ControlComboBox(Container* parent_, std::u16string_view name_or_kind, int32_t mode_)
    : ControlPanel(parent_, name_or_kind, mode_), button(&panel_container, get_string(u"ButtonKind", u""), this) {
    read_sizes();
}

ControlComboBox::~ControlComboBox() = default;

void ControlComboBox::read_sizes() {
    dropdown_size = get_point(u"DropdownSize", Point{});
    button_width = get_scaled_int(u"ButtonWidth", 0);
    dropdown_form_name = get_string(u"DropdownForm", u"");
}

void ControlComboBox::reload_skin() {
    ControlPanel::reload_skin();
    read_sizes();
}

void ControlComboBox::place_dropdown(Point& at, Point& drop_size) {
    drop_size = dropdown_size;
    if (drop_size.x == 0) drop_size.x = size.x;
    // Above only when it does not fit below and fits above with room to spare.
    at = Point{position.x, position.y + size.y};
    int32_t window_height = get_form() ? get_form()->get_window_size().y : 0;
    if (int64_t(position.y) + size.y + drop_size.y > window_height && int64_t(position.y) - drop_size.y > 0)
        at.y = position.y - drop_size.y;
    // Measured against the form alone, a list can run off the screen below a form that
    // fills it, unusable past the edge.
    if (get_form()) keep_on_screen(get_form()->get_window_position(), position.y, position.y + size.y, at, drop_size);
}

void ControlComboBox::open_dropdown() {
    Point at, drop_size;
    place_dropdown(at, drop_size);
    std::unique_ptr<CBForm> form(create_dropdown_form(at, drop_size));
    if (dropdown && dropdown != form) {
        // The earlier form's content goes first: it is a control of that form.
        delete_list();
        dropdown.reset();
    }
    dropdown = std::move(form);
    if (!dropdown) return;
    Control* list = create_list(dropdown.get(), Point{}, drop_size);
    dropdown->reload_skin();
    if (list) list->take_focus();
}

void ControlComboBox::drop_down() {
    if (!is_dropped_down()) open_dropdown();
}

ControlComboBox::CBForm* ControlComboBox::create_dropdown_form(const Point& at, const Point& drop_size) {
    return new CBForm(this, at, drop_size);
}

void ControlComboBox::close_dropdown() {
    if (dropdown) dropdown->close();
}

bool ControlComboBox::on_key_down(Key key) {
    if (ControlPanel::on_key_down(key)) return true;
    if (key != KEY_ENTER) return false;
    button.click_centre();
    return true;
}

bool ControlComboBox::set_rect(const Point& new_position, const Point& new_size) {
    // It places its own children: laying the panel out first would move them away and
    // back, and repaint them on every paint of the form.
    bool changed = store_rect(new_position, new_size);
    if (Control* edit = get_edit_control()) edit->set_rect(new_position, Point{new_size.x - button_width, new_size.y});
    button.set_rect(Point{new_position.x + new_size.x - button_width, new_position.y}, Point{button_width, new_size.y});
    // An open list follows its box: the form that lays it out may have moved, or the
    // screen turned under it, and the list left where it was would run off the screen.
    if (is_dropped_down() && get_form()) {
        Point at, drop_size;
        place_dropdown(at, drop_size);
        at = get_form()->get_window_position() + at;
        if (at != dropdown->get_window_position() || drop_size != dropdown->get_window_size()) {
            dropdown->move_window(at, drop_size);
            dropdown->set_rect(Point{}, drop_size);
        }
    }
    return changed;
}

void ControlComboBox::on_dropdown_closed(Control*) {
    ControlPanel::on_dropdown_closed(this);
}

// ---- texts ----------------------------------------------------------------------------

void paint_list_text(const ControlGrid& list, int32_t indent, Canvas& canvas, const Point& at, const Point& cell,
                     bool selected, bool highlighted, const std::u16string& text) {
    const Look& look = list.get_item_look(selected, highlighted);
    look.picture.draw(canvas, at, cell);
    const Point& border_min = list.get_border_min();
    const Point& border_max = list.get_border_max();
    look.font.draw_text(canvas, look.colour, text, Point{at.x + border_min.x + indent, at.y + border_min.y},
                        Point{cell.x - border_min.x - border_max.x - indent, cell.y - border_min.y - border_max.y},
                        HAlignment::LEFT, VAlignment::VCENTER);
}

void ControlComboBoxStringReadonly::paint_item(int32_t, int32_t row, Canvas& canvas, const Point& at,
                                               const Point& cell, bool selected, bool highlighted) {
    if (!list || row < 0 || row >= int32_t(items.size())) return;
    paint_list_text(*list, list->get_indent(), canvas, at, cell, selected, highlighted, items[size_t(row)]);
}

void ControlComboBoxStringReadonly::on_selection_changed(Control* sender) {
    bool shown = selected_index >= 0 && selected_index < int32_t(items.size());
    frame.set_text(shown ? items[size_t(selected_index)] : std::u16string());
    ControlComboBoxGenericReadonly::on_selection_changed(sender);
}

}  // namespace skinner

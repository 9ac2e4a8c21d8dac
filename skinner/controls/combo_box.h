// Combo boxes: one value shown in an edit area with a drop-down button beside it.
//
// The button (or Enter on the focused combo box) opens a drop-down form just below
// the combo box, or above it when there is room above and none below, on the screen
// (a list with room on neither side is cut to the larger and scrolls; an open list
// follows its box when the form moves or the screen turns); the form holds
// the focus and the pointer capture, so Escape, Enter, a tap on a choice, the button
// or a tap anywhere outside closes it. Three layers:
//   ControlComboBox                  the mechanics: edit area and button layout,
//                                    opening and closing the drop-down form;
//   ControlComboBoxGenericBase<V>    a vector V of items with a selected index, the
//                                    selection protocol and the drop-down List (a
//                                    one-column grid that asks the combo for its rows);
//   ControlComboBoxGenericReadonly<V> a read-only text frame as the edit area;
//   ControlComboBoxStringReadonly    the ready instance over texts.
//
// The parent learns of a change through on_selection_changed with the combo box as
// sender: at once for set_selection while closed, and for browsing in the drop-down
// at most once per opening, after its on_dropdown_closed, and only when the item
// differs from the one selected at opening. Interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "skinner/controls/button.h"
#include "skinner/controls/frame.h"
#include "skinner/controls/grid.h"
#include "skinner/controls/panel.h"
#include "skinner/form.h"

namespace skinner {

class ControlComboBox : public ControlPanel {
  public:
    // The drop-down button: a click toggles the owner's drop-down; it raises no
    // on_click of its own.
    class Button : public ControlButton {
      public:
        Button(Container* parent, std::u16string_view kind, ControlComboBox* owner);
        void click(const ClickEvent& event) override;

      private:
        ControlComboBox* owner;
    };

    // The drop-down form: Escape and Enter that nothing inside wanted close it.
    class CBForm : public FormCombo {
      public:
        CBForm(ControlComboBox* owner, const Point& position, const Point& size);
        bool on_key_down(Key key) override;

        ControlComboBox* get_owner() const { return owner; }

      private:
        ControlComboBox* owner;
    };

    // Reads "ButtonKind" (the button's kind), "DropdownSize", "ButtonWidth" and
    // "DropdownForm".
    ControlComboBox(Container* parent, std::u16string_view name_or_kind, int32_t mode = MODE_SKIN_KIND);
    // Deletes the drop-down form (an open one closes without notice).
    ~ControlComboBox() override;

    // Creates and shows a new drop-down form with its list (see the header comment).
    virtual void open_dropdown();
    // Opens unless the drop-down form is open.
    virtual void drop_down();
    // The edit area, laid out left of the button; null for none.
    virtual Control* get_edit_control() = 0;
    // The drop-down's content, a control of `form`; null for none.
    virtual Control* create_list(CBForm* form, const Point& position, const Point& size) = 0;
    virtual CBForm* create_dropdown_form(const Point& position, const Point& size);
    virtual int32_t reserved_combo_1() { return 0; }
    virtual int32_t reserved_combo_2() { return 0; }
    virtual int32_t reserved_combo_3() { return 0; }

    // The panel's first; Enter that nothing inside wanted clicks the button.
    bool on_key_down(Key key) override;
    // The panel's layout; then the edit area gets the width left of the button and the
    // button the rest, both the full height. An open drop-down moves with the box.
    bool set_rect(const Point& position, const Point& size) override;
    // The panel's reload; the combo box's own sizes follow the skin's new scale.
    void reload_skin() override;
    // Tells the parent, with the combo box as sender.
    void on_dropdown_closed(Control* sender) override;

    // Closes an open drop-down form (its on_dropdown_closed follows when the posted
    // close is handled).
    void close_dropdown();
    // The drop-down form is shown now.
    bool is_dropped_down() const { return dropdown && dropdown->has_window(); }

    CBForm* get_dropdown() const { return dropdown.get(); }
    Button& get_button() { return button; }
    int32_t get_button_width() const { return button_width; }
    const Point& get_dropdown_size() const { return dropdown_size; }

  protected:
    // Deletes the drop-down's content while its form still exists; called before an
    // earlier drop-down form is deleted. Subclasses that own a list override it.
    virtual void delete_list() {}

    int32_t button_width = 0;
    std::unique_ptr<CBForm> dropdown;
    Point dropdown_size;
    std::u16string dropdown_form_name;
    Button button;

  private:
    void read_sizes();
    // The drop-down's place for the box where it is now: its position in the form's
    // client coordinates and its size.
    void place_dropdown(Point& at, Point& drop_size);
};

// A combo box over a vector of items (V::size() and indexing are used) with one
// selected index, -1 for none. The application fills `items` directly.
template <class V>
class ControlComboBoxGenericBase : public ControlComboBox {
  public:
    // The drop-down list: one column, a row per item, painted by the owner.
    class List : public ControlGrid, public GridSelectionStrategySingleRow {
      public:
        List(Container* parent, std::u16string_view kind, int32_t mode, ControlComboBoxGenericBase* owner)
            : ControlGrid(parent, kind, mode), owner(owner) {}

        void reload_skin() override {
            ControlGrid::reload_skin();
            indent = get_scaled_int(u"Indent", 0);
        }
        void paint_cell(int32_t column, int32_t row, Canvas& canvas, const Point& position, const Point& size,
                        bool selected, bool highlighted) override {
            owner->paint_item(column, row, canvas, position, size, selected, highlighted);
        }
        int32_t get_row_count() override { return owner->get_item_count(); }
        int32_t get_column_count() override { return owner->get_column_count(); }
        // The owner's index follows at once; then the grid raises the event.
        void selection_changed() override {
            owner->selected_index = get_selected_row();
            ControlGrid::selection_changed();
        }

        int32_t get_indent() const { return indent; }

      private:
        ControlComboBoxGenericBase* owner;
        int32_t indent = 0;
    };

    using ControlComboBox::ControlComboBox;
    ~ControlComboBoxGenericBase() override { delete_list(); }

    void open_dropdown() override {
        index_at_open = selected_index;
        ControlComboBox::open_dropdown();
    }
    // A new List of the kind "ListKind" in the drop-down form, at the selected item;
    // its place comes from the drop-down form's skin, not from the arguments.
    Control* create_list(CBForm* form, const Point&, const Point&) override {
        auto* created = new List(form, get_string(u"ListKind", u""), MODE_KIND_ONLY, this);
        if (list != created) delete list;
        list = created;
        list->set_selected_row(selected_index);
        return list;
    }

    virtual void paint_item(int32_t column, int32_t row, Canvas& canvas, const Point& position, const Point& size,
                            bool selected, bool highlighted) = 0;
    virtual int32_t get_item_count() { return int32_t(items.size()); }
    virtual int32_t get_column_count() { return 1; }

    // Tells the parent of the close, drops the list, then reports a change made
    // since the opening.
    void on_dropdown_closed(Control* sender) override {
        ControlComboBox::on_dropdown_closed(sender);
        delete_list();
        if (index_at_open != selected_index) {
            index_at_open = -1;
            ControlPanel::on_selection_changed(this);
        }
    }
    // A tap on a choice closes the drop-down; the click goes on unchanged.
    void on_cell_click(Control* sender, const GridCellEvent& event) override {
        close_dropdown();
        ControlPanel::on_cell_click(sender, event);
    }
    // The list's own changes stay here until the drop-down closes.
    void on_selection_changed(Control* sender) override {
        if (sender != static_cast<Control*>(list)) ControlPanel::on_selection_changed(sender);
    }

    // Nothing for the current index. While open, the list's row moves (reported at
    // the close); while closed, the change is raised at once with this as sender.
    // The index is not range-checked: one outside the items shows nothing.
    void set_selection(int32_t index) {
        if (index == selected_index) return;
        selected_index = index;
        if (list)
            list->set_selected_row(index);
        else
            on_selection_changed(this);
    }

    int32_t get_selected_index() const { return selected_index; }
    List* get_list() const { return list; }

    V items;

  protected:
    void delete_list() override {
        delete list;
        list = nullptr;
    }

    List* list = nullptr;
    int32_t selected_index = -1;
    int32_t index_at_open = -1;
};

// The generic combo box whose edit area is a read-only text frame of the kind
// "EditKind".
template <class V>
class ControlComboBoxGenericReadonly : public ControlComboBoxGenericBase<V> {
  public:
    ControlComboBoxGenericReadonly(Container* parent, std::u16string_view name_or_kind,
                                   int32_t mode = MODE_SKIN_KIND)
        : ControlComboBoxGenericBase<V>(parent, name_or_kind, mode),
          frame(&this->panel_container, this->get_string(u"EditKind", u""), MODE_KIND_ONLY) {}

    Control* get_edit_control() override { return &frame; }
    ControlFrame& get_frame() { return frame; }

  protected:
    ControlFrame frame;
};

// Draws one row of a drop-down list: the item look for its state over the cell and the
// text left-aligned inside the list's borders, `indent` further in.
void paint_list_text(const ControlGrid& list, int32_t indent, Canvas& canvas, const Point& at, const Point& cell,
                     bool selected, bool highlighted, const std::u16string& text);

// A read-only combo box over texts: the frame shows the selected text (nothing for
// an index outside the items) and the list draws each text in the item looks.
class ControlComboBoxStringReadonly : public ControlComboBoxGenericReadonly<std::vector<std::u16string>> {
  public:
    using ControlComboBoxGenericReadonly::ControlComboBoxGenericReadonly;

    void paint_item(int32_t column, int32_t row, Canvas& canvas, const Point& position, const Point& size,
                    bool selected, bool highlighted) override;
    // Shows the selected text, then the generic protocol.
    void on_selection_changed(Control* sender) override;
};

}  // namespace skinner

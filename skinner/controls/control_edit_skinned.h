// A single-line text editor drawn entirely from the skin.
//
// The control shows a state picture behind its text (normal, highlighted under the
// pointer, disabled, read-only), the text in the state's font and colour, the
// selection drawn with the "Selection" picture and a caret that blinks on the
// control's own 0.05 s timer while it has the focus. It edits with taps (caret,
// drag selection, a double tap selects a word), keys (caret and word moves, Shift
// selection, Back, Delete, Home, End, the clipboard shortcuts), typed text from the
// form, the clipboard, and a context menu (tap-and-hold or the Apps key).
//
// Model: `text` and two indexes into it, `anchor` (where the selection began) and
// `caret`; the selection is [min, max) of the two, empty when they are equal. Both
// stay within [0, length] at all times. Every change of the text goes through
// replace_selection or delete_selection, which raise on_text_changed exactly when
// the text differs afterwards. While a tap is down (`selecting`) keys and text are
// ignored and pointer moves drag the caret. The input panel is raised while an
// editable edit has the focus. Interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "skinner/colour.h"
#include "skinner/control.h"
#include "skinner/font.h"
#include "skinner/picture.h"
#include "skinner/point.h"

namespace skinner {

class ControlEditSkinned : public Control {
  public:
    // Reads "Text", asks for tap-and-hold recognition and starts the blink timer.
    ControlEditSkinned(Container* parent, std::u16string_view name_or_kind, int32_t mode = MODE_SKIN_KIND);
    ~ControlEditSkinned() override;

    void on_set_focus() override;
    void on_kill_focus() override;
    void paint(Canvas& canvas, const Point& dirty_position, const Point& dirty_size) override;
    // Opaque pixels of the current state's picture; a state without one is never hit.
    bool hit_test(const Point& p) override;
    void on_mouse_move(const Point& p) override;
    void on_tap_down(const Point& p, bool double_tap) override;
    void on_tap_up(const Point& p, bool double_tap) override;
    void on_context_down(const Point&, bool) override {}
    void on_context_up(const Point& p, bool double_tap) override;
    // Typed text replaces the selection; false on a read-only control.
    bool on_text(const std::u16string& text) override;
    bool on_key_down(Key key) override;
    void on_timer(int32_t id) override;
    // Control's properties, then borders, pictures, fonts, colours and "Readonly".
    // The text survives a reload.
    void reload_skin() override;

    // Listener on_text_changed with this control as sender.
    virtual void raise_text_changed();
    // Listener on_click with this control as sender.
    virtual void click(const ClickEvent& e);

    std::u16string get_text() const { return text; }
    // Replaces the whole text (on_text_changed, caret after it); nothing when equal.
    void set_text(std::u16string_view t);
    // Stores both indexes, each clamped to [0, length], and repaints.
    void set_selection(int32_t anchor_index, int32_t caret_index);
    // Erases the selection; the caret stays where it began.
    void delete_selection();
    // Puts `t` in place of the selection; the caret ends after it.
    void replace_selection(std::u16string_view t);
    // The selected text as UTF-16 text on the clipboard (an empty one for an empty
    // selection). Nothing when the clipboard cannot be opened.
    void copy();
    // The clipboard's UTF-16 text up to its first control character replaces the
    // selection; nothing without such text or for a block of odd or too small size.
    void paste();
    // The caret index nearest to a point in form coordinates, from the widths of the
    // last paint.
    int32_t char_index_at(const Point& p) const;

    int32_t get_anchor() const { return anchor; }
    int32_t get_caret() const { return caret; }
    int32_t get_scroll() const { return scroll; }
    bool is_readonly() const { return readonly; }
    bool is_selecting() const { return selecting; }
    // Not selecting, in the shown half of the blink and focused.
    bool is_caret_visible() const;

  protected:
    Picture normal_picture;
    Picture highlighted_picture;
    Picture disabled_picture;
    Picture readonly_picture;
    Picture selection_picture;
    Font normal_font;
    Font disabled_font;
    Font readonly_font;
    Colour normal_colour;
    Colour disabled_colour;
    Colour readonly_colour;
    Colour selection_colour;
    Point tap_down_point;
    std::u16string text;
    int32_t anchor = 0;
    int32_t caret = 0;
    int32_t blink_tick = 0;
    int32_t blink_period = 10;
    int32_t caret_width = 0;
    Point border_min;
    Point border_max;
    bool selecting = false;
    bool readonly = false;
    int32_t scroll = 0;
    // For each character i, the width of the text up to and including it (last paint).
    std::vector<int32_t> char_offsets;

  private:
    // The look of the state used for drawing and hit testing.
    const Picture& state_picture() const;
    const Font& state_font() const;
    Colour state_colour() const;
    int32_t selection_low() const { return anchor < caret ? anchor : caret; }
    int32_t selection_high() const { return anchor < caret ? caret : anchor; }
    int32_t length() const { return static_cast<int32_t>(text.size()); }
    // Where Ctrl+Left and Ctrl+Right put the caret.
    int32_t previous_word_start() const;
    int32_t next_word_start() const;
    // The context menu at a point in form coordinates, and the chosen command.
    void show_context_menu(const Point& at);
    void copy_and_delete();
};

// The edit that the application's forms and the grids' in-place editors create.
class ControlEdit : public ControlEditSkinned {
  public:
    using ControlEditSkinned::ControlEditSkinned;
};

// The width of each prefix text[0 .. i] (i from 0) in the font, measured in one pass:
// the font's advances are whole pixels without kerning, so each prefix is the one
// before it plus the next character's advance (a surrogate pair measured whole).
std::vector<int32_t> prefix_widths(const Font& font, std::u16string_view text);

}  // namespace skinner

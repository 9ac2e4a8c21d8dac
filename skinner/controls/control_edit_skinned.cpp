/*
 * A single-line text edit drawn by the framework. It keeps the text, a caret index and an anchor
 * index (the selection lies between them), a blink counter driven by a timer, and the
 * per-character prefix widths that each paint recomputes and that pointer hit tests then read.
 * Every edit goes through replace_selection, which raises the text-changed event only when the
 * text really differs. Keys, taps, the context menu and the clipboard move caret and anchor, then
 * repaint. Paint first adjusts the horizontal scroll so the caret stays inside, then draws the
 * background, the selection or caret bar, and the text in two halves around the caret.
 */
#include "skinner/controls/control_edit_skinned.h"

#include <algorithm>
#include <cstring>

#include "base/clipboard.h"
#include "base/log.h"
#include "base/text.h"
#include "skinner/canvas.h"
#include "skinner/container.h"
#include "skinner/form.h"
#include "skinner/pocketpc/menu_entry.h"

namespace skinner {

namespace {

bool is_high_surrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool is_low_surrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The letter keys of the clipboard shortcuts.
constexpr Key letter_key(char letter) {
    // The letter keys are taken to be consecutive from KEY_A, so 'C' gives KEY_A + 2.
    return static_cast<Key>(KEY_A + (letter - 'A'));
}
constexpr Key kKeyC = letter_key('C');
constexpr Key kKeyV = letter_key('V');
constexpr Key kKeyX = letter_key('X');

}  // namespace

// widths[i] is the pixel width of text[0..i], summed from single-character measurements; sums are
// held at INT32_MAX. With 'a' 5 and 'b' 6 pixels wide, "ab" gives {5, 11}. A surrogate pair is
// measured as one character, and its second entry holds the whole pair.
std::vector<int32_t> prefix_widths(const Font& font, std::u16string_view text) {
    std::vector<int32_t> widths(text.size());
    int64_t sum = 0;
    auto clamp32 = [](int64_t v) { return static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX)); };
    for (size_t i = 0; i < text.size(); ++i) {
        if (is_high_surrogate(text[i]) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
            // The prefix that ends inside the pair measures its first half alone.
            widths[i] = clamp32(sum + font.measure_text(text.substr(i, 1)).x);
            sum += font.measure_text(text.substr(i, 2)).x;
            widths[++i] = clamp32(sum);
            continue;
        }
        sum += font.measure_text(text.substr(i, 1)).x;
        widths[i] = clamp32(sum);
    }
    return widths;
}

ControlEditSkinned::ControlEditSkinned(Container* parent_, std::u16string_view name_or_kind, int32_t mode_)
    : Control(parent_, name_or_kind, mode_) {
    // The 0.05 s timer drives the caret blink, so one blink period lasts blink_period ticks of
    // 0.05 s.
    text = get_string(u"Text", u"");
    gestures = true;
    start_timer(0.05);
}

ControlEditSkinned::~ControlEditSkinned() = default;

// ---- state ---------------------------------------------------------------------------

const Picture& ControlEditSkinned::state_picture() const {
    // Read-only wins over disabled, and disabled wins over hover.
    if (readonly) return readonly_picture;
    if (is_enabled()) return is_hover() ? highlighted_picture : normal_picture;
    return disabled_picture;
}

const Font& ControlEditSkinned::state_font() const {
    if (readonly) return readonly_font;
    return is_enabled() ? normal_font : disabled_font;
}

Colour ControlEditSkinned::state_colour() const {
    if (readonly) return readonly_colour;
    return is_enabled() ? normal_colour : disabled_colour;
}

bool ControlEditSkinned::is_caret_visible() const {
    // The caret shows during the first half of each blink period, and never while a drag is
    // selecting or while unfocused.
    return !selecting && blink_tick < blink_period / 2 && is_focused();
}

// ---- editing -------------------------------------------------------------------------

void ControlEditSkinned::set_text(std::u16string_view t) {
    // Selecting everything and replacing it leaves the caret at the end of the new text and raises
    // a single change event.
    if (t == text) return;
    caret = length();
    anchor = 0;
    replace_selection(t);
}

void ControlEditSkinned::set_selection(int32_t anchor_index, int32_t caret_index) {
    // Callers pass indexes from 0 to the length; anything else is held inside it.
    anchor = std::clamp(anchor_index, 0, length());
    caret = std::clamp(caret_index, 0, length());
    invalidate();
}

void ControlEditSkinned::delete_selection() {
    replace_selection(u"");
}

void ControlEditSkinned::replace_selection(std::u16string_view t) {
    int32_t lo = selection_low();
    int32_t hi = selection_high();
    auto removed = static_cast<size_t>(hi - lo);
    // Replacing a selected "abc" with "abc" still collapses the caret to the end of the insert,
    // but raises no event and does not repaint.
    bool changed = removed != t.size() || std::u16string_view(text).substr(static_cast<size_t>(lo), removed) != t;
    text.replace(static_cast<size_t>(lo), removed, t);
    anchor = caret = lo + static_cast<int32_t>(t.size());
    if (!changed) return;
    raise_text_changed();
    invalidate();
}

void ControlEditSkinned::copy() {
    std::u16string_view selected =
        std::u16string_view(text).substr(static_cast<size_t>(selection_low()),
                                         static_cast<size_t>(selection_high() - selection_low()));
    // The size includes room for the terminating NUL: 3 characters need 8 bytes.
    size_t bytes = (selected.size() + 1) * sizeof(char16_t);
    auto writer = os::ClipboardWriter::create(os::CLIPBOARD_UNICODE_TEXT, bytes, true);
    // The block is zero-filled, so the terminating NUL is there already.
    if (writer->is_valid() && !selected.empty())
        std::memcpy(writer->get_data(), selected.data(), selected.size() * sizeof(char16_t));
}

void ControlEditSkinned::paste() {
    std::u16string pasted;
    {
        auto reader = os::ClipboardReader::create(os::CLIPBOARD_UNICODE_TEXT);
        size_t size = reader->get_size();
        // The size must be even. A 2-byte block holds only the NUL, so the text is empty and
        // pasting it deletes the selection.
        if (!reader->has_data() || size <= 1 || size % 2 != 0) return;
        // The text is what precedes its terminating NUL: never more than the block holds.
        pasted.resize(size / 2 - 1);
        std::memcpy(pasted.data(), reader->get_data(), pasted.size() * sizeof(char16_t));
    }  // the clipboard is closed again before listeners hear of the change
    // Of several lines only the first stays; a tab or any control character ends it too.
    auto end = std::find_if(pasted.begin(), pasted.end(), [](char16_t c) { return c < 0x20; });
    pasted.erase(end, pasted.end());
    replace_selection(pasted);
}

void ControlEditSkinned::copy_and_delete() {
    copy();
    delete_selection();
}

int32_t ControlEditSkinned::char_index_at(const Point& p) const {
    // `a` is the point's x measured from the text's left edge after scrolling. The widths are
    // those of the last paint.
    int64_t a = int64_t(p.x) - scroll - border_min.x - position.x;
    if (a < 0) return 0;
    size_t count = std::min(text.size(), char_offsets.size());
    for (size_t i = 0; i < count; ++i) {
        int64_t before = i == 0 ? 0 : char_offsets[i - 1];
        // Nearer to the left edge of character i than to its right edge.
        if (2 * a < int64_t(char_offsets[i]) + before) return static_cast<int32_t>(i);
    }
    return static_cast<int32_t>(count);
}

int32_t ControlEditSkinned::previous_word_start() const {
    if (text.empty()) return 0;
    // Starting left of the caret, but never left of the text.
    int32_t i = std::clamp(caret - 1, 0, length() - 1);
    while (i > 0 && liba::is_space(text[static_cast<size_t>(i)]))
        --i;
    while (i > 0 && !liba::is_space(text[static_cast<size_t>(i)]))
        --i;
    if (liba::is_space(text[static_cast<size_t>(i)])) ++i;
    // Blanks at the very start would step right of a caret at 0: a left move stays put.
    return std::min(i, caret);
}

int32_t ControlEditSkinned::next_word_start() const {
    // Starting right of the caret, but never right of the text.
    int32_t i = std::min(caret + 1, length());
    while (i < length() && !liba::is_space(text[static_cast<size_t>(i)]))
        ++i;
    while (i < length() && liba::is_space(text[static_cast<size_t>(i)]))
        ++i;
    return i;
}

// ---- focus and timer -----------------------------------------------------------------

void ControlEditSkinned::on_set_focus() {
    // The input panel opens only for an editable, enabled edit; losing focus hides it in every
    // case.
    if (is_enabled() && !readonly) get_form()->show_input_panel(true);
    Control::on_set_focus();
}

void ControlEditSkinned::on_kill_focus() {
    // Losing focus drops the selection and puts the caret back at 0.
    caret = 0;
    anchor = 0;
    blink_tick = 0;
    get_form()->show_input_panel(false);
    invalidate();
}

void ControlEditSkinned::on_timer(int32_t) {
    if (!is_focused()) return;
    bool was_visible = is_caret_visible();
    // blink_tick cycles from 0 to blink_period - 1, and a repaint happens only when visibility
    // flips. Setting it to 0 elsewhere shows the caret at once after a key or tap.
    blink_tick = (blink_tick + 1) % blink_period;
    if (is_caret_visible() != was_visible) invalidate();
}

// ---- pointer -------------------------------------------------------------------------

bool ControlEditSkinned::hit_test(const Point& p) {
    // Taps fall through wherever the current state picture is transparent.
    return !state_picture().is_transparent_at(p, position, size);
}

void ControlEditSkinned::on_tap_down(const Point& p, bool double_tap) {
    // While `selecting` holds, keys and text are refused, so typing cannot move the caret under a
    // drag.
    selecting = true;
    caret = anchor = char_index_at(p);
    // In "ab  cd", a double tap at index 1 moves the caret over 'b' and the blanks to 4, and the
    // anchor back to 0, selecting "ab  ". A tap at 4 selects "cd": the anchor stops at the blank
    // at 3 and then moves right to 4.
    if (double_tap) {
        // The word under the point with the blanks after it.
        while (caret < length() && !liba::is_space(text[static_cast<size_t>(caret)]))
            ++caret;
        while (caret < length() && liba::is_space(text[static_cast<size_t>(caret)]))
            ++caret;
        // The end of the text counts as a non-blank (it is never read).
        auto blank_at = [this](int32_t i) { return i < length() && liba::is_space(text[static_cast<size_t>(i)]); };
        while (anchor > 0 && blank_at(anchor))
            --anchor;
        while (anchor > 0 && !blank_at(anchor))
            --anchor;
        if (blank_at(anchor)) ++anchor;
    }
    tap_down_point = p;
    invalidate();
}

void ControlEditSkinned::on_mouse_move(const Point& p) {
    if (!selecting) return;
    caret = char_index_at(p);
    invalidate();
}

void ControlEditSkinned::on_tap_up(const Point& p, bool double_tap) {
    if (!selecting) return;
    selecting = false;
    // An unmoved release keeps the caret from the tap down, so a double tap's word selection
    // stays.
    if (!(p == tap_down_point)) caret = char_index_at(p);
    click(ClickEvent{double_tap, p});
    invalidate();
    blink_tick = 0;
}

void ControlEditSkinned::on_context_up(const Point& p, bool) {
    show_context_menu(p);
}

void ControlEditSkinned::show_context_menu(const Point& at) {
    // Cut, Copy and Delete need a selection, editing entries need a writable edit, and Select All
    // needs text not yet fully selected.
    const bool selected = anchor != caret;
    const bool all_selected = selection_low() == 0 && selection_high() == length();
    struct Item {
        const char16_t* command;
        const char16_t* text;
        bool enabled;
        bool separator_after;
    };
    const Item items[] = {
        {u"menuCut", u"Cut", selected && !readonly, false},
        {u"menuCopy", u"Copy", selected, false},
        {u"menuPaste", u"Paste", !readonly, false},
        {u"menuDelete", u"Delete", selected && !readonly, true},
        {u"menuSelectAll", u"Select All", !text.empty() && !all_selected, false},
    };
    MenuEntry menu;
    for (const Item& item : items) {
        MenuEntry entry(item.command, translate_or(item.command, item.text));
        entry.enabled = item.enabled;
        entry.separator_after = item.separator_after;
        menu.children.add(std::move(entry));
    }
    // Any other result, such as a dismissed menu, changes nothing.
    const std::u16string chosen = track_popup_menu(get_form(), menu, at);
    if (chosen == u"menuCut") {
        copy_and_delete();
    } else if (chosen == u"menuCopy") {
        copy();
    } else if (chosen == u"menuPaste") {
        paste();
    } else if (chosen == u"menuDelete") {
        delete_selection();
    } else if (chosen == u"menuSelectAll") {
        anchor = 0;
        caret = length();
        invalidate();
    }
}

// ---- keys and text -------------------------------------------------------------------

bool ControlEditSkinned::on_text(const std::u16string& t) {
    os::get_log() << "on_text" << std::u16string_view(t) << "\n";
    if (readonly) return false;
    // Text that arrives during a drag is taken but dropped.
    if (selecting) return true;
    // An empty text clears the whole text, not just the selection.
    if (t.empty()) {
        set_text(u"");
        return true;
    }
    replace_selection(t);
    blink_tick = 0;
    return true;
}

bool ControlEditSkinned::on_key_down(Key key) {
    if (selecting) return false;
    bool shift = is_modifier_down(KEY_SHIFT);
    bool ctrl = is_modifier_down(KEY_CTRL);
    // The clipboard shortcuts repaint through the edits they make, if any.
    switch (static_cast<int32_t>(key)) {
        case kKeyC:
            if (!ctrl) return false;
            copy();
            return true;
        case KEY_INSERT:
            if (ctrl) {
                copy();
            } else if (shift) {
                if (!readonly) paste();
            } else {
                return false;
            }
            return true;
        case kKeyV:
            if (!ctrl) return false;
            if (!readonly) paste();
            return true;
        case kKeyX:
            if (!ctrl) return false;
            if (!readonly) copy_and_delete();
            return true;
        case KEY_DELETE:
            if (!shift) break;
            if (!readonly) copy_and_delete();
            return true;
        default:
            break;
    }
    switch (key) {
        case KEY_LEFT: {
            int32_t to = ctrl ? previous_word_start() : std::max(caret - 1, 0);
            // Without Shift the selection collapses at the new caret; with Shift only the caret
            // moves, and the anchor stays as the selection's other end.
            if (!shift)
                caret = anchor = to;
            else if (caret != 0)
                caret = to;
            blink_tick = 0;
            break;
        }
        case KEY_RIGHT:
            caret = ctrl ? next_word_start() : std::min(caret + 1, length());
            if (!shift) anchor = caret;
            blink_tick = 0;
            break;
        case KEY_BACK:
            if (readonly) break;
            // With nothing selected, one unit left of the caret is selected and then deleted. At 0
            // nothing is removed, so no event is raised.
            if (anchor == caret && caret > 0) --caret;
            delete_selection();
            break;
        case KEY_DELETE:  // without Shift
            if (readonly) break;
            if (anchor == caret && caret < length()) ++caret;
            delete_selection();
            break;
        case KEY_HOME:
            caret = 0;
            if (!shift) anchor = 0;
            blink_tick = 0;
            break;
        case KEY_END:
            caret = length();
            if (!shift) anchor = caret;
            blink_tick = 0;
            break;
        case KEY_APPS: {
            // The menu opens at the caret's x, halfway down the inner height.
            Point inner = size - border_min - border_max;
            int32_t before = state_font().measure_text(std::u16string_view(text).substr(0, size_t(caret))).x;
            Point at{position.x + border_min.x + scroll + before, position.y + border_min.y + inner.y / 2};
            show_context_menu(at);
            break;
        }
        default:
            return false;
    }
    invalidate();
    return true;
}

// ---- skin and paint ------------------------------------------------------------------

void ControlEditSkinned::reload_skin() {
    Control::reload_skin();
    border_min = get_point(u"BorderMin", Point{});
    // Missing entries fall back along a chain: border_max to border_min, highlighted and disabled
    // looks to normal, read-only to disabled. "Readonly" keeps its current value when the skin
    // lacks it.
    border_max = get_point(u"BorderMax", border_min);
    caret_width = 1;
    normal_picture = get_picture(u"Normal", Picture());
    highlighted_picture = get_picture(u"Highlighted", normal_picture);
    disabled_picture = get_picture(u"Disabled", normal_picture);
    readonly_picture = get_picture(u"Readonly", disabled_picture);
    selection_picture = get_picture(u"Selection", Picture());
    normal_font = get_font(u"Normal", Font());
    disabled_font = get_font(u"Disabled", normal_font);
    readonly_font = get_font(u"Readonly", disabled_font);
    normal_colour = get_colour(u"Normal", Colour{});
    disabled_colour = get_colour(u"Disabled", normal_colour);
    readonly_colour = get_colour(u"Readonly", disabled_colour);
    selection_colour = get_colour(u"Selection", normal_colour);
    readonly = get_int(u"Readonly", readonly) != 0;
}

void ControlEditSkinned::paint(Canvas& canvas, const Point& dirty_position, const Point& dirty_size) {
    state_picture().draw(canvas, position, size);
    const Font& font = state_font();
    Colour colour = state_colour();

    const Point origin = position + border_min;
    const int32_t wi = size.x - border_min.x - border_max.x;
    const int32_t hi_inner = size.y - border_min.y - border_max.y;
    const int32_t cw = caret_width;
    // Recomputed with the current state font on every paint; char_index_at reads these widths.
    char_offsets = prefix_widths(font, text);
    auto width_before = [this](int32_t i) -> int32_t { return i <= 0 ? 0 : char_offsets[size_t(i - 1)]; };

    // Keep the caret inside the inner width; the text's end never leaves a gap on the right.
    const int32_t full = width_before(length());
    const int32_t before_caret = width_before(caret);
    // scroll never exceeds 0. With wi 100, cw 1, a full width of 150 and the caret at the end: c =
    // 150 > 99, so scroll becomes -51 and the caret sits at 99. A 40-pixel text at scroll -20 is
    // pulled to 59, then held at 0.
    if (int64_t(full) + scroll < int64_t(wi) - cw) scroll = wi - cw - full;
    if (scroll > 0) scroll = 0;
    int64_t c = int64_t(before_caret) + scroll;
    if (c < 0)
        scroll = -before_caret;
    else if (c > int64_t(wi) - cw)
        scroll = static_cast<int32_t>(scroll + (int64_t(wi) - cw - c));

    // The selection, and the caret as a bar of the selection picture: inside a
    // selection that begins at the caret the caret is the gap at its left.
    const int32_t lo = selection_low();
    const int32_t hi = selection_high();
    const int64_t xs = width_before(lo);
    const int64_t xe = width_before(hi);
    const bool v = is_caret_visible();
    // The caret bar's width goes on the left (j) when the caret is the low end of the selection,
    // else on the right (k). With no selection, caret at x 30 and scroll 0, m = 30 and width = 1:
    // the bar alone is drawn. The width is cut at the inner width, and a left edge scrolled off (m
    // < 0) starts at 0.
    const int64_t j = v && caret < anchor ? cw : 0;
    const int64_t k = v && !(caret < anchor) ? cw : 0;
    const int64_t m = j + scroll + xs;
    int64_t width;
    if (xe + k + scroll < wi)
        width = m >= 0 ? xe + k - j - xs : xe + k + scroll;
    else
        width = int64_t(wi) - std::max<int64_t>(m, 0);
    if (width > 0)
        selection_picture.draw(canvas, Point{static_cast<int32_t>(origin.x + std::max<int64_t>(m, 0)), origin.y},
                               Point{static_cast<int32_t>(width), hi_inner});

    std::u16string_view all(text);
    auto part = [&all](int32_t from, int32_t to) {
        return all.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
    };
    // Left of the caret, right-aligned against it (scrolled text is cut at the left).
    const Point left_size{static_cast<int32_t>(scroll + int64_t(before_caret)), hi_inner};
    // The selected part lies right against the caret in the selection colour, and the text before
    // the anchor fills the width left of it.
    if (anchor < caret) {
        std::u16string_view selected = part(anchor, caret);
        int32_t sw = font.measure_text(selected).x;
        font.draw_text(canvas, selection_colour, selected, origin, left_size, HAlignment::RIGHT, VAlignment::VCENTER);
        if (sw < left_size.x)
            font.draw_text(canvas, colour, part(0, lo), origin, Point{left_size.x - sw, hi_inner}, HAlignment::RIGHT,
                           VAlignment::VCENTER);
    } else {
        font.draw_text(canvas, colour, part(0, caret), origin, left_size, HAlignment::RIGHT, VAlignment::VCENTER);
    }
    // Right of the caret, left-aligned from it.
    const Point right_at{origin.x + left_size.x, origin.y};
    const Point right_size{static_cast<int32_t>(int64_t(wi) - left_size.x), hi_inner};
    // Mirrors the left half: the selection starts at the caret, and the text after the anchor
    // follows it.
    if (caret < anchor) {
        std::u16string_view selected = part(caret, anchor);
        int32_t sw = font.measure_text(selected).x;
        font.draw_text(canvas, selection_colour, selected, right_at, right_size, HAlignment::LEFT,
                       VAlignment::VCENTER);
        if (sw < right_size.x)
            font.draw_text(canvas, colour, part(hi, length()), Point{right_at.x + sw, origin.y},
                           Point{right_size.x - sw, hi_inner}, HAlignment::LEFT, VAlignment::VCENTER);
    } else {
        font.draw_text(canvas, colour, part(caret, length()), right_at, right_size, HAlignment::LEFT,
                       VAlignment::VCENTER);
    }

    // The base paint comes last, over the text.
    Control::paint(canvas, dirty_position, dirty_size);
}

void ControlEditSkinned::raise_text_changed() {
    // Listeners hear of the change with the edit itself as sender.
    on_text_changed(this);
}

void ControlEditSkinned::click(const ClickEvent& e) {
    on_click(this, e);
}

}  // namespace skinner

// The skinned edit control on the framework test skin's "Edit" form, with the
// fixed-cell test font (every character 6 pixels wide, the inner text area of an
// edit 96 x 12 at a 4-pixel border): the key table, text events, taps, the
// clipboard, the context menu, scrolling, focus and the blinking caret.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/clipboard.h"
#include "framework_fixture.h"
#include "skinner/controls/control_edit_skinned.h"

namespace {

using skinner::ControlEdit;
using skinner::Point;

constexpr int32_t kCell = 6;  // the test font's character width

// Assumes the letter keys follow each other from KEY_A, so letter('C') is KEY_A + 2.
constexpr skinner::Key letter(char c) {
    return static_cast<skinner::Key>(skinner::KEY_A + (c - 'A'));
}
constexpr skinner::Key KEY_C = letter('C');
constexpr skinner::Key KEY_V = letter('V');
constexpr skinner::Key KEY_X = letter('X');

class EditForm : public fw::TestForm {
  public:
    // Loads the "Edit" form of the test skin. The three edits and the recording control take the
    // controls named txtName, txtLong, txtReadonly and ctlOther from it.
    EditForm(skinner::Properties* properties, fw::Journal* journal)
        : TestForm(nullptr, properties, u"Edit", journal),
          name(this, u"txtName"),
          long_edit(this, u"txtLong"),
          readonly_edit(this, u"txtReadonly"),
          other(this, u"ctlOther", journal) {}

    void on_text_changed(skinner::Control* sender) override {
        // Notes each change in the journal with the sender's name; changes() counts these entries.
        note("text_changed " + fw::narrow(sender->get_name()));
    }

    ControlEdit name;
    ControlEdit long_edit;
    ControlEdit readonly_edit;
    fw::RecordingControl other;
};

// The clipboard's UTF-16 text as a block of exactly these bytes.
void put_clipboard_bytes(const std::vector<uint8_t>& bytes) {
    // The writer is given exactly bytes.size(), so an empty vector gives an empty block.
    auto writer = os::ClipboardWriter::create(os::CLIPBOARD_UNICODE_TEXT, bytes.size(), true);
    ASSERT_TRUE(writer->is_valid());
    // An empty block copies nothing, so data() of an empty vector is never used.
    if (!bytes.empty()) std::memcpy(writer->get_data(), bytes.data(), bytes.size());
}

std::vector<uint8_t> utf16_block(std::u16string_view text, bool with_nul = true) {
    // The vector is zero-filled and the text copied over its front, so the NUL is the zero left at
    // the end. "XY" gives 6 bytes, or 4 with with_nul false.
    std::vector<uint8_t> bytes((text.size() + (with_nul ? 1 : 0)) * 2, 0);
    std::memcpy(bytes.data(), text.data(), text.size() * 2);
    return bytes;
}

void put_clipboard(std::u16string_view text) {
    put_clipboard_bytes(utf16_block(text));
}

std::u16string clipboard_text() {
    auto reader = os::ClipboardReader::create(os::CLIPBOARD_UNICODE_TEXT);
    if (!reader->has_data()) return u"<none>";
    // An odd byte count loses its last byte in the division by 2.
    std::u16string text(reader->get_size() / 2, u'\0');
    std::memcpy(text.data(), reader->get_data(), text.size() * 2);
    // Only one trailing NUL is removed, so NULs inside the block stay in the text.
    if (!text.empty() && text.back() == u'\0') text.pop_back();
    return text;
}

class EditTest : public fw::FrameworkTest {
  protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // The form is built and shown only after the base SetUp. The tests expect "txtName" to
        // have the focus at this point.
        form = std::make_unique<EditForm>(props.get(), &journal);
        show(*form);
        {
            // An empty CLIPBOARD_TEXT writer, in its own scope so it is gone before the test body
            // runs.
            auto clear = os::ClipboardWriter::create(os::CLIPBOARD_TEXT, 0, true);
        }
    }
    void TearDown() override {
        // The modifiers are released before the form is destroyed, so a Shift or Ctrl left down by
        // a test does not carry into the next one.
        release_modifiers();
        form.reset();
        FrameworkTest::TearDown();
    }

    // Holds Shift and Ctrl as asked (the keys go through the form like a user's).
    void hold_modifiers(bool shift, bool ctrl) {
        if (shift) platform::input_key(platform::VK_SHIFT, true);
        if (ctrl) platform::input_key(platform::VK_CONTROL, true);
        // pump() delivers the key events queued by input_key before the caller goes on.
        pump();
    }
    void release_modifiers() {
        // Both keys are released whatever was held, which is harmless for a key that is already
        // up.
        platform::input_key(platform::VK_SHIFT, false);
        platform::input_key(platform::VK_CONTROL, false);
        pump();
    }

    int32_t changes() const { return static_cast<int32_t>(lines("Edit:text_changed").size()); }

    // A form point over character `index` of the edit, `dx` pixels into it.
    static Point at_char(const ControlEdit& edit, int32_t index, int32_t dx = 1) {
        // Adds the 4-pixel border, the scroll (zero or negative) and 6 pixels per character to the
        // edit's left. y is 10 pixels down, inside the 12-pixel text area that starts at 4. Index
        // 2 with no scroll and dx 1 gives left + 17.
        return Point{edit.get_position().x + 4 + edit.get_scroll() + index * kCell + dx, edit.get_position().y + 10};
    }

    std::unique_ptr<EditForm> form;
};

// ---- the key table ------------------------------------------------------------------

struct KeyCase {
    const char* label;
    const char16_t* text;
    // Anchor and caret are set before the key; the anchor is the fixed end of the selection.
    int32_t anchor, caret;
    bool readonly;
    skinner::Key key;
    bool shift, ctrl;
    const char16_t* want_text;
    int32_t want_anchor, want_caret;
    // The value on_key_down must return: false for keys the edit leaves to the form.
    bool want_result;
    int32_t want_changes;
    const char16_t* want_clipboard;  // null: not looked at; "<none>": left as it was
};

// Each case gives the starting text, anchor and caret, the key with Shift and Ctrl, and the
// expected text, anchor, caret, return value, number of text_changed notes and clipboard.
const KeyCase kKeyCases[] = {
    // Back and Delete
    {"back_at_start_does_nothing", u"abc", 0, 0, false, skinner::KEY_BACK, false, false, u"abc", 0, 0, true, 0, nullptr},
    {"back_deletes_left", u"abc", 2, 2, false, skinner::KEY_BACK, false, false, u"ac", 1, 1, true, 1, nullptr},
    {"back_deletes_selection_caret_high", u"abcdef", 1, 4, false, skinner::KEY_BACK, false, false, u"aef", 1, 1, true, 1,
     nullptr},
    {"back_deletes_selection_caret_low", u"abcdef", 4, 1, false, skinner::KEY_BACK, false, false, u"aef", 1, 1, true, 1,
     nullptr},
    {"delete_at_end_does_nothing", u"abc", 3, 3, false, skinner::KEY_DELETE, false, false, u"abc", 3, 3, true, 0,
     nullptr},
    {"delete_deletes_right", u"abc", 1, 1, false, skinner::KEY_DELETE, false, false, u"ac", 1, 1, true, 1, nullptr},
    {"delete_deletes_selection", u"abcdef", 4, 1, false, skinner::KEY_DELETE, false, false, u"aef", 1, 1, true, 1,
     nullptr},
    // caret moves and Shift selection
    {"left", u"abc", 2, 2, false, skinner::KEY_LEFT, false, false, u"abc", 1, 1, true, 0, nullptr},
    {"left_at_start", u"abc", 0, 0, false, skinner::KEY_LEFT, false, false, u"abc", 0, 0, true, 0, nullptr},
    {"left_drops_selection", u"abc", 0, 2, false, skinner::KEY_LEFT, false, false, u"abc", 1, 1, true, 0, nullptr},
    {"shift_left_extends", u"abc", 2, 2, false, skinner::KEY_LEFT, true, false, u"abc", 2, 1, true, 0, nullptr},
    {"shift_left_at_start_keeps_selection", u"abc", 2, 0, false, skinner::KEY_LEFT, true, false, u"abc", 2, 0, true, 0,
     nullptr},
    {"right", u"abc", 1, 1, false, skinner::KEY_RIGHT, false, false, u"abc", 2, 2, true, 0, nullptr},
    {"right_at_end", u"abc", 3, 3, false, skinner::KEY_RIGHT, false, false, u"abc", 3, 3, true, 0, nullptr},
    {"shift_right_extends", u"abc", 1, 1, false, skinner::KEY_RIGHT, true, false, u"abc", 1, 2, true, 0, nullptr},
    {"home", u"abc", 1, 2, false, skinner::KEY_HOME, false, false, u"abc", 0, 0, true, 0, nullptr},
    {"shift_home_selects_to_start", u"abc", 2, 2, false, skinner::KEY_HOME, true, false, u"abc", 2, 0, true, 0, nullptr},
    {"end", u"abc", 0, 1, false, skinner::KEY_END, false, false, u"abc", 3, 3, true, 0, nullptr},
    {"shift_end_selects_to_end", u"abc", 1, 1, false, skinner::KEY_END, true, false, u"abc", 1, 3, true, 0, nullptr},
    // word moves
    {"ctrl_right_to_next_word", u"ab cd", 0, 0, false, skinner::KEY_RIGHT, false, true, u"ab cd", 3, 3, true, 0,
     nullptr},
    {"ctrl_right_on_last_word_to_end", u"ab cd", 3, 3, false, skinner::KEY_RIGHT, false, true, u"ab cd", 5, 5, true, 0,
     nullptr},
    {"ctrl_right_at_end_stays", u"ab cd", 5, 5, false, skinner::KEY_RIGHT, false, true, u"ab cd", 5, 5, true, 0,
     nullptr},
    {"ctrl_right_over_blanks", u"ab   cd", 1, 1, false, skinner::KEY_RIGHT, false, true, u"ab   cd", 5, 5, true, 0,
     nullptr},
    {"ctrl_left_to_word_start", u"ab cd", 5, 5, false, skinner::KEY_LEFT, false, true, u"ab cd", 3, 3, true, 0,
     nullptr},
    {"ctrl_left_over_blanks", u"ab   cd", 5, 5, false, skinner::KEY_LEFT, false, true, u"ab   cd", 0, 0, true, 0,
     nullptr},
    {"ctrl_left_at_start_stays", u"ab cd", 0, 0, false, skinner::KEY_LEFT, false, true, u"ab cd", 0, 0, true, 0,
     nullptr},
    {"ctrl_left_at_start_before_blanks_stays", u"  ab", 0, 0, false, skinner::KEY_LEFT, false, true, u"  ab", 0, 0,
     true, 0, nullptr},
    {"ctrl_shift_left_selects_word", u"ab cd", 5, 5, false, skinner::KEY_LEFT, true, true, u"ab cd", 5, 3, true, 0,
     nullptr},
    {"ctrl_right_on_empty_text", u"", 0, 0, false, skinner::KEY_RIGHT, false, true, u"", 0, 0, true, 0, nullptr},
    {"ctrl_left_on_empty_text", u"", 0, 0, false, skinner::KEY_LEFT, false, true, u"", 0, 0, true, 0, nullptr},
    // clipboard shortcuts
    {"ctrl_c_copies", u"abcdef", 1, 3, false, KEY_C, false, true, u"abcdef", 1, 3, true, 0, u"bc"},
    {"ctrl_insert_copies", u"abcdef", 3, 1, false, skinner::KEY_INSERT, false, true, u"abcdef", 3, 1, true, 0, u"bc"},
    {"ctrl_c_on_empty_selection_copies_empty_text", u"abc", 1, 1, false, KEY_C, false, true, u"abc", 1, 1,
     true, 0, u""},
    {"ctrl_x_cuts", u"abcdef", 1, 3, false, KEY_X, false, true, u"adef", 1, 1, true, 1, u"bc"},
    {"shift_delete_cuts", u"abcdef", 3, 1, false, skinner::KEY_DELETE, true, false, u"adef", 1, 1, true, 1, u"bc"},
    {"ctrl_v_pastes", u"abc", 1, 2, false, KEY_V, false, true, u"aXYc", 3, 3, true, 1, u"XY"},
    {"shift_insert_pastes", u"abc", 3, 3, false, skinner::KEY_INSERT, true, false, u"abcXY", 5, 5, true, 1, u"XY"},
    {"insert_alone_is_not_handled", u"abc", 1, 1, false, skinner::KEY_INSERT, false, false, u"abc", 1, 1, false, 0,
     u"XY"},
    {"c_alone_is_not_handled", u"abc", 1, 1, false, KEY_C, false, false, u"abc", 1, 1, false, 0, nullptr},
    {"v_alone_is_not_handled", u"abc", 1, 1, false, KEY_V, false, false, u"abc", 1, 1, false, 0, nullptr},
    {"enter_is_not_handled", u"abc", 1, 1, false, skinner::KEY_ENTER, false, false, u"abc", 1, 1, false, 0, nullptr},
    {"up_is_not_handled", u"abc", 1, 1, false, skinner::KEY_UP, false, false, u"abc", 1, 1, false, 0, nullptr},
    // read-only: nothing changes, the answers stay
    {"readonly_back", u"abc", 3, 3, true, skinner::KEY_BACK, false, false, u"abc", 3, 3, true, 0, nullptr},
    {"readonly_delete", u"abc", 0, 0, true, skinner::KEY_DELETE, false, false, u"abc", 0, 0, true, 0, nullptr},
    {"readonly_ctrl_x_copies_nothing", u"abc", 0, 3, true, KEY_X, false, true, u"abc", 0, 3, true, 0, u"XY"},
    {"readonly_shift_delete", u"abc", 0, 3, true, skinner::KEY_DELETE, true, false, u"abc", 0, 3, true, 0, u"XY"},
    {"readonly_ctrl_v", u"abc", 1, 1, true, KEY_V, false, true, u"abc", 1, 1, true, 0, u"XY"},
    {"readonly_ctrl_c_copies", u"abc", 0, 2, true, KEY_C, false, true, u"abc", 0, 2, true, 0, u"ab"},
    {"readonly_left_moves", u"abc", 3, 3, true, skinner::KEY_LEFT, false, false, u"abc", 2, 2, true, 0, nullptr},
};

// Prints only the label, so a failing case is named by it.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.label;
}

class EditKeyTest : public EditTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(EditKeyTest, KeyChangesTextCaretAnchorAndEvents) {
    const KeyCase& c = GetParam();
    // Read-only cases run on txtReadonly and the others on txtLong; the ASSERT makes sure the
    // skin's setting agrees with the case.
    ControlEdit& edit = c.readonly ? form->readonly_edit : form->long_edit;
    ASSERT_EQ(edit.is_readonly(), c.readonly);
    edit.set_text(c.text);
    edit.set_selection(c.anchor, c.caret);
    // "XY" is on the clipboard for every case, so paste cases insert it, and read-only cut cases
    // expect it still to be there.
    put_clipboard(u"XY");
    // The journal is cleared after set_text, so the change made in setting up the case is not
    // counted.
    journal.clear();
    // Shift and Ctrl go through the platform input, while the key itself is passed straight to
    // on_key_down.
    hold_modifiers(c.shift, c.ctrl);

    EXPECT_EQ(edit.on_key_down(c.key), c.want_result);

    release_modifiers();
    EXPECT_EQ(fw::narrow(edit.get_text()), fw::narrow(c.want_text));
    EXPECT_EQ(edit.get_anchor(), c.want_anchor);
    EXPECT_EQ(edit.get_caret(), c.want_caret);
    EXPECT_EQ(changes(), c.want_changes);
    // A null want_clipboard skips the check for cases that do not touch the clipboard.
    if (c.want_clipboard) {
        EXPECT_EQ(fw::narrow(clipboard_text()), fw::narrow(c.want_clipboard));
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, EditKeyTest, testing::ValuesIn(kKeyCases),
                         [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.label); });

TEST_F(EditTest, KeysTypedThroughTheFormEditTheFocusedEditAndAreIgnoredWhileATapIsDown) {
    ControlEdit& edit = form->name;
    ASSERT_TRUE(edit.is_focused());
    edit.set_selection(0, 5);  // "hello"
    journal.clear();
    // The first key replaces the selected "hello", so "hello world" becomes "X world", and the
    // second inserts after it. That is two changes, with the caret and anchor at 2.
    type('X', u'X');
    type('Y', u'y');
    EXPECT_EQ(fw::narrow(edit.get_text()), "Xy world");
    EXPECT_EQ(edit.get_caret(), 2);
    EXPECT_EQ(edit.get_anchor(), 2);
    EXPECT_EQ(changes(), 2);
    type(platform::VK_BACK);
    EXPECT_EQ(fw::narrow(edit.get_text()), "X world");

    // While the pen is down on the edit neither keys nor text reach the text.
    press(*form, at_char(edit, 3));
    ASSERT_TRUE(edit.is_selecting());
    journal.clear();
    type('Z', u'Z');
    type(platform::VK_BACK);
    // While selecting, on_key_down refuses the key and on_text still returns true, but neither
    // changes the text or the change count.
    EXPECT_FALSE(edit.on_key_down(skinner::KEY_LEFT));
    EXPECT_TRUE(edit.on_text(u"Q"));
    EXPECT_EQ(fw::narrow(edit.get_text()), "X world");
    EXPECT_EQ(changes(), 0);
    release(*form, at_char(edit, 3));
    EXPECT_FALSE(edit.is_selecting());
}

// ---- text and its events ---------------------------------------------------------------

TEST_F(EditTest, OneTextChangedPerRealChange) {
    ControlEdit& edit = form->long_edit;
    journal.clear();
    // set_text moves both the caret and the anchor to the end, here 3.
    edit.set_text(u"abc");
    EXPECT_EQ(changes(), 1);
    EXPECT_EQ(edit.get_caret(), 3);
    EXPECT_EQ(edit.get_anchor(), 3);

    edit.set_text(u"abc");  // the same text
    edit.set_selection(1, 2);
    edit.replace_selection(u"b");  // the same character over itself
    EXPECT_EQ(edit.get_caret(), 2);  // after the replacement all the same
    edit.set_selection(1, 1);
    edit.delete_selection();  // nothing selected
    // Setting the same text, replacing "b" with "b" and deleting an empty selection each leave the
    // count at the one change from the first set_text.
    EXPECT_EQ(changes(), 1);

    // Typing into a selection replaces it; the caret ends after what was typed.
    edit.set_selection(2, 0);
    EXPECT_TRUE(edit.on_text(u"XYZ"));
    EXPECT_EQ(fw::narrow(edit.get_text()), "XYZc");
    EXPECT_EQ(edit.get_caret(), 3);
    EXPECT_EQ(edit.get_anchor(), 3);
    EXPECT_EQ(changes(), 2);

    // An empty text empties the whole edit, once.
    EXPECT_TRUE(edit.on_text(u""));
    EXPECT_EQ(edit.get_text(), u"");
    EXPECT_EQ(changes(), 3);
    // The edit is already empty, so this second empty text makes no change and sends no note.
    EXPECT_TRUE(edit.on_text(u""));
    EXPECT_EQ(changes(), 3);

    // A read-only edit refuses typed text, so the form may use it elsewhere.
    EXPECT_FALSE(form->readonly_edit.on_text(u"x"));
    // "read only" is the text the skin gave this edit; it is unchanged by the refused text.
    EXPECT_EQ(fw::narrow(form->readonly_edit.get_text()), "read only");
    EXPECT_EQ(changes(), 3);
}

TEST_F(EditTest, SetSelectionHoldsIndexesInsideTheText) {
    ControlEdit& edit = form->name;  // "hello world", 11 characters
    struct {
        int32_t anchor, caret, want_anchor, want_caret;
    } cases[] = {{-5, 3, 0, 3}, {2, 99, 2, 11}, {INT32_MIN, INT32_MAX, 0, 11}, {11, 0, 11, 0}};
    for (const auto& c : cases) {
        edit.set_selection(c.anchor, c.caret);
        EXPECT_EQ(edit.get_anchor(), c.want_anchor) << c.anchor;
        EXPECT_EQ(edit.get_caret(), c.want_caret) << c.caret;
        pump();  // paints with them
        // After each clamped selection the form paints, and KEY_LEFT must still be handled, so no
        // out-of-range index is left behind.
        EXPECT_TRUE(edit.on_key_down(skinner::KEY_LEFT));
    }
    // -1 and 99 clamp to 0 and 11, so deleting the selection empties the text.
    edit.set_selection(-1, 99);
    edit.delete_selection();
    EXPECT_EQ(fw::narrow(edit.get_text()), "");
}

TEST_F(EditTest, TheTextSurvivesASkinReload) {
    form->name.set_text(u"kept");
    // The form's reload_skin reloads the controls too; the edit must keep its text and its
    // read-only state.
    form->reload_skin();
    pump();
    EXPECT_EQ(fw::narrow(form->name.get_text()), "kept");
    EXPECT_TRUE(form->readonly_edit.is_readonly());
}

// ---- taps ----------------------------------------------------------------------------

TEST_F(EditTest, CharIndexAtTakesTheNearestCaretPosition) {
    ControlEdit& edit = form->name;  // painted: "hello world" from x = 8 + 4
    const int32_t left = edit.get_position().x + 4;
    const int32_t y = edit.get_position().y + 10;
    struct {
        int32_t x, want;
    } cases[] = {{left - 20, 0}, {left - 1, 0}, {left, 0}, {left + 2, 0}, {left + 3, 1}, {left + 8, 1},
                 {left + 9, 2},  {left + 63, 11}, {left + 62, 10}, {left + 500, 11}};
    for (const auto& c : cases)
        EXPECT_EQ(edit.char_index_at(Point{c.x, y}), c.want) << "x = " << c.x - left;
}

TEST_F(EditTest, ADoubleTapSelectsTheWordWithTheBlanksAfterIt) {
    ControlEdit& edit = form->long_edit;
    struct {
        const char16_t* text;
        int32_t index, want_anchor, want_caret;
    } cases[] = {{u"ab cd  ef", 0, 0, 3}, {u"ab cd  ef", 1, 0, 3}, {u"ab cd  ef", 4, 3, 7},
                 {u"ab cd  ef", 5, 3, 7}, {u"ab cd  ef", 6, 3, 7}, {u"ab cd  ef", 8, 7, 9},
                 {u"ab cd  ef", 9, 7, 9}, {u"ab cd  ef", 14, 7, 9}, {u" ab", 0, 1, 1},
                 {u"ab ", 3, 3, 3},       {u"", 2, 0, 0}};
    for (const auto& c : cases) {
        edit.set_text(c.text);
        pump();
        platform::advance_clock(1000);  // the taps before are no longer part of a double tap
        tap(*form, at_char(edit, c.index));
        tap(*form, at_char(edit, c.index));
        EXPECT_EQ(edit.get_anchor(), c.want_anchor) << c.index;
        EXPECT_EQ(edit.get_caret(), c.want_caret) << c.index;
    }
    EXPECT_EQ(lines("Edit:click").size(), 2 * std::size(cases));  // each tap clicks
}

TEST_F(EditTest, ATapReleasedElsewhereMovesTheCaretThereAndClicksAtThatPoint) {
    ControlEdit& edit = form->name;
    journal.clear();
    Point down = at_char(edit, 1);
    // The offset is 4 × 6 + 4 = 28, nearer 30 than 24, so the caret goes to index 5.
    Point up = at_char(edit, 4, 4);  // right half of character 4: index 5
    drag(*form, down, up);
    EXPECT_EQ(edit.get_anchor(), 1);
    EXPECT_EQ(edit.get_caret(), 5);
    // One click for the whole drag, at the point of release.
    EXPECT_EQ(lines("Edit:click"), std::vector<std::string>{"Edit:click txtName " + fw::str(up)});

    // Released where it went down: the caret stays at the tap.
    journal.clear();
    // The clock moves on so this tap does not pair with the drag's release as a double tap.
    platform::advance_clock(1000);
    tap(*form, at_char(edit, 7));
    EXPECT_EQ(edit.get_anchor(), 7);
    EXPECT_EQ(edit.get_caret(), 7);
    EXPECT_EQ(lines("Edit:click").size(), 1u);
}

TEST_F(EditTest, OnlyTheOpaquePixelsOfTheStatePictureAreHit) {
    ControlEdit& edit = form->name;
    Point p = edit.get_position();
    EXPECT_FALSE(edit.hit_test(p));  // the panel's clear corner
    EXPECT_TRUE(edit.hit_test(p + Point{1, 0}));
    EXPECT_TRUE(edit.hit_test(p + Point{50, 10}));
    // The edit's position plus its size is one pixel past its bottom-right corner, outside the
    // control.
    EXPECT_FALSE(edit.hit_test(p + edit.get_size()));
}

// ---- clipboard -----------------------------------------------------------------------

TEST_F(EditTest, PasteTakesTheFirstLineOfWhatTheBlockHolds) {
    // Each block replaces the selected "cd". Text stops at the first CR or LF. A block that starts
    // with CR or a tab, or holds only the NUL, inserts nothing but still removes "cd". Without a
    // NUL, the last unit is dropped: "XYZ" pastes "XY". An odd-sized, one-byte or empty block
    // leaves the text and selection alone.
    struct {
        const char* label;
        std::vector<uint8_t> block;
        const char* want;  // "abcdef" with "cd" selected before
    } cases[] = {
        {"one_line", utf16_block(u"XY"), "abXYef"},
        {"several_lines", utf16_block(u"first\r\nsecond"), "abfirstef"},
        {"line_feed_only", utf16_block(u"one\ntwo"), "aboneef"},
        {"starts_with_cr", utf16_block(u"\rtext"), "abef"},
        {"starts_with_tab", utf16_block(u"\ttext"), "abef"},
        {"only_the_nul", utf16_block(u""), "abef"},
        {"no_terminating_nul", utf16_block(u"XYZ", false), "abXYef"},
        {"odd_size", {'X', 0, 'Y'}, "abcdef"},
        {"one_byte", {'X'}, "abcdef"},
        {"empty_block", {}, "abcdef"},
    };
    ControlEdit& edit = form->long_edit;
    for (const auto& c : cases) {
        edit.set_text(u"abcdef");
        edit.set_selection(2, 4);
        put_clipboard_bytes(c.block);
        edit.paste();
        EXPECT_EQ(fw::narrow(edit.get_text()), c.want) << c.label;
    }
    // No text on the clipboard at all.
    {
        auto writer = os::ClipboardWriter::create(os::CLIPBOARD_TEXT, 4, true);
    }
    edit.set_text(u"abcdef");
    edit.set_selection(2, 4);
    edit.paste();
    // No UTF-16 block is found after that writer, so the paste leaves "abcdef" unchanged.
    EXPECT_EQ(fw::narrow(edit.get_text()), "abcdef");
}

TEST_F(EditTest, CopyPutsTheSelectionWithItsNulAndPasteGivesItBack) {
    ControlEdit& edit = form->long_edit;
    edit.set_text(u"grüße aus 𝄞 Köln");
    // Indexes count UTF-16 units. "grüße " is 6 units, and "aus 𝄞 Köln" is 11, because 𝄞 takes
    // two.
    edit.set_selection(6, 17);
    edit.copy();
    {
        auto reader = os::ClipboardReader::create(os::CLIPBOARD_UNICODE_TEXT);
        ASSERT_TRUE(reader->has_data());
        // 11 units plus the NUL, at 2 bytes each, is 24 bytes.
        EXPECT_EQ(reader->get_size(), (11u + 1u) * 2u);
        EXPECT_EQ(static_cast<const char16_t*>(reader->get_data())[11], u'\0');
    }
    edit.set_selection(0, 0);
    edit.paste();
    // With the caret at 0 the paste goes in front, and 𝄞 comes back whole.
    EXPECT_EQ(fw::narrow(edit.get_text()), "aus 𝄞 Kölngrüße aus 𝄞 Köln");
}

// ---- scrolling, focus, blinking --------------------------------------------------------

TEST_F(EditTest, ScrollingKeepsTheCaretInsideTheInnerWidth) {
    ControlEdit& edit = form->long_edit;
    edit.take_focus();
    edit.set_text(u"a fairly long line that is wider than the edit");  // 46 characters, 276 pixels
    pump();
    // 96 is the edit's inner text width, and the caret is 1 pixel wide.
    const int32_t inner = 96, caret_width = 1;
    auto check = [&](const std::string& where) {
        // The caret's x within the inner area: 6 pixels per character before it, moved by the
        // scroll, which is zero or negative.
        int32_t caret_x = edit.get_caret() * kCell + edit.get_scroll();
        EXPECT_GE(caret_x, 0) << where;
        EXPECT_LE(caret_x, inner - caret_width) << where;
        EXPECT_LE(edit.get_scroll(), 0) << where;
    };
    check("after set_text");
    // 96 − 1 − 276 = −181, so the caret after the last character sits on the last inner pixel.
    EXPECT_EQ(edit.get_scroll(), inner - caret_width - 46 * kCell);  // the end against the right edge
    type(platform::VK_HOME);
    check("home");
    EXPECT_EQ(edit.get_scroll(), 0);
    // 46 steps right from Home reach the end, and the caret must stay inside at each step.
    for (int32_t i = 0; i < 46; ++i) {
        type(platform::VK_RIGHT);
        check("right " + std::to_string(i));
    }
    for (int32_t i = 0; i < 30; ++i) {
        type(platform::VK_LEFT);
        check("left " + std::to_string(i));
    }
    type(platform::VK_HOME);
    EXPECT_EQ(edit.get_scroll(), 0);

    // Deleting from the end pulls the text back so no gap opens on the right.
    type(platform::VK_END);
    for (int32_t i = 0; i < 40; ++i)
        type(platform::VK_BACK);
    check("after deleting");
    EXPECT_EQ(edit.get_scroll(), 0);
}

TEST_F(EditTest, FocusRaisesTheInputPanelOnlyWhenEditableAndItsLossResetsTheCaret) {
    ControlEdit& edit = form->name;
    ASSERT_TRUE(edit.is_focused());
    size_t seen = 0;
    // The panel requests made since the last call.
    auto new_requests = [&seen] {
        // sip_requests() returns the whole history, so only the entries after seen are new.
        std::vector<platform::SipRequest> all = platform::sip_requests();
        std::vector<int32_t> out;
        for (size_t i = seen; i < all.size(); ++i)
            out.push_back(all[i].request);
        seen = all.size();
        return out;
    };
    std::vector<int32_t> shown = new_requests();
    // "txtName" took the focus when the form was shown, so at least one request has been made
    // already, and the last one must raise the panel.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), platform::SIP_UP);

    edit.set_selection(2, 7);
    form->other.take_focus();
    pump();
    // Losing the focus puts the caret and anchor back at 0 but keeps the text.
    EXPECT_EQ(edit.get_anchor(), 0);
    EXPECT_EQ(edit.get_caret(), 0);
    EXPECT_EQ(fw::narrow(edit.get_text()), "hello world");
    EXPECT_EQ(new_requests(), std::vector<int32_t>{platform::SIP_DOWN});

    form->readonly_edit.take_focus();  // read-only: the panel stays down
    // Moving from the raised panel to the read-only edit lowers it, and going on to it from the
    // already lowered state makes no request.
    EXPECT_EQ(new_requests(), std::vector<int32_t>{});
    form->long_edit.set_enabled(false);
    form->long_edit.take_focus();  // disabled: the same (the read-only one lowers it on leaving)
    EXPECT_EQ(new_requests(), std::vector<int32_t>{platform::SIP_DOWN});
    form->long_edit.set_enabled(true);
    form->name.take_focus();
    // Returning to the editable edit gives a lowering and then a raising, in that order.
    EXPECT_EQ(new_requests(), (std::vector<int32_t>{platform::SIP_DOWN, platform::SIP_UP}));
}

TEST_F(EditTest, TheCaretBlinksFiveTicksOnAndFiveOffWhileFocused) {
    ControlEdit& edit = form->name;
    ControlEdit& unfocused = form->long_edit;
    std::string seen;
    // Each tick is 50 ms, so a phase of five ticks lasts 250 ms.
    for (int32_t tick = 0; tick < 20; ++tick) {
        seen += edit.is_caret_visible() ? '1' : '0';
        platform::advance_clock(50);
        pump();
    }
    EXPECT_EQ(seen, "11111000001111100000");
    EXPECT_FALSE(unfocused.is_caret_visible());

    // A key starts the blink over, visible.
    for (int32_t tick = 0; tick < 6; ++tick) {
        platform::advance_clock(50);
        pump();
    }
    ASSERT_FALSE(edit.is_caret_visible());
    // Any handled key restarts the blink; here the key also moves the caret.
    type(platform::VK_LEFT);
    EXPECT_TRUE(edit.is_caret_visible());
}

TEST_F(EditTest, CaretPhasesAndASelectionLookAsReviewed) {
    // With a real face: the test font's solid cells would hide the caret between them.
    form.reset();
    // The test font is switched before the form is rebuilt, so the new form's edits draw with the
    // real face.
    platform::set_test_font(0);
    form = std::make_unique<EditForm>(props.get(), &journal);
    show(*form);
    ControlEdit& edit = form->name;
    ASSERT_TRUE(edit.is_focused());
    // Caret 5 is just after "hello".
    edit.set_selection(5, 5);
    pump();
    ASSERT_TRUE(edit.is_caret_visible());
    expect_screen_matches("edit_caret_on_240x320.png");
    // Five ticks move from the on phase into the off phase.
    for (int32_t tick = 0; tick < 5; ++tick) {
        platform::advance_clock(50);
        pump();
    }
    ASSERT_FALSE(edit.is_caret_visible());
    expect_screen_matches("edit_caret_off_240x320.png");

    // A selection with the caret at its end, and a long text scrolled to a
    // selection made backwards (its caret at the left, unfocused).
    edit.set_selection(6, 11);
    form->long_edit.set_text(u"a line longer than the edit is wide");
    form->long_edit.set_selection(9, 2);
    // Five more ticks bring the caret back to its on phase for the selection picture.
    for (int32_t tick = 0; tick < 5; ++tick) {
        platform::advance_clock(50);
        pump();
    }
    ASSERT_TRUE(edit.is_caret_visible());
    expect_screen_matches("edit_selection_240x320.png");
}

// ---- context menu ----------------------------------------------------------------------

// The menu last shown: "1" for an enabled item, "0" for a grayed one, "|" for a
// separator, in order.
std::string last_menu_items() {
    std::vector<platform::ModalShown> history = platform::modal_history();
    // Only the last modal counts, and it must be a popup menu.
    if (history.empty() || history.back().kind != platform::ModalKind::PopupMenu) return "<no menu>";
    std::string out;
    for (const platform::ShownMenuItem& item : history.back().entries)
        out += item.flags & platform::MF_SEPARATOR ? '|' : item.flags & platform::MF_GRAYED ? '0' : '1';
    return out;
}

TEST_F(EditTest, TheContextMenuEnablesWhatTheSelectionAndReadOnlyAllow) {
    struct {
        const char* label;
        bool readonly;
        const char16_t* text;
        int32_t anchor, caret;
        const char* want;  // Cut, Copy, Paste, Delete, separator, Select All
    } cases[] = {
        {"empty read-only", true, u"", 0, 0, "0000|0"},
        {"empty", false, u"", 0, 0, "0010|0"},
        {"no selection", false, u"abc", 1, 1, "0010|1"},
        {"part selected", false, u"abc", 0, 2, "1111|1"},
        {"all selected backwards", false, u"abc", 3, 0, "1111|0"},
        {"read-only part selected", true, u"abc", 0, 2, "0100|1"},
        {"read-only all selected", true, u"abc", 0, 3, "0100|0"},
    };
    for (const auto& c : cases) {
        ControlEdit& edit = c.readonly ? form->readonly_edit : form->long_edit;
        // Tap-and-hold, and the Apps key on the focused edit, show the same menu.
        edit.set_text(c.text);
        edit.set_selection(c.anchor, c.caret);
        platform::clear_modal_history();
        // A hold inside the edit, 50 and 10 pixels from its corner, where the control is hit.
        hold(*form, edit.get_position() + Point{50, 10});
        EXPECT_EQ(last_menu_items(), c.want) << c.label << " (held)";

        edit.take_focus();
        // The selection is set again after take_focus, so the Apps menu is built from the same
        // selection as the held one.
        edit.set_selection(c.anchor, c.caret);
        platform::clear_modal_history();
        type(platform::VK_APPS);
        EXPECT_EQ(last_menu_items(), c.want) << c.label << " (Apps)";
        EXPECT_EQ(edit.get_text(), c.text) << c.label;  // dismissed: nothing happened
    }
}

TEST_F(EditTest, EachContextMenuCommandActsOnTheSelection) {
    struct {
        const char16_t* label;  // the item chosen; empty: dismissed
        const char* want_text;
        int32_t want_anchor, want_caret;
        const char* want_clipboard;
    } cases[] = {
        {u"Cut", "adef", 1, 1, "bc"},        {u"Copy", "abcdef", 3, 1, "bc"},  {u"Paste", "aXYdef", 3, 3, "XY"},
        {u"Delete", "adef", 1, 1, "XY"},     {u"Select All", "abcdef", 0, 6, "XY"}, {u"", "abcdef", 3, 1, "XY"},
    };
    ControlEdit& edit = form->long_edit;
    edit.take_focus();
    for (const auto& c : cases) {
        SCOPED_TRACE(fw::narrow(c.label));
        edit.set_text(u"abcdef");
        edit.set_selection(3, 1);
        put_clipboard(u"XY");
        platform::script_menu_answers(
            {*c.label ? platform::MenuAnswer::path({c.label}) : platform::MenuAnswer::dismiss()});
        type(platform::VK_APPS);
        EXPECT_EQ(fw::narrow(edit.get_text()), c.want_text);
        EXPECT_EQ(edit.get_anchor(), c.want_anchor);
        EXPECT_EQ(edit.get_caret(), c.want_caret);
        EXPECT_EQ(fw::narrow(clipboard_text()), c.want_clipboard);
    }
}

TEST_F(EditTest, TheAppsKeyOpensTheMenuAtTheCaretWithTheLanguagesTexts) {
    ASSERT_TRUE(props->load_language(
        liba::from_utf8((std::filesystem::path(TOLVANE_FIXTURES_DIR) / "skins" / "framework.ln1").string())));
    ControlEdit& edit = form->long_edit;
    edit.take_focus();
    edit.set_text(u"a fairly long line that is wider than the edit");
    edit.set_selection(20, 20);
    // With the caret at 20 of 46 characters, the pump scrolls the text so the caret shows, and
    // get_scroll below reflects that.
    pump();  // scrolled so that the caret shows
    platform::clear_modal_history();
    type(platform::VK_APPS);
    std::vector<platform::ModalShown> history = platform::modal_history();
    ASSERT_FALSE(history.empty());
    const platform::ModalShown& menu = history.back();
    // The expected point adds the 4-pixel border, the scroll and 20 cells across, and half the
    // 12-pixel text height below the 4-pixel border.
    Point at = form->get_window_position() + edit.get_position() +
               Point{4 + edit.get_scroll() + 20 * kCell, 4 + 12 / 2};
    EXPECT_EQ(menu.at.x, at.x);
    EXPECT_EQ(menu.at.y, at.y);
    // Six entries: four commands, the separator and Select All.
    ASSERT_EQ(menu.entries.size(), 6u);
    EXPECT_EQ(fw::narrow(menu.entries[5].label), "Select everything");  // from the language file
    EXPECT_EQ(fw::narrow(menu.entries[0].label), "Cut");                // the default text
}

// ---- prefix widths -----------------------------------------------------------------------

TEST_F(EditTest, PrefixWidthsInOnePassEqualMeasuringEachPrefix) {
    platform::set_test_font(0);  // a real face, with its own advances
    skinner::Font font(1.0);
    font.set_spec(u"11 0 0 0 DejaVu Sans");
    // The text holds an accent, a ligature, a pair of UTF-16 units (𝄞) and a dash, so widths must
    // follow the face's own advances.
    std::u16string text = u"Wälder, ﬁ 𝄞 — x𝄞y";
    std::vector<int32_t> widths = skinner::prefix_widths(font, text);
    // One width for each UTF-16 unit, including each half of 𝄞.
    ASSERT_EQ(widths.size(), text.size());
    for (size_t i = 0; i < text.size(); ++i)
        EXPECT_EQ(widths[i], font.measure_text(std::u16string_view(text).substr(0, i + 1)).x) << i;
    EXPECT_GT(widths.back(), 0);
}

}  // namespace

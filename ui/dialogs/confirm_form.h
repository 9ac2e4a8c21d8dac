// A question about one item, asked in a small skinned form, and its five answers.
// The file operations engine remembers the answers per kind of question.
//
// The layout comes from the skin form named by the caller ("Confirm5Way" shows all
// five buttons, "ConfirmYesNo" only Yes and No); the texts come from the caller,
// already translated. Built on the caller's stack for one question: construct,
// set_texts, ask, destroy. Interface thread only.
#pragma once

#include <string>
#include <string_view>

#include "skinner/controls/frame.h"
#include "skinner/form.h"

class ConfirmForm : public skinner::Form {
  public:
    static constexpr int YES = 0;         // proceed with this item
    static constexpr int NO = 1;          // skip this item (also a question closed without an answer)
    static constexpr int YES_TO_ALL = 2;  // proceed, and with every later item of this kind
    static constexpr int NO_TO_ALL = 3;   // skip, and every later item of this kind
    static constexpr int CANCEL = 4;      // stop the whole operation

    // The form `form_name` of the skin, owned by `parent` (may be null).
    ConfirmForm(skinner::Form* parent, skinner::Properties* properties, std::u16string_view form_name);
    ~ConfirmForm() override;

    // The title and the question; an empty caption leaves the title empty.
    // Lines break at newline characters only (make_message turns the language file's
    // breaks into them).
    void set_texts(const std::u16string& caption, const std::u16string& message);
    // Runs the form modally; the answer of the button that closed it, NO when it
    // was closed another way.
    int ask();

    // Button names map to answers: btnYes, btnNo, btnYesAll, btnNoAll, btnCancel
    // close the form with their answer; other controls are ignored.
    void on_click(skinner::Control* sender, const skinner::ClickEvent& event) override;

    // Up and Down scroll a message taller than its frame first, then move the focus.
    bool on_key_down(skinner::Key key) override;

    int get_answer() const { return answer; }

  protected:
    skinner::ControlFrame frmMessage;
    skinner::ControlFrame frmCaption;
    int answer = NO;
};

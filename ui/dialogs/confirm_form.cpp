/*
 * Maps the clicked button's name to an answer through a table and closes the form. ask returns
 * that answer, which stays NO when the form closes without a button.
 */
#include "ui/dialogs/confirm_form.h"

#include <iterator>

namespace {

struct ButtonAnswer {
    const char16_t* name;
    int answer;
};
constexpr ButtonAnswer kButtons[] = {
    {u"btnYes", ConfirmForm::YES},        {u"btnNo", ConfirmForm::NO},
    {u"btnYesAll", ConfirmForm::YES_TO_ALL}, {u"btnNoAll", ConfirmForm::NO_TO_ALL},
    {u"btnCancel", ConfirmForm::CANCEL},
};

}  // namespace

ConfirmForm::ConfirmForm(skinner::Form* parent, skinner::Properties* properties,
                         std::u16string_view form_name)
    : Form(parent, properties, form_name, nullptr),
      frmMessage(this, u"frmMessage"),
      frmCaption(this, u"frmCaption") {
    frmMessage.set_line_separator(u"");  // the message's line breaks are made (set_texts)
}

ConfirmForm::~ConfirmForm() = default;

bool ConfirmForm::on_key_down(skinner::Key key) {
    // The message frame gets the key first; only a key it does not use moves the focus through the
    // form.
    return frmMessage.scroll_by_key(key) || Form::on_key_down(key);
}

void ConfirmForm::set_texts(const std::u16string& caption, const std::u16string& message) {
    frmCaption.set_text(caption);
    frmMessage.set_text(message);
}

int ConfirmForm::ask() {
    run();
    return answer;
}

void ConfirmForm::on_click(skinner::Control* sender, const skinner::ClickEvent&) {
    if (!sender) return;
    for (const auto& button : kButtons) {
        // Buttons are matched by name, so the skin's buttons must use these names; a click on any
        // other control leaves the form open.
        if (sender->get_name() != button.name) continue;
        answer = button.answer;
        close();
        return;
    }
}

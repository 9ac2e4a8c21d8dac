/*
 * Fills the skinned error form's title and message. Up and Down reach the form only when the
 * message frame cannot scroll with them.
 */
#include "ui/dialogs/error_form.h"

ErrorForm::ErrorForm(skinner::Form* parent, skinner::Properties* properties)
    : Form(parent, properties, u"Error", nullptr),
      frmMessage(this, u"frmMessage"),
      frmCaption(this, u"frmCaption") {
    frmMessage.set_line_separator(u"");  // the message's line breaks are made (set_texts)
}

ErrorForm::~ErrorForm() = default;

void ErrorForm::set_texts(const std::u16string& caption, const std::u16string& message) {
    frmCaption.set_text(caption);
    frmMessage.set_text(message);
}

bool ErrorForm::on_key_down(skinner::Key key) {
    return frmMessage.scroll_by_key(key) || Form::on_key_down(key);
}

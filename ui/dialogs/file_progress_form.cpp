/*
 * Binds the progress form's controls by their skin names. A click on btnCancel only sets the flag
 * that the owner polls.
 */
#include "ui/dialogs/file_progress_form.h"

FileProgressForm::FileProgressForm(skinner::Form* parent, skinner::Properties* properties)
    : Form(parent, properties, u"FileProgress", nullptr),
      frmFileName(this, u"frmFileName"),
      frmCaption(this, u"frmCaption"),
      frmMessage(this, u"frmMessage"),
      pbProgressFile(this, u"pbProgressFile"),
      pbProgressTotal(this, u"pbProgressTotal"),
      btnCancel(this, u"btnCancel") {}

FileProgressForm::~FileProgressForm() = default;

void FileProgressForm::on_click(skinner::Control* sender, const skinner::ClickEvent&) {
    // The flag is never cleared, so one tap cancels the rest of the operation.
    if (sender == &btnCancel) cancelled = true;
}

// An error shown in the skinned form "Error": a title and a message, closed by a
// control of the skin whose own action closes the form (the form handles no
// button itself). Built on the caller's stack for one message: construct,
// set_texts, run, destroy. Interface thread only.
#pragma once

#include <string>

#include "skinner/controls/frame.h"
#include "skinner/form.h"

class ErrorForm : public skinner::Form {
  public:
    // The skin form "Error", owned by `parent` (may be null).
    ErrorForm(skinner::Form* parent, skinner::Properties* properties);
    ~ErrorForm() override;

    // The title and the message; an empty caption leaves the title empty.
    // Lines break at newline characters only (make_message turns the language file's
    // breaks into them).
    void set_texts(const std::u16string& caption, const std::u16string& message);
    // Up and Down scroll a message taller than its frame.
    bool on_key_down(skinner::Key key) override;

  protected:
    skinner::ControlFrame frmMessage;
    skinner::ControlFrame frmCaption;
};

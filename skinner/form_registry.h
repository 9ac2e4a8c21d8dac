// The live forms and the modal loops that run them.
//
// There is no main-loop object: every form shown for input runs its own loop
// (Form::run), and a form run from another form's handler runs nested inside it,
// handling every message of the program until it closes. While a form with a parent
// form runs, the other forms are disabled. A loop ends when its own form's window
// handled WM_MY_END_LOOP (posted by an accepted close), or at WM_QUIT, which ends
// only the innermost loop. Interface thread only: other threads reach forms by
// posting or sending window messages.
#pragma once

#include <vector>

#include "base/nocopy.h"
#include "platform/window.h"

namespace skinner {

class Form;

// Every live form in creation order (not owned).
std::vector<Form*>& all_forms();
// The innermost form that Form::run is running; null while none runs.
Form*& running_form();

// Translates and dispatches one message; a key press and the character it made
// become one WM_MY_TEXT to the key's window. False for WM_MY_END_LOOP.
bool dispatch_message(const platform::Msg& msg);
// Handles the messages already queued, without waiting; stops at WM_MY_END_LOOP
// (whose form then ends its loop when control returns to it).
void process_pending_messages();
// Makes every live form place its window again.
void relayout_all_forms();

// Disables every other enabled, non-popup form while a modal form runs, and
// re-enables exactly those (the ones still alive) afterwards.
class FormDisabler : private liba::Nocopy {
  public:
    explicit FormDisabler(Form* modal_form);
    ~FormDisabler();

  private:
    Form* modal_form_;
    std::vector<Form*> disabled_;
};

}  // namespace skinner

// The message of a recording that did not start, for the commands that start one.
#pragma once

namespace skinner {
class Form;
class Properties;
}  // namespace skinner

// Shows why the Document's last start of a recording failed in the error form
// over parent, with the message from texts; nothing when no reason is known or
// a recording runs (the main form's tick reports a device that did not start).
// False when nothing was shown.
bool show_record_start_error(skinner::Form* parent, const skinner::Properties& texts);

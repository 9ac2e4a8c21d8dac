// The messages of a recording that did not start, for the commands that start one,
// and of bookmarks that could not be saved.
#pragma once

#include <string>

namespace skinner {
class Form;
class Properties;
}  // namespace skinner

// Shows why the Document's last start of a recording failed in the error form
// over parent, with the message from texts; nothing when no reason is known or
// a recording runs (the main form's tick reports a device that did not start).
// False when nothing was shown.
bool show_record_start_error(skinner::Form* parent, const skinner::Properties& texts);

// Says that the Document's bookmarks could not be saved (Document::take_bookmark_failure),
// once per failure, in the error form over parent. While that form shows, the
// program's ticks go on (a recording keeps running) and later failures wait for
// it to close. False when nothing was shown.
bool show_bookmark_save_error(skinner::Form* parent, const skinner::Properties& texts);

// The text that says the bookmarks of the sound file audio could not be saved.
std::u16string bookmark_save_error_text(const skinner::Properties& texts, const std::u16string& audio);

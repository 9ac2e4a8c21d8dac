// Messages for the user that wait until the main window is shown: what happened
// while nobody looked (a scheduled recording that was missed or could not start,
// chunks of a file that stay kept beside it).
// Each is logged when it is added; the main window's tick shows them, oldest first,
// once it is visible. Interface thread.
#pragma once

#include <string>
#include <vector>

struct Notice {
    std::u16string key;     // of the message in the language file
    std::u16string detail;  // added after the message (the task's times, a file)
    std::u16string caption = u"on_schedule_caption";
    // Files the message names after its text, in one list (list_names): the
    // first few by name, then the text of more_key with their count.
    std::vector<std::u16string> names;
    std::u16string more_key;
};

// Logs the notice and keeps it for the main window.
void add_notice(const std::u16string& key, const std::u16string& detail,
                const std::u16string& caption = u"on_schedule_caption");
// Logs the notice and keeps it: one message for every file it names.
void add_notice_of_files(const std::u16string& key, const std::vector<std::u16string>& names,
                         const std::u16string& more_key, const std::u16string& caption);
// The notices kept so far, oldest first; the list is empty afterwards.
std::vector<Notice> take_notices();
bool has_notices();

/*
 * Keeps the user's notices in one process-wide list until the main window takes them; each add
 * writes a log line first.
 */
#include "app/notices.h"

#include "base/log.h"

namespace {

std::vector<Notice>& kept() {
    static std::vector<Notice> notices;
    return notices;
}

}  // namespace

void add_notice(const std::u16string& key, const std::u16string& detail, const std::u16string& caption) {
    os::get_log() << u"notice " << key << u": " << detail << u"\n";
    kept().push_back(Notice{key, detail, caption, {}, {}});
}

void add_notice_of_files(const std::u16string& key, const std::vector<std::u16string>& names,
                         const std::u16string& more_key, const std::u16string& caption) {
    // An empty names list adds no notice and logs nothing.
    if (names.empty()) return;
    for (const std::u16string& name : names) os::get_log() << u"notice " << key << u": " << name << u"\n";
    kept().push_back({key, {}, caption, names, more_key});
}

std::vector<Notice> take_notices() {
    std::vector<Notice> out;
    // Swapping hands over the notices in order and leaves the kept list empty.
    out.swap(kept());
    return out;
}

bool has_notices() {
    return !kept().empty();
}

#include "ui/record_error.h"

#include <string>

#include "app/app_helpers.h"
#include "app/document.h"
#include "app/settings_skin.h"
#include "base/path.h"
#include "skinner/properties.h"
#include "ui/dialogs/error_form.h"

namespace {

bool show_error(skinner::Form* parent, const std::u16string& caption, const std::u16string& message) {
    skinner::Properties* skin = settings_skin();
    if (!skin) return false;
    ErrorForm form(parent, skin);
    form.set_texts(caption, message);
    form.run();
    return true;
}

}  // namespace

bool show_record_start_error(skinner::Form* parent, const skinner::Properties& texts) {
    const Document* document = Document::instance();
    // A recording left in place (its device did not start) is reported by the tick.
    if (!document || document->is_recording() || document->get_record_start_error().empty()) return false;
    return show_error(parent, texts.translate(u"on_recording_error_caption"),
                      texts.translate(document->get_record_start_error()));
}

std::u16string bookmark_save_error_text(const skinner::Properties& texts, const std::u16string& audio) {
    return replace_all(texts.translate(u"on_save_bookmark_error"), u"%src%", os::get_file_name(audio));
}

bool show_bookmark_save_error(skinner::Form* parent, const skinner::Properties& texts) {
    // One form at a time: the ticks under it may meet further failures.
    static bool showing = false;
    Document* document = Document::instance();
    if (showing || !document) return false;
    const std::u16string audio = document->take_bookmark_failure();
    if (audio.empty()) return false;
    showing = true;
    const bool shown =
        show_error(parent, texts.translate(u"on_save_bookmark_error_caption"), bookmark_save_error_text(texts, audio));
    showing = false;
    return shown;
}

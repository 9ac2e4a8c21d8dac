#include "ui/record_error.h"

#include "app/app_helpers.h"
#include "app/document.h"
#include "app/settings_skin.h"
#include "skinner/properties.h"
#include "ui/dialogs/error_form.h"

bool show_record_start_error(skinner::Form* parent, const skinner::Properties& texts) {
    const Document* document = Document::instance();
    // A recording left in place (its device did not start) is reported by the tick.
    if (!document || document->is_recording() || document->get_record_start_error().empty()) return false;
    skinner::Properties* skin = settings_skin();
    if (!skin) return false;
    ErrorForm form(parent, skin);
    form.set_texts(texts.translate(u"on_recording_error_caption"),
                   make_message(texts.translate(document->get_record_start_error())));
    form.run();
    return true;
}

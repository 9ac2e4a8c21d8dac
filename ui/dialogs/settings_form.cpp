/*
 * Builds the settings dialog from the skin form "Settings": the tab control, seven pages and the
 * menu, with each page given the same AppSettings record to read while it is built. Closing runs
 * on_close_query, which has each page write its part back and then calls page_applied. "btnOk"
 * closes first, so the language it then loads into the stores is the one the language page has
 * just written.
 */
#include "ui/dialogs/settings_form.h"

#include "app/settings.h"
#include "app/settings_skin.h"
#include "skinner/properties.h"

SettingsForm::SettingsForm(skinner::Form* parent, skinner::Properties* properties_, AppSettings* settings_)
    : Form(parent, properties_, u"Settings", nullptr),
      settings(settings_),
      tabSettings(this, u"tabSettings"),
      tabRecording(&tabSettings, u"tabRecording", skinner::MODE_SKIN_KIND, *settings_),
      tabPlayback(&tabSettings, u"tabPlayback", skinner::MODE_SKIN_KIND, *settings_),
      tabButtons(&tabSettings, u"tabButtons", skinner::MODE_SKIN_KIND, *settings_),
      tabSkin(&tabSettings, u"tabSkin", skinner::MODE_SKIN_KIND, *settings_),
      tabSchedule(&tabSettings, u"tabSchedule", skinner::MODE_SKIN_KIND, *settings_),
      tabAssociate(&tabSettings, u"tabAssociate", skinner::MODE_SKIN_KIND, *settings_),
      tabLanguage(&tabSettings, u"tabLanguage", skinner::MODE_SKIN_KIND, *settings_),
      menuMain(this, u"menuMain") {}

SettingsForm::~SettingsForm() = default;

bool SettingsForm::on_close_query() {
    // Not the tab order: the language before the buttons, the associations last.
    auto apply = [this](auto& page) {
        page.apply(*settings);
        page_applied(page);
    };
    apply(tabRecording);
    apply(tabPlayback);
    apply(tabLanguage);
    apply(tabButtons);
    apply(tabSkin);
    apply(tabSchedule);
    apply(tabAssociate);
    return true;
}

void SettingsForm::on_click(skinner::Control* sender, const skinner::ClickEvent&) {
    // A null sender or any other control is ignored, so other clicks leave the dialog open.
    if (!sender || sender->get_name() != u"btnOk") return;
    // The close applies every page before the language is read from the record.
    close();
    (void)load_language(*settings, *properties);
    // The parent may be null or have no store, and then only the dialog's own store gets the
    // language.
    if (parent_form && parent_form->get_properties()) (void)load_language(*settings, *parent_form->get_properties());
}

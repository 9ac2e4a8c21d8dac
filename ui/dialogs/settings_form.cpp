#include "ui/dialogs/settings_form.h"

#include "app/settings.h"
#include "app/settings_skin.h"
#include "skinner/properties.h"

SettingsForm::SettingsForm(skinner::Form* parent, skinner::Properties* properties_, AppSettings* settings_)
    : Form(parent, properties_, u"Settings", nullptr),
      settings(settings_),
      tabSettings(this, u"tabSettings"),
      tabSkin(&tabSettings, u"tabSkin", skinner::MODE_SKIN_KIND, *settings_),
      tabSchedule(&tabSettings, u"tabSchedule", skinner::MODE_SKIN_KIND, *settings_),
      menuMain(this, u"menuMain") {}

SettingsForm::~SettingsForm() = default;

bool SettingsForm::on_close_query() {
    tabSkin.apply(*settings);
    page_applied(tabSkin);
    tabSchedule.apply(*settings);
    page_applied(tabSchedule);
    return true;
}

void SettingsForm::on_click(skinner::Control* sender, const skinner::ClickEvent&) {
    if (!sender || sender->get_name() != u"btnOk") return;
    // The close applies every page before the language is read from the record.
    close();
    (void)load_language(*settings, *properties);
    if (parent_form && parent_form->get_properties()) (void)load_language(*settings, *parent_form->get_properties());
}

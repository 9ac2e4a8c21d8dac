// The settings dialog: a tab control whose pages each edit part of one AppSettings
// record. The record belongs to the caller and outlives the dialog; the dialog
// neither copies nor saves it. Every page reads the record when it is built and
// writes it back when the dialog closes, whatever closed it, in a fixed order that
// differs from the tab order. "btnOk" (a control the skin declares) closes the
// dialog and then loads the record's language into the dialog's store and the main
// window's store; any other close leaves the language for the next start.
// Built on the settings skin store, run modally by the main window. Interface thread only.
#pragma once

#include <string_view>

#include "skinner/controls/tab.h"
#include "skinner/form.h"
#include "skinner/pocketpc/menu_main.h"
#include "ui/dialogs/settings_associate.h"
#include "ui/dialogs/settings_buttons.h"
#include "ui/dialogs/settings_language.h"
#include "ui/dialogs/settings_playback.h"
#include "ui/dialogs/settings_recording.h"
#include "ui/dialogs/settings_schedule.h"
#include "ui/dialogs/settings_skin_page.h"

struct AppSettings;

class SettingsForm : public skinner::Form {
  public:
    // The skin form "Settings" of `properties`, owned by `parent` (the main window,
    // whose store the skin page and "btnOk" act on; may be null).
    SettingsForm(skinner::Form* parent, skinner::Properties* properties, AppSettings* settings);
    ~SettingsForm() override;

    // Applies every page to the record; always true.
    bool on_close_query() override;
    // "btnOk": close, then load the record's language into both stores.
    void on_click(skinner::Control* sender, const skinner::ClickEvent& event) override;

    skinner::ControlTabSkinner& get_tabs() { return tabSettings; }
    SettingsRecording& get_recording_page() { return tabRecording; }
    SettingsPlayback& get_playback_page() { return tabPlayback; }
    SettingsButtons& get_buttons_page() { return tabButtons; }
    SettingsSkin& get_skin_page() { return tabSkin; }
    SettingsSchedule& get_schedule_page() { return tabSchedule; }
    SettingsAssociate& get_associate_page() { return tabAssociate; }
    SettingsLanguage& get_language_page() { return tabLanguage; }

  protected:
    // After each page's apply (tests watch the order).
    virtual void page_applied(const skinner::ControlTabElement&) {}

  private:
    AppSettings* settings;
    // Built in tab order, destroyed in the reverse order: the menu, the pages, the tabs.
    skinner::ControlTabSkinner tabSettings;
    SettingsRecording tabRecording;
    SettingsPlayback tabPlayback;
    SettingsButtons tabButtons;
    SettingsSkin tabSkin;
    SettingsSchedule tabSchedule;
    SettingsAssociate tabAssociate;
    SettingsLanguage tabLanguage;
    skinner::ControlMenuMain menuMain;
};

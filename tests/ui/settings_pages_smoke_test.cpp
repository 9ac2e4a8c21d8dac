// The settings dialog's host form with each of the recording, playback, buttons,
// language, association and schedule pages alone in its tab control, on the program's
// record defaults (the schedule with one task, so that its row and pickers show a
// date), and the keys those pages translate.
#include <gtest/gtest.h>

#include "app/settings.h"
#include "app_smoke.h"
#include "skinner/controls/tab.h"
#include "ui/dialogs/settings_associate.h"
#include "ui/dialogs/settings_buttons.h"
#include "ui/dialogs/settings_language.h"
#include "ui/dialogs/settings_playback.h"
#include "ui/dialogs/settings_recording.h"
#include "ui/dialogs/settings_schedule.h"

namespace {

AppSettings with_a_task() {
    AppSettings record;
    os::DateTime begin, end;
    begin.set_date(2026, 12, 31);
    begin.set_time(23, 30, 0);
    end.set_date(2027, 1, 1);
    end.set_time(0, 30, 0);
    record.schedule.insert({begin, end});
    return record;
}

template <class P>
smoke::Open open_page(const char16_t* page_name) {
    return [page_name](smoke::AppSmokeTest& bench, const smoke::Check& check) {
        const AppSettings record = with_a_task();
        fw::TestForm form(&bench.parent(), &bench.store(smoke::Skin::Settings), u"Settings", &bench.get_journal());
        skinner::ControlTabSkinner tab(&form, u"tabSettings");
        P page(&tab, page_name, skinner::MODE_SKIN_KIND, record);
        bench.show(form);
        EXPECT_EQ(tab.get_shown_page(), 0);
        check(form);
    };
}

const smoke::RegisterRows kSettingsPages({
    {smoke::Skin::Settings, u"Settings", open_page<SettingsRecording>(u"tabRecording")},
    {smoke::Skin::Settings, u"Settings", open_page<SettingsPlayback>(u"tabPlayback")},
    {smoke::Skin::Settings, u"Settings", open_page<SettingsButtons>(u"tabButtons")},
    {smoke::Skin::Settings, u"Settings", open_page<SettingsLanguage>(u"tabLanguage")},
    {smoke::Skin::Settings, u"Settings", open_page<SettingsAssociate>(u"tabAssociate")},
    {smoke::Skin::Settings, u"Settings", open_page<SettingsSchedule>(u"tabSchedule")},
});

const smoke::RegisterKeys kSettingsPageKeys({
    u"PlaybackModeSingleFile",
    u"PlaybackModeSingleFileRepeat",
    u"PlaybackModeAllFilesByOrder",
    u"PlaybackModeAllFilesRepeating",
    u"SettingsButtonsNone",
    u"SettingsButtonsPlay",
    u"SettingsButtonsRecord",
    u"SettingsButtonsStop",
    u"SettingsButtonsPrevious",
    u"SettingsButtonsNext",
    u"SettingsButtonsNewBookmark",
    u"SettingsButtonsPlayStop",
    u"SettingsButtonsRecordStop",
    u"SettingsButtonsForward",
    u"SettingsButtonsRewind",
    u"SettingsButtonsJoyLeft",
    u"SettingsButtonsJoyRight",
});

}  // namespace

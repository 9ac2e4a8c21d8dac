#include "ui/settings_merge.h"

#include <gtest/gtest.h>

#include "app/settings.h"
#include "base/date_time.h"

namespace {

Schedule::Task task_at(int hour) {
    platform::SystemTime begin{};
    begin.year = 2026;
    begin.month = 12;
    begin.day = 14;
    begin.hour = static_cast<uint16_t>(hour);
    platform::SystemTime end = begin;
    end.minute = 30;
    return Schedule::Task(os::DateTime(begin), os::DateTime(end));
}

// The dialog opened on `before`; while it ran, commands changed the live record;
// then the user's edits closed it as `after`.
TEST(SettingsMerge, KeepsWhatCommandsChangedMeanwhileAndTakesTheDialogsEdits) {
    AppSettings before;
    before.buttons = {u"Play", u""};
    (void)before.schedule.insert(task_at(9));
    (void)before.schedule.insert(task_at(11));

    AppSettings live = before;
    live.explorer_folder = u"/music/shown-by-a-link-command";  // not on any page
    live.speed = 1.5;
    live.play_mode = PlayMode::PlaylistRepeat;  // a hardware button's "Mode"
    live.schedule.erase(0);                     // a scheduled start took its task
    live.prefix = u"live";                      // edited in the dialog as well

    AppSettings after = before;
    after.codec = u"PCM";
    after.bits = 8;
    after.samples = 11025;
    after.buttons = {u"Play", u"Record"};
    after.joy_left_action = u"";
    after.language = u"Deutsch";
    after.associate_mp3_cmd = u"\"/old/player\" \"%1\"";
    after.prefix = u"dialog";

    AppSettings merged = live;
    merge_dialog_settings(before, after, merged);

    EXPECT_EQ(merged.explorer_folder, live.explorer_folder);
    EXPECT_EQ(merged.speed, 1.5);
    EXPECT_EQ(merged.play_mode, PlayMode::PlaylistRepeat);
    EXPECT_EQ(merged.schedule, live.schedule);
    EXPECT_EQ(merged.codec, u"PCM");
    EXPECT_EQ(merged.bits, 8);
    EXPECT_EQ(merged.samples, 11025);
    EXPECT_EQ(merged.buttons, after.buttons);
    EXPECT_EQ(merged.joy_left_action, u"");
    EXPECT_EQ(merged.language, u"Deutsch");
    EXPECT_EQ(merged.associate_mp3_cmd, after.associate_mp3_cmd);
    EXPECT_EQ(merged.prefix, u"dialog");  // both changed it: the user's edit wins

    // Nothing changed in the dialog: the live record as it is.
    AppSettings untouched = live;
    merge_dialog_settings(before, before, untouched);
    EXPECT_EQ(untouched, live);
}

}  // namespace

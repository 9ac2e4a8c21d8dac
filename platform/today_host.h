// The home screen (`tolvane-today`): a top-level window of the screen's size that
// shows the home screen's background, the taskbar above it and the item strip below
// the taskbar, and drives the one item library as the handheld's home screen does
// (platform/today.h). Its loop also honours the start-at-time requests
// (platform/run_at_time.h), so timed starts happen while it runs.
//
// The item is loaded while "Enabled" under
// "HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Today\Items\TodayPlugin" is not 0 (a missing
// value counts as 1) and read again at every WM_SETTINGCHANGE; a program that changed
// the items broadcasts one (broadcast_message). The host also stands in for the
// handheld's installer: it writes "InstlDir" and installs the default home-screen
// skin into the windows folder when they are missing.
#pragma once

#include <string_view>

namespace platform {

// The item's registry key and value (under HKEY_LOCAL_MACHINE).
inline constexpr std::u16string_view kTodayItemKey = u"SOFTWARE\\Microsoft\\Today\\Items\\TodayPlugin";
inline constexpr std::u16string_view kTodayItemEnabled = u"Enabled";
// The installer's key and value: the program's folder.
inline constexpr std::u16string_view kInstallKey = u"Software\\Apps\\Brask Tolvane";
inline constexpr std::u16string_view kInstallDirValue = u"InstlDir";
// The default home-screen skin, beside the host and installed into the windows folder.
inline constexpr std::string_view kTodaySkinFile = "Today Classic.skin";
// The item library beside the host, unless --plugin names another.
inline constexpr std::string_view kTodayPluginFile = "libTolvaneTodayPlugin.so";

// The whole program: `tolvane-today [--plugin PATH]`. Opens the screen, installs what
// is missing, runs the home screen until it is closed and returns the exit code (2
// for a bad command line, 1 when the screen cannot be opened). Interface thread.
int run_today_host(int argc, char** argv);

}  // namespace platform

// The home-screen item: the entry the home screen calls to build the item window,
// the one item object that holds the item's skin and application object, and the
// deferred deletion of item forms (a form is never deleted inside its own window's
// procedure; its window's destruction only queues it). The globals are used by the
// home screen's interface thread only, without a lock.
#pragma once

#include <string_view>

#include "platform/today.h"
#include "skinner/application.h"
#include "skinner/point.h"
#include "skinner/properties.h"

class TodayLink;

namespace skinner {
class Form;
}

// The item's key under HKEY_LOCAL_MACHINE and its value; the skin's key and value.
inline constexpr std::u16string_view kTodayItemKeyPath = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Today\\Items\\TodayPlugin";
inline constexpr std::u16string_view kTodayItemEnabledValue = u"Enabled";
inline constexpr std::u16string_view kTodaySkinKeyPath = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\APPS\\Brask Tolvane";
inline constexpr std::u16string_view kTodaySkinValue = u"TodaySkin";
inline constexpr std::u16string_view kTodayDefaultSkin = u"%windows%\\Today Classic.skin";
inline constexpr std::u16string_view kTodayWindowClass = u"TolvaneTodayPlugin";
inline constexpr std::u16string_view kTodayWindowTitle = u"Tolvane";
inline constexpr std::u16string_view kTodayApplicationName = u"TodayPlugin";

class TodayItem {
  public:
    // Loads the skin named by "TodaySkin" when that file exists, else the default
    // skin, and registers the item window class when a skin is loaded.
    explicit TodayItem(platform::TodayInstance instance);
    // Unregisters the window class and deletes the queued forms.
    ~TodayItem();
    TodayItem(const TodayItem&) = delete;
    TodayItem& operator=(const TodayItem&) = delete;

    // A new item window, child of `parent`, with its form built and laid out from the
    // skin; null when the window cannot be made.
    platform::Hwnd create_window(platform::Hwnd parent);

    bool is_loaded() const { return properties.has_skin(); }
    skinner::Properties& get_properties() { return properties; }

  private:
    skinner::Properties properties;
    os::Application application;
};

// The entry (InitializeCustomItem): the item window, or null.
platform::Hwnd initialize_custom_item(platform::TodayListItem* item, platform::Hwnd parent);
// The library entry (DllMain): attach installs the fatal error's box for the calling
// (interface) thread, detach deletes the item object. True.
bool today_dll_main(platform::TodayInstance instance, uint32_t reason);

// The held item object (null before the first entry call and after detach).
TodayItem* today_item();
// Replaces the held item object, deleting the old one.
void reset_today_item(TodayItem* item);
void queue_form_deletion(skinner::Form* form);
void flush_pending_form_deletions();
// The link the forms of new item windows use; tests put a stand-in here. Null
// restores the real link.
void set_today_link(TodayLink* link);
skinner::Point get_screen_size();

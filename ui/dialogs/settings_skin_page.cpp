/*
 * Builds the skin settings page's categories from the settings record and the registry, and on
 * apply writes the choices back. The constructor adds portrait first, landscape next only when the
 * system version allows it, and the home-screen item last, so apply finds each entry by the
 * category count. apply puts changed main skin paths into the record and loads them into the
 * parent form's store when there is one. A changed home-screen skin is written to the registry
 * while the item is switched off and then on, with a broadcast after each switch.
 */
#include "ui/dialogs/settings_skin_page.h"

#include <string>

#include "app/settings.h"
#include "app/skin_finder.h"
#include "base/path.h"
#include "base/registry.h"
#include "base/thread.h"
#include "platform/messages.h"
#include "platform/system_version.h"
#include "platform/today.h"
#include "platform/today_host.h"
#include "platform/window.h"
#include "skinner/form.h"
#include "skinner/properties.h"

namespace {

constexpr std::u16string_view kSearchRoot = u"%app_path%";
constexpr std::u16string_view kSkinsKey = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Brask\\Tolvane\\skins";
constexpr std::u16string_view kAppKeyPrefix = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\APPS\\Brask Tolvane ";
constexpr std::u16string_view kMainKind = u"Tolvane_500";
constexpr std::u16string_view kTodayKind = u"TolvaneToday_500";
// Where the home-screen item's skin is kept (the item reads it there), and the
// skin shown while none is.
constexpr std::u16string_view kTodaySkinKey = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\APPS\\Brask Tolvane";
constexpr std::u16string_view kTodaySkinValue = u"TodaySkin";
constexpr std::u16string_view kDefaultTodaySkin = u"%windows%/Today Classic.skin";

// The item key the plug-in's entry guards and the home screen reads.
std::u16string today_item_key() {
    return u"HKEY_LOCAL_MACHINE\\" + std::u16string(platform::kTodayItemKey);
}

bool offers_landscape() {
    const platform::SystemVersion v = platform::get_system_version();
    // Landscape needs a version above 4.20: 4.21 and 5.0 give true, while 4.20 and 3.99 give
    // false.
    return v.major > 4 || (v.major == 4 && v.minor > 20);
}

// Tells every top-level window, the home screen's among them, that the items changed.
void broadcast_items_changed() {
    platform::broadcast_message(platform::WM_SETTINGCHANGE, platform::kTodayItemsChanged, 0);
}

}  // namespace

SettingsSkin::SettingsSkin(skinner::ControlTabBase* tab_, std::u16string_view name_, int32_t mode_,
                           const AppSettings& settings)
    : TabElementSettingsSkin(tab_, name_, mode_, kSearchRoot, kSkinsKey, kAppKeyPrefix) {
    const skinner::Properties* texts = get_properties();
    std::u16string today;
    // Without a stored value the default skin is used, in its unexpanded form.
    if (!os::read_registry_string(kTodaySkinKey, kTodaySkinValue, today)) today = kDefaultTodaySkin;
    categories.emplace_back(texts->translate(u"OrientationPortrait"), settings.skin_path, kMainKind, 240, 320);
    if (offers_landscape())
        categories.emplace_back(texts->translate(u"OrientationLandscape"), settings.skin_path_landscape, kMainKind,
                                320, 240);
    // Always the last category, whether or not landscape was added; apply depends on this
    // position.
    categories.emplace_back(texts->translate(u"OrientationToday"), today, kTodayKind, 0, 0);
}

SettingsSkin::~SettingsSkin() = default;

void SettingsSkin::apply(AppSettings& settings) {
    if (categories.empty()) return;
    const std::u16string portrait = categories[0].path;
    std::u16string landscape;
    std::u16string today;
    // Two categories mean landscape was not offered, so index 1 is the home screen. With only one,
    // landscape and today both stay empty.
    if (categories.size() == 2) {
        today = categories[1].path;
    } else if (categories.size() >= 3) {
        landscape = categories[1].path;
        today = categories[2].path;
    }

    if (portrait != settings.skin_path || landscape != settings.skin_path_landscape) {
        // Without a parent form or its properties no skin is loaded, but the record is still
        // updated.
        skinner::Form* main_form = get_form() ? get_form()->get_parent_form() : nullptr;
        if (main_form && main_form->get_properties())
            (void)select_skin(*main_form->get_properties(), kSearchRoot, kMainKind, kSkinsKey, portrait, landscape);
        settings.skin_path = portrait;
        settings.skin_path_landscape = landscape;
    }

    std::u16string stored;
    (void)os::read_registry_string(kTodaySkinKey, kTodaySkinValue, stored);
    // A failed read leaves stored empty, so any chosen skin then counts as a change.
    if (today == stored) return;
    // The home screen drops the item while it is off and builds it anew, reading
    // the new skin, once it is on again.
    const std::u16string item_key = today_item_key();
    (void)os::write_registry_dword(item_key, platform::kTodayItemEnabled, 0);
    broadcast_items_changed();
    liba::sleep(500);
    (void)os::write_registry_string(kTodaySkinKey, kTodaySkinValue, os::expand_path(today));
    (void)os::write_registry_dword(item_key, platform::kTodayItemEnabled, 1);
    broadcast_items_changed();
}

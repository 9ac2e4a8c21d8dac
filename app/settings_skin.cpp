#include "app/settings_skin.h"

#include <new>

#include "app/settings.h"
#include "base/path.h"
#include "skinner/form.h"
#include "skinner/properties.h"

namespace {

// A plain pointer, not a static owner: the store's pictures and fonts go back to
// caches that static destruction may already have torn down.
skinner::Properties* the_settings_skin = nullptr;

}  // namespace

skinner::Properties* settings_skin() {
    if (the_settings_skin) return the_settings_skin;
    the_settings_skin =
        new (std::nothrow) skinner::Properties(os::combine_path(u"%app_path%", u"Settings.skin"), skinner::get_screen_size());
    return the_settings_skin;
}

void release_settings_skin() {
    delete the_settings_skin;
    the_settings_skin = nullptr;
}

bool is_plain_language_name(std::u16string_view language) {
    return language != u".." && language.find_first_of(u"/\\") == std::u16string_view::npos;
}

bool load_language(const AppSettings& settings, skinner::Properties& store) {
    // A name from the settings file must not lead the path out of the program's folder.
    if (!is_plain_language_name(settings.language)) return false;
    return store.load_language(os::combine_path(u"%app_path%", settings.language + u".ln1"));
}

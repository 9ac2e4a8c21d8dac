// The settings skin store and language loading. The program draws from two skin
// stores: the main one (the skin chosen for the screen, used by the main window
// and its panels) and the settings skin store ("Settings.skin" from the program's
// folder, used by every secondary form). Both take their texts from the language
// file named by the settings. Interface thread only.
#pragma once

#include <string_view>

struct AppSettings;

namespace skinner {
class Properties;
}

// The settings skin store: the first call builds it from "%app_path%/Settings.skin"
// for the current screen size (a skin that cannot be read is logged and leaves the
// store without a skin); every later call returns the same store until
// release_settings_skin. Null only when the store could not be allocated.
skinner::Properties* settings_skin();

// Deletes the settings skin store; the next settings_skin() builds a new one. The
// tear-down calls it while the picture and font caches are still alive, before
// the Document goes: static destruction would run after them. Nothing without a store.
void release_settings_skin();

// Whether a language name is a plain file name: no "/" or "\" and not "..".
bool is_plain_language_name(std::u16string_view language);

// Loads "%app_path%/" + settings.language + ".ln1" into the store, which applies the
// file's overrides and reloads its forms. False, and nothing changed, when the name
// is not a plain file name or the file cannot be read; callers may ignore that (the
// store keeps its texts and nothing is shown).
bool load_language(const AppSettings& settings, skinner::Properties& store);

#include "ui/dialogs/settings_language.h"

#include "app/settings.h"
#include "base/path.h"
#include "base/text.h"

namespace {

// The same language name: equal after the path normalisation, case ignored (the
// handheld's file names, which these names come from, ignore case).
bool is_same_language(std::u16string_view a, std::u16string_view b) {
    return liba::to_lower(os::normalize_path(a)) == liba::to_lower(os::normalize_path(b));
}

}  // namespace

bool LangFinder::on_file(const std::u16string& path) {
    std::u16string title = os::get_file_title(path);
    // A bare ".ln1" names no language that could be loaded by its name.
    if (!title.empty() && title.find(u'_') == std::u16string::npos) items->push_back(std::move(title));
    return true;
}

SettingsLanguage::SettingsLanguage(skinner::ControlTabBase* tab, std::u16string_view name, int32_t mode,
                                   const AppSettings& settings)
    : ControlTabElement(tab, name, mode), cbLanguage(&panel_container, u"cbLanguage") {
    LangFinder finder(&cbLanguage.items);
    finder.find(u"%app_path%", u"*.ln1", u"*", false);
    cbLanguage.set_selection(0);
    // The items are titles already: a title with a dot ("en.GB") is compared
    // whole, not cut at its last dot again.
    for (size_t i = 0; i < cbLanguage.items.size(); ++i) {
        if (is_same_language(cbLanguage.items[i], settings.language)) {
            cbLanguage.set_selection(int32_t(i));
            break;
        }
    }
}

void SettingsLanguage::apply(AppSettings& settings) {
    settings.language = cbLanguage.get_frame().get_text();
}

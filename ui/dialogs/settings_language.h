// The settings dialog's language page ("tabLanguage"): the languages whose files
// ("*.ln1", any letter case) lie in the program's folder, one of them chosen. The
// page reads the record's `language` when it is built and writes the chosen name
// back in apply; loading the language is the dialog's and the start-up's work.
// Interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/finder.h"
#include "skinner/controls/combo_box.h"
#include "skinner/controls/tab.h"

struct AppSettings;

// Lists the languages of a folder walk: each file's title (name without folder
// and extension), except empty titles and titles holding "_" (kept-aside copies
// such as "English_old"), appended in the order the walk reports them.
class LangFinder : public os::Finder {
  public:
    explicit LangFinder(std::vector<std::u16string>* items) : items(items) {}

    // Appends the title; always true (the walk goes on).
    bool on_file(const std::u16string& path) override;

  private:
    std::vector<std::u16string>* items;
};

class SettingsLanguage : public skinner::ControlTabElement {
  public:
    // Lists the program folder's languages (not its sub-folders) and selects the
    // record's `language`, compared without regard to case; the first listed one
    // when no file has that name.
    SettingsLanguage(skinner::ControlTabBase* tab, std::u16string_view name, int32_t mode,
                     const AppSettings& settings);

    // `language` := the name shown; empty when no language file was found.
    void apply(AppSettings& settings);

    skinner::ControlComboBoxStringReadonly cbLanguage;
};

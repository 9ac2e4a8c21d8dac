// The main skin's combo drop-down, as the file explorer's folder combo opens it over
// the main window: the one form of the program that no other row opens.
#include <gtest/gtest.h>

#include "app/document.h"
#include "app_smoke.h"
#include "ui/main_form.h"

namespace {

void open_folder_dropdown(smoke::AppSmokeTest& bench, const smoke::Check& check) {
    Document document;
    MainForm form(&bench.store(smoke::Skin::Main), u"Main");
    form.reload_skin();
    form.show(true);
    bench.pump();
    skinner::ControlComboBoxFolderTree& combo = form.get_explorer().get_folder_combo();
    // The combo's button sits in the combo, in the explorer panel: its place on the form.
    skinner::Control& button = combo.get_button();
    skinner::Point at = button.get_position() + button.get_size() / 2;
    for (skinner::Container* up = button.get_parent(); up && up != &form;) {
        auto* control = dynamic_cast<skinner::Control*>(up);
        if (!control) break;
        at = at + control->get_position();
        up = control->get_parent();
    }
    bench.tap(form, at);
    ASSERT_TRUE(combo.is_dropped_down());
    check(*combo.get_dropdown());
    combo.close_dropdown();
    bench.pump();
}

const smoke::RegisterRows kProgram({{smoke::Skin::Main, u"ComboDropdown", open_folder_dropdown}});

}  // namespace

// The settings dialog's host form with only its tab control and the skin page, the
// three categories of the dialog, and the skin list opened once by a tap.
#include <gtest/gtest.h>

#include "app/tab_element_settings_skin.h"
#include "app_smoke.h"
#include "skinner/controls/tab.h"

namespace {

void open_settings_skin_page(smoke::AppSmokeTest& bench, const smoke::Check& check) {
    fw::TestForm form(&bench.parent(), &bench.store(smoke::Skin::Settings), u"Settings", &bench.get_journal());
    skinner::ControlTabSkinner tab(&form, u"tabSettings");
    TabElementSettingsSkin page(&tab, u"tabSkin", skinner::MODE_SKIN_KIND, u"%app_path%",
                                u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Brask\\Tolvane\\skins",
                                u"HKEY_LOCAL_MACHINE\\SOFTWARE\\APPS\\Brask Tolvane ");
    page.categories = {{u"Portrait", u"%app_path%/Tolvane.skin", u"Tolvane_500", 240, 320},
                       {u"Landscape", u"%app_path%/TolvaneLandscape.skin", u"Tolvane_500", 320, 240},
                       {u"Today", u"", u"TolvaneToday_500", 0, 0}};
    bench.show(form);
    EXPECT_EQ(page.cmbNames.items.size(), 1u);
    skinner::Control& button = page.cmbNames.get_button();
    bench.tap(form, button.get_position() + skinner::Point{button.get_size().x / 2, button.get_size().y / 2});
    EXPECT_TRUE(page.cmbNames.is_dropped_down());
    check(form);
    page.cmbNames.close_dropdown();
    bench.pump();
}

const smoke::RegisterRows kSettingsSkinPage({{smoke::Skin::Settings, u"Settings", open_settings_skin_page}});

}  // namespace

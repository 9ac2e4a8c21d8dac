// The settings dialog in the application's smoke test, opened on each of its pages,
// and the About form; with the keys their code translates.
#include <gtest/gtest.h>

#include <string>

#include "app/settings.h"
#include "app_smoke.h"
#include "ui/dialogs/about_form.h"
#include "ui/dialogs/settings_form.h"

namespace {

// Opens the dialog on a default record, shows its page `index` and checks it.
void open_settings_page(smoke::AppSmokeTest& bench, const smoke::Check& check, size_t index) {
    AppSettings record;
    // No owner: the bench's owner is a form of the framework's test skin, and a close
    // selects the record's main skin into its owner's store.
    SettingsForm form(nullptr, &bench.store(smoke::Skin::Settings), &record);
    bench.run_modal(form, {[&] {
                        const auto& pages = form.get_tabs().get_pages();
                        ASSERT_LT(index, pages.size());
                        pages[index]->set_visible(true);
                        bench.pump();
                        EXPECT_EQ(form.get_tabs().get_shown_page(), int32_t(index));
                        check(form);
                    }});
    EXPECT_FALSE(form.is_visible());
}

void open_about(smoke::AppSmokeTest& bench, const smoke::Check& check) {
    AboutForm form(&bench.parent(), &bench.store(smoke::Skin::Settings), u"AboutForm");
    EXPECT_EQ(fw::narrow(form.get_product_frame().get_text()), "Tolvane 1.6");
    bench.run_modal(form, {[&] { check(form); }}, [&] { form.exec(); });
    EXPECT_FALSE(form.is_visible());
}

// One row per page, in header order.
template <size_t Page>
void open_page(smoke::AppSmokeTest& bench, const smoke::Check& check) {
    open_settings_page(bench, check, Page);
}
const smoke::RegisterRows kSettingsRows({
    {smoke::Skin::Settings, u"Settings", open_page<0>},
    {smoke::Skin::Settings, u"Settings", open_page<1>},
    {smoke::Skin::Settings, u"Settings", open_page<2>},
    {smoke::Skin::Settings, u"Settings", open_page<3>},
    {smoke::Skin::Settings, u"Settings", open_page<4>},
    {smoke::Skin::Settings, u"Settings", open_page<5>},
    {smoke::Skin::Settings, u"Settings", open_page<6>},
    {smoke::Skin::Settings, u"AboutForm", open_about},
});
const smoke::RegisterKeys kSettingsKeys({u"OrientationPortrait", u"OrientationLandscape", u"OrientationToday",
                                         u"SettingsScheduleStartLaterThanStop",
                                         u"SettingsScheduleStartLaterThanStopCaption",
                                         u"SettingsScheduleOverlaped", u"SettingsScheduleOverlapedCaption",
                                         u"RegisterProductName"});

}  // namespace

// The main window's panels and its clock join the application's smoke test: each is
// shown in a host form of the main skin made from its own template form, over a
// Document with its default settings, the equalizer with its three bands on.
#include <gtest/gtest.h>

#include <functional>

#include "app/document.h"
#include "app_smoke.h"
#include "skinner/default_skin_fixture.h"
#include "ui/control_clock.h"
#include "ui/panel_equalizer.h"
#include "ui/panel_levels.h"
#include "ui/panel_more_controls.h"

namespace {

using skinner::Point;

// Shows the control of kind `Panel` over a host form of the same skin form, as large
// as that form is drawn (in scale-1 pixels) for the screen's orientation.
template <class Panel>
void open_in_host(smoke::AppSmokeTest& bench, const smoke::Check& check, const char16_t* name, Point portrait,
                  Point landscape, const std::function<void(Document&)>& prepare) {
    Document doc;
    prepare(doc);
    const Point screen = bench.get_screen();
    fw::TestForm form(&bench.parent(), &bench.store(smoke::Skin::Main), name, &bench.get_journal());
    fw::Placed<Panel> panel(Point{}, screen.x > screen.y ? landscape : portrait, &form, name,
                            skinner::MODE_KIND_ONLY);
    bench.show(form);
    doc.notify_views(ViewUpdate(true, true, true));
    bench.pump();
    check(form);
}

template <class Panel>
void open_panel(smoke::AppSmokeTest& bench, const smoke::Check& check, const char16_t* name,
                const std::function<void(Document&)>& prepare) {
    open_in_host<Panel>(bench, check, name, Point{240, 144}, Point{320, 120}, prepare);
}

void open_levels(smoke::AppSmokeTest& bench, const smoke::Check& check) {
    open_panel<PanelLevels>(bench, check, u"PanelLevels", [](Document& doc) {
        doc.set_vas_enabled(true);
        doc.set_vas_threshold(0.3);
        doc.set_input_enabled(true);
        doc.set_input(0.5);
        doc.set_volume(0.8);
    });
}

void open_more_controls(smoke::AppSmokeTest& bench, const smoke::Check& check) {
    open_panel<PanelMoreControls>(bench, check, u"PanelMoreControls", [](Document& doc) {
        doc.set_speed(1.5, false);
        doc.get_settings().booster = 2;
    });
}

void open_equalizer(smoke::AppSmokeTest& bench, const smoke::Check& check) {
    open_panel<PanelEqualizer>(bench, check, u"PanelEqualizer", [](Document& doc) {
        doc.get_settings().equalizer = {EqualizerBand(120, 8, 1.5, true), EqualizerBand(1000, -6, 1, true),
                                        EqualizerBand(6000, 4, 0.5, true)};
    });
}

void open_clock(smoke::AppSmokeTest& bench, const smoke::Check& check) {
    open_in_host<ControlClock>(bench, check, u"Clock", Point{96, 36}, Point{96, 36}, [](Document&) {});
}

const smoke::RegisterRows kPanels({{smoke::Skin::Main, u"PanelLevels", open_levels},
                                   {smoke::Skin::Main, u"PanelMoreControls", open_more_controls},
                                   {smoke::Skin::Main, u"PanelEqualizer", open_equalizer},
                                   {smoke::Skin::Main, u"Clock", open_clock}});

const smoke::RegisterKeys kKeys({u"TurnOffTimeNever", u"TurnOffTime2sec", u"TurnOffTime5sec", u"TurnOffTime10sec",
                                 u"TurnOffTime30sec", u"TurnOffTime1min", u"DynamicProcessorOff",
                                 u"DynamicProcessorLow", u"DynamicProcessorMedium", u"DynamicProcessorHigh"});

}  // namespace

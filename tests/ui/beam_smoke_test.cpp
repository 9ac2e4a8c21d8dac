// The beam form in the application's smoke test: shown with three devices found,
// and the keys its code translates.
#include <memory>

#include "app_smoke.h"
#include "fake_transport.h"
#include "ui/beam_form.h"

namespace {

// Opens the beam form owned by the bench's parent on the settings store, with three scripted
// devices, and checks it once while it lists them.
void open_beam(smoke::AppSmokeTest& bench, const smoke::Check& check) {
    auto transport = std::make_unique<test::FakeTransport>();
    transport->devices = {u"Kitchen phone", u"Laptop", u"Tablet"};
    ui::BeamForm form(&bench.parent(), &bench.store(smoke::Skin::Settings), u"/music/Recording 12.wav",
                      std::move(transport));
    bench.run_modal(form,
                    {[&] {
                        // The worker finishes the search first; advancing the clock by 100 ms lets
                        // the form's timer tick, which moves it to DEVICES_SHOWN.
                        ASSERT_TRUE(test::wait_until([&] { return form.get_state() == ui::BeamForm::SEARCH_DONE; }));
                        platform::advance_clock(100);
                        bench.pump();
                        EXPECT_EQ(form.get_state(), ui::BeamForm::DEVICES_SHOWN);
                        check(form);
                    }},
                    [&] { form.exec(); });
    EXPECT_FALSE(form.is_visible());
}

// Built at static initialisation, so EveryFormOpensWithTheDefaultSkins runs this row at each
// screen size.
const smoke::RegisterRows kBeamRows({{smoke::Skin::Settings, u"Beam", open_beam}});
// Each key must translate in all three stores.
const smoke::RegisterKeys kBeamKeys({u"BEAM_SEARCHING", u"BEAM_NO_DEVICES", u"on_failed_to_beam",
                                     u"on_failed_to_beam_caption"});

}  // namespace

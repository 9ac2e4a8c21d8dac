// The beam form on the default settings skin with a scripted transport: what the
// device list and the buttons show in each state, the transfer and how it ends,
// and closing while the worker is blocked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/settings.h"
#include "app/settings_skin.h"
#include "base/utf.h"
#include "fake_transport.h"
#include "form_answers.h"
#include "obex_peer.h"
#include "skinner/controls/button.h"
#include "skinner/controls/list.h"
#include "skinner/controls/progress.h"
#include "skinner/default_skin_fixture.h"
#include "skinner/form_registry.h"
#include "support/test_support.h"
#include "ui/beam_form.h"
#include "ui/obex_client.h"

namespace {

using skinner::Point;
using test::FakeTransport;
using ui::BeamForm;
using List = skinner::ControlListStringSelectionStrategySingleRow;

class BeamFormTest : public fw::FrameworkTest {
  protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // The program folder with the settings skin, whose store the error form uses too.
        const std::filesystem::path app_dir(std::getenv("TOLVANE_APP_DIR"));
        for (const char* file : {"Settings.skin", "English.ln1"})
            program_files.link(std::filesystem::path(TOLVANE_BIN_DIR) / file, app_dir / file);
        settings = settings_skin();
        ASSERT_NE(settings, nullptr);
        ASSERT_TRUE(settings->has_skin());
        ASSERT_TRUE(load_language(AppSettings(), *settings));
    }
    void TearDown() override {
        release_settings_skin();
        program_files.clear();
        FrameworkTest::TearDown();
    }

    // A form for "/music/a.wav" over the transport, which the test keeps a hand on.
    std::unique_ptr<BeamForm> make_form() {
        auto owned = std::make_unique<FakeTransport>();
        transport = owned.get();
        return std::make_unique<BeamForm>(nullptr, settings, u"/music/a.wav", std::move(owned));
    }

    template <class T>
    static T& control(BeamForm& form, std::u16string_view name) {
        for (skinner::Control* c : form.get_controls())
            if (c->get_name() == name)
                if (auto* t = dynamic_cast<T*>(c)) return *t;
        ADD_FAILURE() << "no control " << fw::narrow(name);
        std::abort();
    }
    static std::vector<std::u16string> rows(BeamForm& form) { return control<List>(form, u"lstDevices").items; }
    static bool enabled(BeamForm& form, std::u16string_view button) {
        return control<skinner::ControlButton>(form, button).is_enabled();
    }
    // Waits for the worker, then lets the form's 0.1 s timer tick once.
    static void tick_at(BeamForm& form, int state) {
        ASSERT_TRUE(test::wait_until([&] { return form.get_state() == state; })) << "state " << state;
        platform::advance_clock(100);
        pump();
    }
    static void click(BeamForm& form, std::u16string_view button) {
        control<skinner::ControlButton>(form, button).click_centre();
        pump();
    }

    skinner::Properties* settings = nullptr;
    FakeTransport* transport = nullptr;
    test::PlacedFiles program_files;
};

TEST_F(BeamFormTest, WithoutDevicesTheHintShowsAndRefreshSearchesAgain) {
    auto form = make_form();
    transport->progress = 0.25;
    transport->block_in = "discover";
    run_modal(*form, {[&] {
                          EXPECT_EQ(control<skinner::ControlFrame>(*form, u"frmFileName").get_text(), u"a.wav");
                          EXPECT_EQ(rows(*form), std::vector<std::u16string>{u"Searching for devices..."});
                          EXPECT_FALSE(enabled(*form, u"btnBeam"));
                          EXPECT_FALSE(enabled(*form, u"btnRefresh"));
                          // While searching, the bar follows the transport.
                          ASSERT_TRUE(test::wait_until([&] { return transport->searches == 1; }));
                          tick_at(*form, BeamForm::SEARCHING);
                          EXPECT_EQ(control<skinner::ControlProgress>(*form, u"pbProgress").get_value(), 0.25);
                          transport->release();
                          tick_at(*form, BeamForm::SEARCH_DONE);
                          EXPECT_EQ(rows(*form), std::vector<std::u16string>{u"No device in range"});
                          // Idle after the search: empty until a transfer runs.
                          EXPECT_EQ(control<skinner::ControlProgress>(*form, u"pbProgress").get_value(), 0.0);
                          EXPECT_TRUE(enabled(*form, u"btnRefresh"));
                          // The hint row never enables the beam button.
                          control<List>(*form, u"lstDevices").set_selected_row(0);
                          EXPECT_FALSE(enabled(*form, u"btnBeam"));
                          click(*form, u"btnBeam");
                          EXPECT_EQ(form->get_state(), BeamForm::SEARCH_DONE);

                          transport->devices = {u"phone"};
                          click(*form, u"btnRefresh");
                          EXPECT_EQ(rows(*form), std::vector<std::u16string>{u"Searching for devices..."});
                          EXPECT_FALSE(enabled(*form, u"btnRefresh"));
                          ASSERT_TRUE(test::wait_until([&] { return transport->searches == 2; }));
                          tick_at(*form, BeamForm::SEARCH_DONE);
                          EXPECT_EQ(rows(*form), std::vector<std::u16string>{u"phone"});
                          EXPECT_TRUE(enabled(*form, u"btnBeam"));
                      }},
              [&] { form->exec(); });
    EXPECT_EQ(transport->connected_index, -1);  // nothing was sent
}

// The devices show in search order with the first selected; the chosen one gets
// the file, and the form closes itself: silently after a success, after the
// failure message otherwise (a failed send, or a transport that reports one).
TEST_F(BeamFormTest, DevicesAreListedInOrderAndTheBeamEndsTheForm) {
    struct Case {
        bool send_result;
        bool ok;
        bool message;
    };
    for (Case c : {Case{true, true, false}, Case{false, true, true}, Case{true, false, true}}) {
        SCOPED_TRACE(testing::Message() << "send " << c.send_result << ", ok " << c.ok);
        platform::clear_modal_history();
        auto form = make_form();
        transport->devices = {u"phone", u"laptop", u"tablet"};
        transport->send_result = c.send_result;
        bool closed_by_itself = true;
        std::string shown;  // the error form's caption and message
        run_modal(*form,
                  {[&] {
                       ASSERT_TRUE(test::wait_until([&] { return form->get_state() == BeamForm::SEARCH_DONE; }));
                       EXPECT_FALSE(enabled(*form, u"btnBeam"));  // found, not yet shown
                       tick_at(*form, BeamForm::SEARCH_DONE);
                       EXPECT_EQ(form->get_state(), BeamForm::DEVICES_SHOWN);
                       EXPECT_EQ(rows(*form), transport->devices);
                       EXPECT_EQ(control<List>(*form, u"lstDevices").get_selected_row(), 0);
                       EXPECT_TRUE(enabled(*form, u"btnBeam"));
                       control<List>(*form, u"lstDevices").set_selected_row(2);
                       click(*form, u"btnBeam");
                       EXPECT_FALSE(enabled(*form, u"btnBeam"));
                       EXPECT_FALSE(enabled(*form, u"btnRefresh"));
                       ASSERT_TRUE(test::wait_until([&] { return form->get_state() == BeamForm::SENDING ||
                                                                 form->get_state() == BeamForm::FINISHED; }));
                       transport->ok = c.ok;
                       // The tick that sees the end is due before the next step: it
                       // shows the error form (the next step runs in its loop) or closes.
                       ASSERT_TRUE(test::wait_until([&] { return form->get_state() == BeamForm::FINISHED; }));
                       platform::advance_clock(100);
                   },
                   [&] {
                       shown = ui_test::answer_error_form();
                       if (shown.empty()) closed_by_itself = false;
                   },
                   [&] { closed_by_itself = false; }},
                  [&] { form->exec(); });
        EXPECT_TRUE(closed_by_itself);
        EXPECT_EQ(transport->connected_index, 2);
        EXPECT_FALSE(form->is_visible());
        EXPECT_EQ(shown, c.message ? "Beam: The file could not be sent" : "");
        EXPECT_TRUE(platform::modal_history().empty());
    }
}

// A peer that refuses the OBEX session: the user gets the failure message and the
// peer nothing of the file.
TEST_F(BeamFormTest, APeerThatRefusesTheSessionGetsNothingAndTheUserIsTold) {
    test::ObexPeer peer({.replies = {{test::Bytes{0xC3, 0x00, 0x03}}}});
    const std::string peers = peer.entry("phone");
    setenv("TOLVANE_IRDA_PEERS", peers.c_str(), 1);
    platform::clear_modal_history();
    // A file that exists, so that only the refusal can keep it from the peer.
    const std::filesystem::path file = test::make_temp_subdir("beam") / "a.wav";
    test::write_file(file, std::string(5000, 'a'));
    auto client = std::make_unique<ui::ObexClient>();
    ui::ObexClient* obex = client.get();
    BeamForm form(nullptr, settings, liba::from_utf8(file.string()), std::move(client));
    std::string shown;
    run_modal(form,
              {[&] {
                   tick_at(form, BeamForm::SEARCH_DONE);
                   EXPECT_EQ(rows(form), std::vector<std::u16string>{u"phone"});
                   click(form, u"btnBeam");
                   ASSERT_TRUE(test::wait_until([&] { return form.get_state() == BeamForm::FINISHED; }));
                   platform::advance_clock(100);
               },
               [&] { shown = ui_test::answer_error_form(); }},
              [&] { form.exec(); });
    EXPECT_FALSE(form.is_visible());
    EXPECT_EQ(shown, "Beam: The file could not be sent");
    EXPECT_FALSE(obex->is_ok());
    EXPECT_EQ(peer.requests().size(), 1u);  // the CONNECT only
}

// Closing while the worker is blocked in any step returns at once: the close
// cancels the transport, which wakes the worker, and joins it.
class BeamFormConcurrency : public BeamFormTest {};

TEST_F(BeamFormConcurrency, ClosingDuringABlockedStepReturns) {
    for (const char* step : {"discover", "connect", "send"}) {
        SCOPED_TRACE(step);
        auto form = make_form();
        transport->devices = {u"phone"};
        transport->block_in = step;
        run_modal(*form, {[&] {
                              if (std::string(step) == "discover") return;
                              tick_at(*form, BeamForm::SEARCH_DONE);
                              click(*form, u"btnBeam");
                              if (std::string(step) == "send") {
                                  ASSERT_TRUE(test::wait_until(
                                      [&] { return form->get_state() == BeamForm::SENDING; }));
                              }
                          }},
                  [&] { form->exec(); });
        EXPECT_FALSE(form->is_visible());
    }
}

}  // namespace

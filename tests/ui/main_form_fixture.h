// The bench of the main window: the application's smoke bench on a 240 x 320 screen
// with the default skins, a Document of the default settings (its settings file is
// removed first), and the form without its window timer, so that a test gives it
// its ticks. Audio goes where the test puts it (the fake device by default).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/document.h"
#include "base/file.h"
#include "base/utf.h"
#include "platform/audio.h"
#include "platform/audio/fake/fake_audio.h"
#include "platform/window.h"
#include "support/held_audio.h"
#include "support/test_support.h"
#include "ui/app_smoke.h"
#include "ui/main_form.h"

namespace ui_test {

namespace fs = std::filesystem;

inline std::u16string u16(const fs::path& p) {
    return liba::from_utf8(p.string());
}

inline fs::path documents() {
    return fs::path(std::getenv("TOLVANE_MY_DOCUMENTS_DIR"));
}

// A sine tone as a PCM WAV file made by sox.
inline fs::path sox_tone(const fs::path& file, int rate, int channels, double seconds) {
    const auto r =
        test::run({"sox", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels), "-b", "16",
                   file.string(), "synth", std::to_string(seconds), "sine", "440", "vol", "0.5"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return file;
}

// Notifications a view hears, and in which order the registered views stand.
class ProbeView : public Document::View {
  public:
    void on_document_changed(const ViewUpdate&) override { ++heard; }
    int heard = 0;
};

class MainFormTest : public smoke::AppSmokeTest {
  protected:
    void SetUp() override {
        AppSmokeTest::SetUp();
        if (HasFatalFailure()) return;
        // Every test starts from the default settings.
        fs::remove(fs::path(std::getenv("TOLVANE_APP_DIR")) / "Tolvane.xml");
        open(skinner::Point{240, 320});
        if (HasFatalFailure()) return;
        doc = std::make_unique<Document>();
    }
    void TearDown() override {
        form.reset();
        doc.reset();
        os::clear_short_writes();
        platform::use_default_audio();
        AppSmokeTest::TearDown();
    }

    // The form without its window timer: the tests give it its ticks, so that a form
    // a tick opens finds the answers due (ui_test::FormAnswers).
    // `Form` is MainForm or a test's class derived from it.
    template <typename Form = MainForm>
    Form& make_form() {
        auto made = std::make_unique<Form>(&store(smoke::Skin::Main), u"Main");
        Form& f = *made;
        form = std::move(made);
        show(f);
        f.stop_timer(f.get_timer_id());
        return f;
    }

    // One tick of the form's timer after 50 ms.
    void tick() {
        pump();
        platform::advance_clock(50);
        form->on_timer_broadcast(form->get_timer_id());
    }

    // Plays the files as a queue from `index` into a device that takes no format
    // (test::HeldAudio): what plays stays where it is until the Document moves it.
    bool play_held(const std::vector<fs::path>& files, int index) {
        held.emplace();
        std::vector<TrackInfo> tracks;
        for (const fs::path& f : files) {
            TrackInfo t;
            t.path = u16(f);
            tracks.push_back(t);
        }
        if (!doc->play_queue(u16(test::temp_dir()), tracks, index, false, 0)) return false;
        EXPECT_TRUE(held->wait_held(doc->get_player()));
        return true;
    }

    std::unique_ptr<Document> doc;
    std::unique_ptr<MainForm> form;
    std::optional<test::HeldAudio> held;
};

}  // namespace ui_test

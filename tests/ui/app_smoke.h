// The application's smoke test bench: the program folder laid out as the program
// finds it (the default skins and language files of the build), a headless screen
// of a chosen size, and the stores made as the program makes them: the main skin
// store from the main skin that fits the screen (skin_matches), the settings skin
// store (settings_skin()) and the home-screen skin store, each with "English" loaded
// by load_language. A parent form from the framework's test skin stands in for the
// main window that owns the secondary forms.
//
// Adding a form: append a Row to kRows in app_smoke_test.cpp, or keep the rows in a
// file of your own (tests/ui/<name>_smoke_test.cpp) with
//     const smoke::RegisterRows kMine({{smoke::Skin::Settings, u"MyForm", open_my_form}});
// and the keys your code translates with smoke::RegisterKeys. A row's `open` builds
// the form, shows or runs it, calls `check(form)` once while it shows (the check
// dumps the PNG and tests it) and closes it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "skinner/framework_fixture.h"
#include "support/test_support.h"

namespace smoke {

using skinner::Point;

// The store a form is drawn from.
enum class Skin { Main, Settings, Today };

class AppSmokeTest;
using Check = std::function<void(skinner::Form& form)>;
using Open = std::function<void(AppSmokeTest& bench, const Check& check)>;

struct Row {
    Skin skin;
    const char16_t* form;  // the form's skin name (the row's name in traces and PNGs)
    Open open;
};

// Rows and keys of other files, added at static initialisation.
std::vector<Row>& extra_rows();
std::vector<const char16_t*>& extra_keys();
struct RegisterRows {
    explicit RegisterRows(std::initializer_list<Row> rows) { extra_rows().insert(extra_rows().end(), rows); }
};
struct RegisterKeys {
    explicit RegisterKeys(std::initializer_list<const char16_t*> keys) {
        extra_keys().insert(extra_keys().end(), keys);
    }
};

class AppSmokeTest : public fw::FrameworkTest, public testing::WithParamInterface<Point> {
  public:
    // The framework bench's helpers, for the rows.
    using FrameworkTest::pump;
    using FrameworkTest::run_modal;
    using FrameworkTest::show;
    using FrameworkTest::tap;

    skinner::Properties& store(Skin skin);
    // A shown form of the framework test skin, to own the secondary forms.
    skinner::Form& parent() { return *parent_; }
    fw::Journal& get_journal() { return journal; }
    Point get_screen() const { return screen_; }

  protected:
    void SetUp() override;
    void TearDown() override;
    // The screen of the size with every store made for it.
    void open(Point screen);
    // The log written since the last call.
    std::string take_log();

  private:
    void close_stores();

    Point screen_;
    std::unique_ptr<skinner::Properties> main_;
    std::unique_ptr<skinner::Properties> today_;
    std::unique_ptr<fw::TestForm> parent_;
    size_t log_read_ = 0;
    test::PlacedFiles program_files_;
};

}  // namespace smoke

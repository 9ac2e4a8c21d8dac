// Scripted runs find a control by its skin name: the form window answers the query
// with the control's rectangle, and `tap NAME` taps its centre.
#include <gtest/gtest.h>

#include <cstdlib>

#include "framework_fixture.h"
#include "platform/script.h"
#include "skinner/controls/button.h"

namespace {

using skinner::Control;
using skinner::ControlButton;
using skinner::Point;

struct TapForm : fw::TestForm {
    TapForm(skinner::Properties* p, fw::Journal* j) : TestForm(nullptr, p, u"Buttons", j) {}
    void on_click(Control* sender, const skinner::ClickEvent&) override {
        clicked.push_back(fw::narrow(sender->get_name()));
    }
    ControlButton plain{this, u"btnPlain"};
    ControlButton other{this, u"btnOther"};
    std::vector<std::string> clicked;
};

class ScriptTapTest : public fw::FrameworkTest {};

TEST_F(ScriptTapTest, TapNameTapsTheNamedButtonOfTheForegroundForm) {
    auto file = test::make_temp_subdir("script") / "tap.script";
    test::write_file(file, std::string("tap btnOther\ntap btnPlain\n"));
    setenv("TOLVANE_SCRIPT", file.c_str(), 1);
    open_screen(240, 320);
    unsetenv("TOLVANE_SCRIPT");

    TapForm f(props.get(), &journal);
    show(f);  // the steps run whenever the interface thread has handled all it had
    pump();
    EXPECT_EQ(f.clicked, (std::vector<std::string>{"btnOther", "btnPlain"}));

    // The rectangle the form answers is the control's, in screen terms its centre.
    platform::Point at;
    ASSERT_TRUE(platform::find_named_control(u"btnPlain", &at));
    Point expected = f.get_window_position() + f.plain.get_position() +
                     Point{f.plain.get_size().x / 2, f.plain.get_size().y / 2};
    EXPECT_EQ(at.x, expected.x);
    EXPECT_EQ(at.y, expected.y);
    EXPECT_FALSE(platform::find_named_control(u"btnNowhere", &at));
    platform::screen_close();
}

}  // namespace

// Scripted runs: what each line becomes, and a run driven from the interface
// thread's own loop, headless.
#include "platform/script.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "platform/shell.h"
#include "platform/utf.h"
#include "platform/window.h"
#include "support/png_image.h"
#include "support/test_support.h"

using namespace platform;

namespace {

// Checks parse_script line by line: each accepted line must give exactly one step of the expected
// kind and values, and each rejected line must fail with an error that names its line.
TEST(Script, EachLineBecomesItsStep) {
    using Kind = ScriptStep::Kind;
    struct Case {
        const char* line;
        Kind kind;
        uint32_t code;  // Key: virtual key; Button: number; Wait: milliseconds
    };
    // F10 is counted from VK_F1 (VK_F1 + 9), "key Button3" becomes a Button step numbered 3 rather
    // than a Key, and a wait in seconds becomes milliseconds (0.25 gives 250). Spaces around and
    // between words are ignored.
    const Case cases[] = {
        {"key A", Kind::Key, 'A'},           {"key 7", Kind::Key, '7'},
        {"key Enter", Kind::Key, VK_RETURN}, {"key F10", Kind::Key, VK_F1 + 9},
        {"key Button3", Kind::Button, 3},    {"wait 0.25", Kind::Wait, 250},
        {"  wait   2  ", Kind::Wait, 2000},  {"close", Kind::Close, 0},
    };
    for (const Case& c : cases) {
        std::vector<ScriptStep> steps;
        std::string error;
        ASSERT_TRUE(parse_script(c.line, &steps, &error)) << c.line << ": " << error;
        ASSERT_EQ(steps.size(), 1u) << c.line;
        EXPECT_EQ(steps[0].kind, c.kind) << c.line;
        // Wait steps keep their number in wait_ms and the others in code, so the expected value is
        // checked against whichever field the kind uses; close expects code 0.
        EXPECT_EQ(c.kind == Kind::Wait ? steps[0].wait_ms : steps[0].code, c.code) << c.line;
    }
    struct Hold {
        const char* line;
        Kind kind;
        Point at;
        const char16_t* name;  // HoldName: the control; Menu, Type: the text
        uint32_t ms;
    };
    // A hold with no duration lasts 1000 ms, and a trailing number is seconds (0.5 gives 500). A
    // non-numeric word gives HoldName. Menu, type and mark keep inner spaces but drop outer ones
    // and a trailing \r, and they leave at at {} and wait_ms at 0.
    const Hold holds[] = {
        {"hold 10 20", Kind::HoldPoint, {10, 20}, u"", 1000},
        {"hold 10 20 0.5", Kind::HoldPoint, {10, 20}, u"", 500},
        {"hold lstFilelist", Kind::HoldName, {}, u"lstFilelist", 1000},
        {"hold lstFilelist 2", Kind::HoldName, {}, u"lstFilelist", 2000},
        {"menu  Select all \r", Kind::Menu, {}, u"Select all", 0},
        {"type  my take\u00e9 2 ", Kind::Type, {}, u"my take\u00e9 2", 0},
        {"mark first frame ", Kind::Mark, {}, u"first frame", 0},
    };
    for (const Hold& c : holds) {
        std::vector<ScriptStep> steps;
        std::string error;
        ASSERT_TRUE(parse_script(c.line, &steps, &error)) << c.line << ": " << error;
        ASSERT_EQ(steps.size(), 1u) << c.line;
        EXPECT_EQ(steps[0].kind, c.kind) << c.line;
        EXPECT_EQ(steps[0].at, c.at) << c.line;
        EXPECT_EQ(steps[0].name, c.name) << c.line;
        EXPECT_EQ(steps[0].wait_ms, c.ms) << c.line;
    }
    for (const char* bad : {"hold", "hold 10", "hold 10 20 30 40", "hold a b c", "hold 1 2 -1", "menu", "type  ", "mark"}) {
        std::vector<ScriptStep> steps;
        std::string error;
        EXPECT_FALSE(parse_script(bad, &steps, &error)) << bad;
        EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << bad << ": " << error;
    }
    std::vector<ScriptStep> steps;
    std::string error;
    ASSERT_TRUE(parse_script("# a comment\n\ntap 10 -2\r\ntap btnPlay\ndump out/shot.png\n", &steps, &error))
        << error;
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].kind, Kind::TapPoint);
    EXPECT_EQ(steps[0].at, (Point{10, -2}));
    EXPECT_EQ(steps[0].line, 3);
    EXPECT_EQ(steps[1].name, u"btnPlay");
    EXPECT_EQ(steps[2].path, "out/shot.png");
}

TEST(Script, RunsFromTheInterfaceThreadsLoop) {
    reset_window_system();
    auto dir = test::make_temp_subdir("script_run");
    auto shot = dir / "shot.png";
    test::write_file(dir / "run.script",
                     "tap 30 100\nkey Enter\nwait 0.05\ndump " + shot.string() + "\nclose\n");
    // The script path is set before screen_open and removed right after, so only this open runs
    // it.
    setenv("TOLVANE_SCRIPT", (dir / "run.script").c_str(), 1);
    ASSERT_TRUE(screen_open(DisplayBackend::Headless));
    unsetenv("TOLVANE_SCRIPT");

    std::vector<std::string> seen;
    WndClass wc;
    wc.name = u"ScriptTarget";
    // Records only button-up, key-down and close. WM_CLOSE destroys the window and posts the quit
    // that ends the loop below.
    wc.proc = [&](Hwnd h, uint32_t m, WParam w, LParam l) -> LResult {
        switch (m) {
            case WM_LBUTTONUP: {
                Point p = point_from_lparam(l);
                seen.push_back("up " + std::to_string(p.x) + "," + std::to_string(p.y));
                break;
            }
            case WM_KEYDOWN:
                seen.push_back("key " + std::to_string(w));
                break;
            case WM_CLOSE:
                seen.push_back("close");
                destroy_window(h);
                post_quit_message(0);
                return 0;
        }
        return default_window_proc(h, m, w, l);
    };
    ASSERT_TRUE(register_class(wc));
    Hwnd h = create_window(0, u"ScriptTarget", u"Target", WS_VISIBLE, 0, 0, 240, 320, {});
    ASSERT_TRUE(h);
    Msg m;
    // The script's steps arrive as messages through this ordinary loop. get_message returns 0
    // after the quit posted on WM_CLOSE, so the run ends with the script's close step.
    while (get_message(&m) > 0) {
        translate_message(m);
        dispatch_message(m);
    }
    // The tap is seen as a button-up at its point, and Enter as key 13. The wait and dump steps
    // add nothing to seen.
    EXPECT_EQ(seen, (std::vector<std::string>{"up 30,100", "key 13", "close"}));
    // The dumped PNG is as wide as the 240-pixel window.
    EXPECT_EQ(test::decode_png(test::read_file(shot)).width, 240);
    screen_close();
    reset_window_system();
    unregister_class(u"ScriptTarget");  // its procedure captures this test's locals
}

// A form with a context menu on tap-and-hold and a soft-key bar, as the program's
// forms have; records what reaches it.
struct HoldForm {
    // Menu command ids (uintptr_t, as append_menu takes them) and soft-key command ids (int32_t,
    // as TbButton takes them).
    static constexpr uintptr_t kOpen = 11, kMail = 12, kBeam = 13;
    static constexpr int32_t kCut = 21, kPaste = 22;
    std::vector<std::string> seen;
    Hwnd window;

    // Writes the script to a temporary file and opens the headless screen with it, then builds the
    // target window and its soft-key bar before run() starts delivering steps.
    explicit HoldForm(const std::string& script) {
        reset_window_system();
        auto file = test::make_temp_subdir("script_hold") / "run.script";
        test::write_file(file, script);
        setenv("TOLVANE_SCRIPT", file.c_str(), 1);
        screen_open(DisplayBackend::Headless);
        unsetenv("TOLVANE_SCRIPT");
        WndClass wc;
        wc.name = u"HoldTarget";
        wc.proc = [this](Hwnd h, uint32_t m, WParam w, LParam l) -> LResult {
            switch (m) {
                case WM_LBUTTONDOWN:
                    // A press that recognize_gesture reports as a context-menu gesture opens the
                    // popup. Any other press is logged as "press".
                    if (recognize_gesture(h, point_from_lparam(l)) == GN_CONTEXTMENU) {
                        Hmenu menu = create_popup_menu(), send = create_popup_menu();
                        append_menu(menu, MF_STRING, kOpen, u"Open");
                        // The entry text carries a tab and accelerator, yet "menu Mail" selects
                        // it, so entries are matched on the text before the tab.
                        append_menu(send, MF_STRING, kMail, u"Mail\tCtrl+M");
                        append_menu(send, MF_GRAYED, kBeam, u"Beam");
                        append_menu(menu, MF_POPUP, send, u"Send");
                        // With TPM_RETURNCMD the chosen id is returned here, and 0 when nothing is
                        // chosen, instead of arriving as WM_COMMAND.
                        seen.push_back("menu " + std::to_string(track_popup_menu(menu, TPM_RETURNCMD, 20, 40, h)));
                        destroy_menu(menu);
                    } else {
                        seen.push_back("press");
                    }
                    return 0;
                case WM_CHAR:
                    // Each WM_CHAR carries one UTF-16 unit, converted to UTF-8 for the log.
                    seen.push_back(to_utf8(std::u16string(1, static_cast<char16_t>(w))));
                    return 0;
                case WM_COMMAND:
                    seen.push_back("command " + std::to_string(w));
                    return 0;
                case WM_CLOSE:
                    destroy_window(h);
                    post_quit_message(0);
                    return 0;
            }
            return default_window_proc(h, m, w, l);
        };
        register_class(wc);
        window = create_window(0, u"HoldTarget", u"Target", WS_VISIBLE, 0, 0, 240, 320, {});
        MenuBarInfo info;
        info.cb_size = 36;
        info.hwnd_parent = window;
        // Fills info.hwnd_mb, the bar that the buttons below are inserted into.
        sh_create_menu_bar(&info);
        TbButton cut;
        cut.id_command = kCut;
        cut.fs_state = TBSTATE_ENABLED;
        cut.label = u"Cut";
        TbButton paste = cut;  // an image-only button, known by its tooltip
        paste.id_command = kPaste;
        paste.label.clear();
        paste.tooltip = u"Paste";
        TbButton gone = cut;
        // State 0 leaves this button disabled, for the "Gone" error case.
        gone.fs_state = 0;
        gone.label = u"Gone";
        for (const TbButton* b : {&cut, &paste, &gone})
            send_message(info.hwnd_mb, TB_INSERTBUTTON, 0, reinterpret_cast<LParam>(b));
    }
    // Closes the screen and resets the window system before unregistering the class whose
    // procedure refers to this form.
    ~HoldForm() {
        screen_close();
        reset_window_system();
        unregister_class(u"HoldTarget");  // its procedure captures this form
    }
    void run() {
        Msg m;
        while (get_message(&m) > 0) {
            translate_message(m);
            dispatch_message(m);
        }
    }
};

// Trace: a 0.7 s hold opens the popup, and "menu Mail" picks 12 from the Send submenu. "type"
// sends four characters. With no menu open, Paste is found by tooltip (22) and Cut by label (21).
// The 0.1 s hold is not taken as a context-menu gesture and logs "press".
TEST(Script, HoldOpensTheContextMenuWhoseEntriesAndTheBarsButtonsAreChosenByText) {
    HoldForm form("hold 50 60 0.7\nmenu Mail\ntype h\u00e9 x\nmenu Paste\nmenu Cut\nhold 50 60 0.1\nclose\n");
    form.run();
    EXPECT_EQ(form.seen, (std::vector<std::string>{"menu " + std::to_string(HoldForm::kMail), "h", "\u00e9", " ",
                                                    "x", "command " + std::to_string(HoldForm::kPaste),
                                                    "command " + std::to_string(HoldForm::kCut), "press"}));
}

// Each failing script must end the process with exit code 2 and print a message matching the
// pattern. The form is built inside the death-test child, so its windows and environment stay
// there.
TEST(Script, AMenuStepWithoutSuchAnEnabledEntryOrButtonEndsTheRun) {
    struct Case {
        const char* script;
        const char* error;
    };
    // Beam is grayed, Print exists nowhere, and Gone has state 0. Without a hold no menu is open,
    // so the bar is searched instead.
    const Case cases[] = {
        {"hold 50 60 0.7\nmenu Beam\n", "line 2: the menu entry \"Beam\" is disabled"},
        {"hold 50 60 0.7\nmenu Print\n", "line 2: the open menu has no entry \"Print\""},
        {"menu Gone\n", "line 1: the soft-key button \"Gone\" is disabled"},
        {"menu Print\n", "line 1: no menu is open and the soft-key bar has no button \"Print\""},
        // A mark's line, with the time to the microsecond, is out before a later step fails.
        {"mark first frame\nmenu Print\n", "first frame [0-9]{10}\\.[0-9]{6}\n.*line 2: "},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(
            {
                HoldForm form(c.script);
                form.run();
            },
            testing::ExitedWithCode(2), c.error)
            << c.script;
}

}  // namespace

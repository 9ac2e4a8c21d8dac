// Scripted runs: what each line becomes, and a run driven from the interface
// thread's own loop, headless.
#include "platform/script.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "platform/utf.h"
#include "platform/window.h"
#include "support/png_image.h"
#include "support/test_support.h"

using namespace platform;

namespace {

TEST(Script, EachLineBecomesItsStep) {
    using Kind = ScriptStep::Kind;
    struct Case {
        const char* line;
        Kind kind;
        uint32_t code;  // Key: virtual key; Button: number; Wait: milliseconds
    };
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
        EXPECT_EQ(c.kind == Kind::Wait ? steps[0].wait_ms : steps[0].code, c.code) << c.line;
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
    setenv("TOLVANE_SCRIPT", (dir / "run.script").c_str(), 1);
    ASSERT_TRUE(screen_open(DisplayBackend::Headless));
    unsetenv("TOLVANE_SCRIPT");

    std::vector<std::string> seen;
    WndClass wc;
    wc.name = u"ScriptTarget";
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
    while (get_message(&m) > 0) {
        translate_message(m);
        dispatch_message(m);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"up 30,100", "key 13", "close"}));
    EXPECT_EQ(test::decode_png(test::read_file(shot)).width, 240);
    screen_close();
    reset_window_system();
}

}  // namespace

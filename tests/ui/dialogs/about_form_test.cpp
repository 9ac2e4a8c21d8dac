// The About form on the default settings skin: the product text with the version as
// the language file places it, and the web button starting the user's browser
// (through xdg-open, with a stub browser) only for a web address, while the form
// stays open until its OK button.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../form_answers.h"
#include "base/registry.h"
#include "support/test_support.h"
#include "ui/dialogs/about_form.h"

namespace {

namespace fs = std::filesystem;
using skinner::Point;

std::vector<std::string> lines_of(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Waits (up to 20 s) until the file holds at least `count` lines.
std::vector<std::string> wait_for_lines(const fs::path& file, size_t count) {
    for (int i = 0; i < 400 && lines_of(file).size() < count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return lines_of(file);
}

void set_address(std::u16string_view address) {
    ASSERT_TRUE(os::write_registry_string(u"HKEY_CURRENT_USER\\Software\\Brask", u"AboutUrl", address));
}

class AboutFormTest : public ui_test::FormsTest {};

TEST_F(AboutFormTest, ProductTextShowsTheVersionWhereTheLanguageFilePlacesIt) {
    struct Case {
        const char* language;  // the file's text; null: no language file
        const char* shown;
    };
    const Case cases[] = {
        {"RegisterProductName Tolvane %version% (%version%)\n", "Tolvane 1.6 (1.6)"},
        {"RegisterProductName Tolvane\n", "Tolvane"},
        {"SomethingElse x\n", "RegisterProductName"},
        {nullptr, "RegisterProductName"},
    };
    const fs::path dir = test::make_temp_subdir("about");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language ? c.language : "no language file");
        skinner::Properties store(fw::default_skin("Settings.skin"), Point{240, 320});
        if (c.language) {
            test::write_file(dir / "Case.ln1", std::string(c.language));
            ASSERT_TRUE(store.load_language(liba::from_utf8((dir / "Case.ln1").string())));
        }
        AboutForm form(owner.get(), &store, u"AboutForm");
        EXPECT_EQ(fw::narrow(form.get_product_frame().get_text()), c.shown);
    }
    EXPECT_TRUE(is_web_address(u"HTTPS://example.org"));
    for (const char16_t* refused : {u"", u"http://", u"file:///etc/passwd", u"ftp://example.org",
                                    u"javascript:alert(1)", u"https://example.org/\nrm"})
        EXPECT_FALSE(is_web_address(refused)) << fw::narrow(refused);
}

TEST_F(AboutFormTest, TheWebButtonStartsTheBrowserForAWebAddressOnlyAndTheFormStaysOpen) {
    ASSERT_TRUE(test::has_tool("xdg-open"));
    // xdg-open without a desktop hands the address to $BROWSER.
    const fs::path dir = test::make_temp_subdir("browser");
    const fs::path noted = dir / "opened.txt";
    const fs::path browser = dir / "browser";
    test::write_file(browser, "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" + noted.string() + "'\n");
    fs::permissions(browser, fs::perms::owner_all);
    setenv("BROWSER", browser.c_str(), 1);
    for (const char* desktop : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"})
        unsetenv(desktop);

    AboutForm form(owner.get(), settings.get(), u"AboutForm");
    const std::string web = "https://example.org/tolvane?a=1&b=2";
    run_modal(form, {
                        [&] { set_address(liba::from_utf8(web)); },
                        [&] { ASSERT_TRUE(ui_test::tap_control(form, u"btnLink")); },
                        [&] { ASSERT_TRUE(ui_test::tap_control(form, u"btnLink")); },
                        [&] {
                            EXPECT_EQ(wait_for_lines(noted, 2),
                                      (std::vector<std::string>{"1|" + web, "1|" + web}));
                            EXPECT_TRUE(form.is_visible());
                            set_address(u"file:///etc/passwd");
                        },
                        [&] { ASSERT_TRUE(ui_test::tap_control(form, u"btnLink")); },
                        [&] { set_address(u"http://example.org/last"); },
                        [&] { ASSERT_TRUE(ui_test::tap_control(form, u"btnLink")); },
                        [&] {
                            // The refused address never came: the next web address follows the first two.
                            EXPECT_EQ(wait_for_lines(noted, 3).back(), "1|http://example.org/last");
                            EXPECT_EQ(lines_of(noted).size(), 3u);
                            EXPECT_TRUE(form.is_visible());
                            ASSERT_TRUE(ui_test::tap_control(form, u"btnOk"));
                        },
                        [&] { ADD_FAILURE() << "btnOk left the form open"; },
                    },
              [&] { form.exec(); });
    EXPECT_FALSE(form.is_visible());
    unsetenv("BROWSER");
}

}  // namespace

// The application's smoke test: every form of the program opens with the default
// skins and the English texts at every screen size, and the English language file
// defines every key the code translates. Each form's picture is left in the build's
// test output folder (test_output/app_smoke/) for review.
#include "app_smoke.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "app/complete_form.h"
#include "app/settings.h"
#include "app/settings_skin.h"
#include "base/path.h"
#include "base/registry.h"
#include "base/utf.h"
#include "platform/shell.h"
#include "skinner/skin_header_buffer.h"
#include "support/held_sink.h"

namespace smoke {

namespace fs = std::filesystem;

std::vector<Row>& extra_rows() {
    static std::vector<Row> rows;
    return rows;
}

std::vector<const char16_t*>& extra_keys() {
    static std::vector<const char16_t*> keys;
    return keys;
}

namespace {

fs::path app_dir() {
    return fs::path(std::getenv("TOLVANE_APP_DIR"));
}

fs::path output_dir() {
    return fs::path(TOLVANE_BIN_DIR).parent_path() / "test_output" / "app_smoke";
}

std::u16string in_app_dir(const char* file) {
    return liba::from_utf8((app_dir() / file).string());
}

// The first skin of the files that skin_matches takes for the kind and screen.
std::u16string matching_skin(std::initializer_list<const char*> files, std::u16string_view kind,
                             Point screen) {
    for (const char* file : files)
        if (skinner::skin_matches(in_app_dir(file), kind, screen)) return in_app_dir(file);
    return {};
}

// The part of a UTF-16LE log file after its byte-order mark, as UTF-8.
std::string read_log(const fs::path& path) {
    std::vector<uint8_t> bytes = test::read_file(path);
    std::u16string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text.push_back(char16_t(bytes[i] | bytes[i + 1] << 8));
    return liba::to_utf8(text);
}

// The lines of the log that report a failure.
std::vector<std::string> failures(const std::string& log) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(start, end - start);
        std::string lower = line;
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (lower.find("error") != std::string::npos || lower.find("fail") != std::string::npos ||
            lower.find("varir") != std::string::npos)
            out.push_back(line);
        start = end + 1;
    }
    return out;
}

// The number of colours of the screen inside the window's rectangle.
size_t colours_inside(skinner::Form& form) {
    platform::BitmapDesc d;
    if (!platform::get_object(platform::screen_compose(), &d)) return 0;
    const Point at = form.get_window_position(), size = form.get_window_size();
    std::set<uint32_t> colours;
    for (int32_t y = std::max(at.y, 0); y < std::min(at.y + size.y, d.height); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(d.bits + size_t(y) * size_t(d.width_bytes));
        for (int32_t x = std::max(at.x, 0); x < std::min(at.x + size.x, d.width); ++x)
            colours.insert(row[x]);
    }
    return colours.size();
}

// The buttons of the form's soft-key bar that do not lie wholly on the screen, as
// "label [left, right)"; empty when all do (or the form has no bar).
std::vector<std::string> soft_keys_off_screen(skinner::Form& form, Point screen) {
    std::vector<std::string> off;
    platform::enum_windows([&](platform::Hwnd h) {
        platform::MenuBarState bar;
        if (platform::get_parent(h) != form.get_hwnd() || !platform::is_window_visible(h) ||
            !platform::get_menu_bar_state(h, &bar))
            return true;
        for (size_t i = 0; i < bar.buttons.size(); ++i) {
            const platform::Rect& r = bar.rects[i];
            if (r.left < 0 || r.right > screen.x || r.top < 0 || r.bottom > screen.y)
                off.push_back(liba::to_utf8(bar.buttons[i].label + u"/" + bar.buttons[i].tooltip) + " [" +
                              std::to_string(r.left) + ", " + std::to_string(r.right) + ")");
        }
        return true;
    });
    return off;
}

}  // namespace

// ---- the bench -----------------------------------------------------------------------

void AppSmokeTest::SetUp() {
    FrameworkTest::SetUp();
    // The program folder as the build lays it out: skins, language files and the
    // bitmap resources (res/).
    for (const fs::directory_entry& e : fs::directory_iterator(TOLVANE_BIN_DIR)) {
        const std::string ext = e.path().extension().string();
        const bool laid_out = ext == ".skin" || ext == ".ln1" || e.path().filename() == "res";
        if (laid_out) program_files_.link(e.path(), app_dir() / e.path().filename());
    }
    ASSERT_TRUE(os::write_registry_dword(u"HKEY_CURRENT_USER\\Software\\Brask", u"Log", 1));
}

void AppSmokeTest::TearDown() {
    close_stores();
    program_files_.clear();
    (void)os::write_registry_dword(u"HKEY_CURRENT_USER\\Software\\Brask", u"Log", 0);
    FrameworkTest::TearDown();
}

void AppSmokeTest::close_stores() {
    parent_.reset();
    main_.reset();
    today_.reset();
    release_settings_skin();
}

void AppSmokeTest::open(Point screen) {
    close_stores();
    screen_ = screen;
    open_screen(screen.x, screen.y);
    platform::set_test_font(0);  // the real face, as users see it
    const AppSettings settings;
    std::u16string main = matching_skin({"Tolvane.skin", "TolvaneLandscape.skin"}, u"Tolvane_500", screen);
    ASSERT_FALSE(main.empty()) << "no main skin fits " << fw::str(screen);
    main_ = std::make_unique<skinner::Properties>(main, screen);
    ASSERT_TRUE(main_->has_skin());
    ASSERT_TRUE(load_language(settings, *main_));
    ASSERT_NE(settings_skin(), nullptr);
    ASSERT_TRUE(settings_skin()->has_skin());
    ASSERT_TRUE(load_language(settings, *settings_skin()));
    std::u16string today = matching_skin({"Today Classic.skin"}, u"TolvaneToday_500", screen);
    ASSERT_FALSE(today.empty()) << "the home-screen skin does not fit " << fw::str(screen);
    today_ = std::make_unique<skinner::Properties>(today, screen);
    ASSERT_TRUE(load_language(settings, *today_));

    parent_ = std::make_unique<fw::TestForm>(nullptr, props.get(), u"Basic", &journal);
    show(*parent_);
}

skinner::Properties& AppSmokeTest::store(Skin skin) {
    switch (skin) {
        case Skin::Main:
            return *main_;
        case Skin::Today:
            return *today_;
        case Skin::Settings:
            break;
    }
    return *settings_skin();
}

std::string AppSmokeTest::take_log() {
    std::string log = read_log(liba::to_utf8(os::expand_path_macros(u"%app_full_name%.txt")));
    std::string fresh = log.size() >= log_read_ ? log.substr(log_read_) : log;
    log_read_ = log.size();
    return fresh;
}

// ---- the forms -----------------------------------------------------------------------

namespace {

// The flush form over a real record buffer: half the queue written when it is
// checked, then the sink is released and the form closes itself.
void open_save_active_buffer(AppSmokeTest& bench, const Check& check) {
    test::HeldBuffer held;
    test::queue_blocks(held.buffer, 8, 1000);
    held.sink.wait_entered(1);
    CompleteForm form(&bench.parent(), bench.store(Skin::Settings), &held.buffer);
    bench.run_modal(form, {[&] {
                               held.sink.allow(4);
                               held.sink.wait_entered(5);
                               platform::advance_clock(100);
                           },
                           [&] {
                               check(form);
                               held.sink.release();
                               ASSERT_TRUE(held.buffer.wait_until_drained(10000));
                               platform::advance_clock(100);
                           },
                           [&] { ADD_FAILURE() << "the flush form did not close itself"; }});
    EXPECT_FALSE(form.is_visible());
}

// Every form of the program; a form added to the program is added here (or
// registered from its own file, see app_smoke.h).
const Row kRows[] = {
    {Skin::Settings, u"SaveActiveBuffer", open_save_active_buffer},
};

// Every key the program's code translates, one a line.
// clang-format off
const char16_t* const kKeys[] = {
    // The skinned framework
    u"on_picture_failed_to_load",
    u"menuCut",
    u"menuCopy",
    u"menuPaste",
    u"menuDelete",
    u"menuSelectAll",
};
// clang-format on

}  // namespace

// ---- the tests -----------------------------------------------------------------------

TEST_P(AppSmokeTest, EveryFormOpensWithTheDefaultSkins) {
    const Point screen = GetParam();
    open(screen);
    if (HasFatalFailure()) return;
    fs::create_directories(output_dir());
    std::vector<Row> rows(std::begin(kRows), std::end(kRows));
    rows.insert(rows.end(), extra_rows().begin(), extra_rows().end());
    ASSERT_FALSE(take_log().empty()) << "the log is off: its failures would go unseen";
    for (const Row& row : rows) {
        const std::string name =
            fw::narrow(row.form) + "_" + std::to_string(screen.x) + "x" + std::to_string(screen.y);
        SCOPED_TRACE(name);
        platform::clear_modal_history();
        int checks = 0;
        row.open(*this, [&](skinner::Form& form) {
            ++checks;
            ASSERT_TRUE(
                platform::screen_dump_png(liba::from_utf8((output_dir() / (name + ".png")).string())));
            EXPECT_EQ(form.get_name(), row.form);
            EXPECT_TRUE(form.is_visible());
            const Point at = form.get_window_position(), size = form.get_window_size();
            EXPECT_GT(size.x, 0);
            EXPECT_GT(size.y, 0);
            EXPECT_TRUE(at.x >= 0 && at.y >= 0 && at.x + size.x <= screen.x && at.y + size.y <= screen.y)
                << "the window " << fw::str(at) << " " << fw::str(size) << " leaves the screen";
            if (form.get_start_position() == 1 || form.get_start_position() == 2) {
                // A centred form stays between the taskbar and the soft-key bar.
                Point area_at, area_size;
                skinner::get_work_area(area_at, area_size);
                EXPECT_TRUE(at.x >= area_at.x && at.y >= area_at.y && at.x + size.x <= area_at.x + area_size.x &&
                            at.y + size.y <= area_at.y + area_size.y)
                    << "the window " << fw::str(at) << " " << fw::str(size) << " leaves the work area "
                    << fw::str(area_at) << " " << fw::str(area_size);
            }
            for (const skinner::Control* c : form.get_controls()) {
                if (!c->is_visible()) continue;
                const Point p = c->get_position(), s = c->get_size();
                EXPECT_TRUE(p.x >= 0 && p.y >= 0 && p.x + s.x <= size.x && p.y + s.y <= size.y)
                    << fw::narrow(c->get_name()) << " at " << fw::str(p) << " " << fw::str(s)
                    << " leaves the form";
            }
            EXPECT_GT(colours_inside(form), 4u) << "the form is one flat colour";
            EXPECT_EQ(soft_keys_off_screen(form, screen), std::vector<std::string>{});
        });
        EXPECT_EQ(checks, 1) << "the row did not check its form once";
        EXPECT_TRUE(platform::modal_history().empty()) << "a box was shown (a picture failed to load?)";
        EXPECT_EQ(failures(take_log()), std::vector<std::string>{});
    }
}

TEST_F(AppSmokeTest, TheEnglishFileDefinesEveryKeyTheCodeTranslates) {
    open(Point{240, 320});
    if (HasFatalFailure()) return;
    std::vector<const char16_t*> keys(std::begin(kKeys), std::end(kKeys));
    keys.insert(keys.end(), extra_keys().begin(), extra_keys().end());
    for (Skin skin : {Skin::Main, Skin::Settings, Skin::Today})
        for (const char16_t* key : keys)
            EXPECT_NE(store(skin).translate_or(key, u"<missing>"), u"<missing>") << fw::narrow(key);
}

INSTANTIATE_TEST_SUITE_P(Screens, AppSmokeTest,
                         testing::Values(Point{240, 320}, Point{320, 240}, Point{480, 640}, Point{640, 480}),
                         [](const testing::TestParamInfo<Point>& info) {
                             return std::to_string(info.param.x) + "x" + std::to_string(info.param.y);
                         });

}  // namespace smoke

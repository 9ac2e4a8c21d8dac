// A full repaint of the main form on a 480 x 640 screen as the program shows it: the
// shipped skin chosen and its language loaded as start-up does, the explorer listing
// a dozen recordings, every shown window (the form and its soft-key bar) invalidated
// whole and painted, and the screen composed with its taskbar (headless) or composed
// and presented by the SDL window (`sdl` 1; run under `xvfb-run -a`). The form's own
// 50 ms timer is stopped, so an iteration is the repaint alone. Goal: 1 ms.
// MAIN_FORM_BENCH_PNG=FILE.png keeps the last frame, to see what was painted. The
// program's folders are temporary ones; its skins and language those of the program
// folder.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "app/document.h"
#include "app/settings_skin.h"
#include "app/skin_finder.h"
#include "base/utf.h"
#include "platform/screen.h"
#include "platform/window.h"
#include "skinner/properties.h"
#include "ui/main_form.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;

constexpr std::u16string_view kSkinsKey = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Brask\\Tolvane\\skins";

// Temporary folders for the program's settings, registry and documents, gone at exit;
// the program folder's files are linked into a temporary one, so nothing is written
// beside the program.
class Folders {
  public:
    Folders() {
        char pattern[] = "/tmp/tolvane_main_form_bench.XXXXXX";
        if (!mkdtemp(pattern)) return;
        root_ = pattern;
        std::error_code error;
        const fs::path program = fs::read_symlink("/proc/self/exe", error).parent_path();
        const struct {
            const char* variable;
            const char* name;
        } folders[] = {
            {"TOLVANE_APP_DIR", "app"},
            {"TOLVANE_MY_DOCUMENTS_DIR", "documents"},
            {"TOLVANE_WINDOWS_DIR", "windows"},
            {"TOLVANE_STARTUP_DIR", "startup"},
            {"TOLVANE_PROGRAMS_DIR", "programs"},
            {"TOLVANE_START_MENU_DIR", "start_menu"},
            {"TOLVANE_PROGRAM_FILES_DIR", "program_files"},
        };
        for (const auto& f : folders) {
            fs::create_directories(root_ / f.name, error);
            setenv(f.variable, (root_ / f.name).c_str(), 1);
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(program, error))
            if (entry.path().filename() != "Tolvane.xml")
                fs::create_symlink(entry.path(), root_ / "app" / entry.path().filename(), error);
        // A list of recordings for the explorer to show, as a user's folder has.
        for (int i = 1; i <= 12; ++i)
            std::ofstream(root_ / "documents" / (std::to_string(i) + ".mp3"))
                << std::string(size_t(i) * 1000, '\0');
        setenv("TOLVANE_REGISTRY", (root_ / "registry.xml").c_str(), 1);
        setenv("TOLVANE_SESSION_DIR", (root_ / "session").c_str(), 1);
        setenv("HOME", root_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        setenv("TOLVANE_AUDIO", "null", 0);
    }
    ~Folders() {
        std::error_code error;
        if (!root_.empty()) fs::remove_all(root_, error);
    }

  private:
    fs::path root_;
};

void BM_MainFormFullRepaint(benchmark::State& state) {
    static Folders folders;
    const bool sdl = state.range(0) == 1;
    reset_window_system();
    if (!screen_open(sdl ? DisplayBackend::Sdl : DisplayBackend::Headless, 480, 640)) {
        state.SkipWithError("no display (run under xvfb-run -a)");
        return;
    }
    {
        Document document;
        skinner::Properties skin;
        const AppSettings& settings = document.get_settings();
        if (!select_skin(skin, u"%app_path%", u"Tolvane_500", kSkinsKey, settings.skin_path,
                         settings.skin_path_landscape)) {
            state.SkipWithError("no skin in the program folder");
        } else {
            (void)load_language(settings, skin);
            auto form = std::make_unique<MainForm>(&skin, u"Main");
            form->set_visible(true);
            document.notify_views(ViewUpdate(true, true, true));
            // What the form's modal run does before its loop.
            form->reload_skin();
            form->activate(true);
            form->stop_timer(form->get_timer_id());
            pump_until_idle();
            const Hwnd main = form->get_hwnd();
            for (auto _ : state) {
                // The form redraws every control into its back buffer; the bar paints itself.
                form->invalidate_rect({0, 0}, form->get_window_size());
                enum_windows([main](Hwnd h) {
                    if (h != main && is_window_visible(h)) invalidate_rect(h, nullptr, true);
                    return true;
                });
                pump_until_idle();  // paints, and with the display composes and presents
                if (!sdl) benchmark::DoNotOptimize(screen_compose());
            }
            if (const char* png = std::getenv("MAIN_FORM_BENCH_PNG"))
                (void)screen_dump_png(liba::from_utf8(png));
            form.reset();
            pump_until_idle();
        }
        release_settings_skin();
    }
    screen_close();
    reset_window_system();
}
BENCHMARK(BM_MainFormFullRepaint)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("sdl")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

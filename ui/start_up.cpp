#include "ui/start_up.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "app/document.h"
#include "app/settings_skin.h"
#include "app/skin_finder.h"
#include "base/log.h"
#include "base/utf.h"
#include "platform/close_signals.h"
#include "platform/screen.h"
#include "platform/window.h"
#include "skinner/fatal_box.h"
#include "skinner/form.h"
#include "skinner/properties.h"
#include "ui/main_form.h"

namespace {

constexpr std::u16string_view kSkinsKey = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Brask\\Tolvane\\skins";
constexpr std::u16string_view kSkinKind = u"Tolvane_500";
constexpr std::u16string_view kNoSkinText = u"No skins found. Please, reinstall the application.";
constexpr std::u16string_view kNoSkinCaption = u"Error.";

// The box has no owner; headless nobody sees it, so the text goes to stderr instead.
void report_no_skin() {
    if (platform::screen_backend() == platform::DisplayBackend::Headless)
        std::fprintf(stderr, "Tolvane: %s\n", liba::to_utf8(kNoSkinText).c_str());
    (void)platform::message_box({}, kNoSkinText, kNoSkinCaption, platform::MB_ICONERROR);
}

// Builds the main window hidden, acts on the command line, lets later launches in
// and runs the window until it closes; the window is gone when this returns.
void run_main_window(os::Application& application, Document& document, skinner::Properties& skin,
                     const std::u16string& command_line) {
    auto form = std::make_unique<MainForm>(&skin, u"Main");
    // Before the command line: a due task it starts is no missed one.
    document.report_missed_tasks();
    act_on_command_line(*form, command_line);
    // From here a later launch finds this window and hands its command line over.
    application.release_instance_mutex();
    document.notify_views(ViewUpdate(true, true, true));
    form->run();
}

}  // namespace

std::u16string join_command_line(int argc, const char* const* argv) {
    std::u16string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += u' ';
        line += liba::from_utf8(argv[i]);
    }
    return line;
}

std::u16string with_absolute_path(const std::u16string& command_line) {
    if (command_line.empty() || command_line == u"AppRunAtTime" || command_line == u"-hide") return command_line;
    // Absolute on either side's separator, or an address: as given.
    if (command_line[0] == u'/' || command_line[0] == u'\\' || command_line.find(u"://") != std::u16string::npos)
        return command_line;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(liba::to_utf8(command_line), error);
    if (error) return command_line;
    return liba::from_utf8(absolute.lexically_normal().string());
}

void act_on_command_line(MainForm& form, const std::u16string& command_line) {
    if (command_line == u"AppRunAtTime") {
        form.on_command_line(command_line);
    } else if (command_line == u"-hide") {
        // The home-screen item starts the program this way: it stays hidden.
        return;
    } else if (!command_line.empty()) {
        (void)form.get_explorer().open_and_play(command_line);
    }
    form.set_visible(true);
}

int run_tolvane(os::InstanceHandle instance, const std::u16string& given_command_line) {
    int32_t width = 0, height = 0;
    std::string why;
    if (!platform::screen_size_from_environment(&width, &height, &why)) {
        std::fprintf(stderr, "Tolvane: %s\n", why.c_str());
        return 2;
    }
    // A running copy has its own working folder: a relative path leaves this
    // process only as a full one.
    const std::u16string command_line = with_absolute_path(given_command_line);
    os::Application application(instance, u"Tolvane");
    if (application.send_to_running_instance(command_line)) return 0;
    // From here a kill or a logout closes the window as its close box does.
    platform::install_close_signals();
    // Only the copy that goes on opens the screen, so a hand-over never flashes a window.
    if (!platform::screen_open({}, width, height)) {
        std::fprintf(stderr, "Tolvane: the screen cannot be opened\n");
        return 1;
    }
    install_fatal_box();
    os::get_log() << u"cmd_line[" << command_line << u"] \n";
    int exit_code = 0;
    Document document;
    {
        skinner::Properties skin;
        const AppSettings& settings = document.get_settings();
        if (!select_skin(skin, u"%app_path%", kSkinKind, kSkinsKey, settings.skin_path,
                         settings.skin_path_landscape)) {
            report_no_skin();
            exit_code = 1;
        } else {
            (void)load_language(settings, skin);
            if (skinner::Properties* secondary = settings_skin()) (void)load_language(settings, *secondary);
            run_main_window(application, document, skin, command_line);
            // A skin whose pictures failed has closed the window after its message.
            if (skinner::picture_failure_reported()) exit_code = 1;
        }
        // The settings skin's pictures and fonts live in caches that end with the
        // process; it goes now, while they and the Document are still there.
        release_settings_skin();
    }
    return exit_code;
}

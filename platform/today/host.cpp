// The home screen: its window, the item library's life (load, attach, build, detach,
// unload), the installer's part and the start-at-time runner in its loop.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

#include "platform/folders.h"
#include "platform/gdi.h"
#include "platform/registry.h"
#include "platform/run_at_time.h"
#include "platform/screen.h"
#include "platform/shell.h"
#include "platform/today.h"
#include "platform/today_host.h"
#include "platform/utf.h"
#include "platform/window.h"

namespace platform {

namespace {

constexpr std::u16string_view kHomeClass = u"TolvaneToday";
constexpr std::u16string_view kHomeTitle = u"Today";
constexpr std::u16string_view kItemName = u"TodayPlugin";
// The home screen's look: the skins' background and light text.
constexpr Colour kBackground = rgb(0x1B, 0x1F, 0x27);
constexpr Colour kText = rgb(0xE6, 0xE8, 0xEB);
// How often the start-at-time requests are looked at.
constexpr uint32_t kRunAtTimeTimer = 1;
constexpr uint32_t kRunAtTimePeriodMs = 1000;

void report(const std::string& line) {
    std::fprintf(stderr, "tolvane-today: %s\n", line.c_str());
}

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// "Enabled" of the item; a missing (or non-number) value counts as enabled.
bool is_item_enabled() {
    auto key = registry_open_key(RegistryRoot::local_machine, kTodayItemKey);
    if (!key) return true;
    auto value = registry_query_value(*key, kTodayItemEnabled);
    return !value || value->type != RegistryType::dword || value->number != 0;
}

// Copies without ever replacing: a temporary file beside the target, linked to the
// target's name (which fails when that exists), so no half-written skin is left
// under the real name either.
bool copy_if_missing(const std::string& from, const std::string& to, std::string* why) {
    std::string temporary = to + ".tmp-" + std::to_string(getpid());
    std::error_code ec;
    std::filesystem::remove(temporary, ec);
    if (!std::filesystem::copy_file(from, temporary, ec)) {
        *why = ec.message();
        return false;
    }
    bool linked = link(temporary.c_str(), to.c_str()) == 0;
    int error = errno;
    std::filesystem::remove(temporary, ec);
    if (!linked && error != EEXIST) {
        *why = std::strerror(error);
        return false;
    }
    return true;
}

// What the handheld's installer leaves: the program's folder in the registry and the
// default home-screen skin in the windows folder. What is there stays as it is.
void install_if_missing(const std::string& own_folder) {
    auto key = registry_create_key(RegistryRoot::local_machine, kInstallKey);
    if (!key) {
        report("the install key cannot be written");
    } else if (!registry_query_value(*key, kInstallDirValue)) {
        if (!registry_set_string(*key, kInstallDirValue, from_utf8(own_folder)))
            report("\"InstlDir\" cannot be written");
    }
    std::string windows = data_folder("TOLVANE_WINDOWS_DIR", "windows");
    if (windows.empty()) {
        report("there is no windows folder (no home folder)");
        return;
    }
    std::string target = windows + "/" + std::string(kTodaySkinFile);
    struct stat st;
    if (lstat(target.c_str(), &st) == 0) return;
    std::string source = own_folder + "/" + std::string(kTodaySkinFile);
    std::error_code ec;
    std::filesystem::create_directories(windows, ec);
    std::string why;
    if (!copy_if_missing(source, target, &why))
        report("the home-screen skin cannot be installed from " + source + ": " + why);
}

class Host {
  public:
    explicit Host(std::string plugin) : plugin_(std::move(plugin)) {}

    bool create_window() {
        WndClass wc;
        wc.name = std::u16string(kHomeClass);
        wc.proc = [this](Hwnd h, uint32_t m, WParam w, LParam l) { return window_proc(h, m, w, l); };
        register_class(wc);
        home_ = platform::create_window(0, kHomeClass, kHomeTitle, WS_VISIBLE, CW_USEDEFAULT, 0,
                                        CW_USEDEFAULT, 0, {});
        if (!home_) return false;
        set_timer(home_, kRunAtTimeTimer, kRunAtTimePeriodMs);
        return true;
    }

    // The loop of the home screen; returns the exit code.
    int run() {
        runner_.poll();  // what fell due while no host ran
        if (is_item_enabled()) load_item();
        Msg msg;
        int32_t got;
        while ((got = get_message(&msg)) > 0) {
            translate_message(msg);
            dispatch_message(msg);
        }
        unload_item();
        return got == 0 ? static_cast<int>(msg.wparam) : 1;
    }

  private:
    LResult window_proc(Hwnd h, uint32_t message, WParam w, LParam l) {
        switch (message) {
            case TODAYM_GETCOLOR:
                return w == TODAYCOLOR_TEXT ? static_cast<LResult>(kText) : 0;
            case TODAYM_DRAWWATERMARK:
                return on_draw_watermark(l);
            case WM_PAINT: {
                PaintStruct ps;
                if (Dc* dc = begin_paint(h, &ps)) {
                    fill_rect(dc, ps.paint, Brush{kBackground});
                    end_paint(h, &ps);
                }
                return 0;
            }
            case WM_ERASEBKGND:
                return 1;
            case WM_SETTINGCHANGE:
                on_setting_change(w);
                return 0;
            case WM_TIMER:
                if (w == kRunAtTimeTimer) runner_.poll();
                return 0;
            case WM_CLOSE:
                unload_item();
                destroy_window(h);
                return 0;
            case WM_DESTROY:
                post_quit_message(0);
                return 0;
        }
        return default_window_proc(h, message, w, l);
    }

    // The background under the record's window, drawn into its context. A record from
    // another process points into that process, so such a request is refused.
    LResult on_draw_watermark(LParam l) {
        if (is_message_from_peer()) return 0;
        auto* info = reinterpret_cast<TodayDrawWatermarkInfo*>(l);
        if (!info || !info->hdc) return 0;
        // One flat colour everywhere, so the place of the window does not matter.
        fill_rect(info->hdc, info->rc, Brush{kBackground});
        return 1;
    }

    void on_setting_change(WParam what) {
        ScreenConfig c = get_screen_config();
        move_window(home_, 0, 0, c.width, c.height, true);
        bool enabled = is_item_enabled();
        if (!enabled) {
            unload_item();
        } else if (!library_) {
            load_item();
        } else if (what == kTodayItemsChanged) {
            destroy_item_window();
            build_item();
        } else if (item_) {
            place_item();
        }
    }

    void load_item() {
        if (library_) return;
        void* library = dlopen(plugin_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* why = dlerror();
            report("the item library cannot be loaded: " + std::string(why ? why : plugin_));
            return;
        }
        auto dll_main = reinterpret_cast<TodayDllMain>(dlsym(library, kTodayDllMainName));
        auto entry = reinterpret_cast<TodayItemEntry>(dlsym(library, kTodayItemEntryName));
        if (!dll_main || !entry) {
            report(plugin_ + " exports no " + (dll_main ? kTodayItemEntryName : kTodayDllMainName));
            dlclose(library);
            return;
        }
        library_ = library;
        dll_main_ = dll_main;
        entry_ = entry;
        dll_main_(library_, DLL_PROCESS_ATTACH, nullptr);
        build_item();
    }

    // The item entry with a fresh record; a null result shows no item. The item's
    // height comes from the refresh query that follows.
    void build_item() {
        record_ = TodayListItem{};
        kItemName.copy(record_.szName, std::size(record_.szName) - 1);
        record_.fEnabled = 1;
        record_.hinstDLL = library_;
        item_ = entry_(&record_, home_);
        if (!item_ || !is_window(item_)) {
            item_ = {};
            return;
        }
        if (send_message(item_, WM_TODAYCUSTOM_QUERYREFRESHCACHE, reinterpret_cast<WParam>(&record_), 0))
            place_item();
    }

    // The item strip starts below the taskbar, across the screen.
    void place_item() {
        ScreenConfig c = get_screen_config();
        move_window(item_, 0, taskbar_height(c.width), c.width, std::max(0, record_.cyp), true);
    }

    void destroy_item_window() {
        if (item_ && is_window(item_)) destroy_window(item_);
        item_ = {};
    }

    // Item window first, then detach (the item's own teardown), then the unload.
    void unload_item() {
        if (!library_) return;
        destroy_item_window();
        dll_main_(library_, DLL_PROCESS_DETACH, nullptr);
        if (dlclose(library_) != 0) {
            const char* why = dlerror();
            report("the item library cannot be unloaded: " + std::string(why ? why : ""));
        }
        library_ = nullptr;
        dll_main_ = nullptr;
        entry_ = nullptr;
    }

    std::string plugin_;
    Hwnd home_;
    void* library_ = nullptr;  // the item library while loaded
    TodayDllMain dll_main_ = nullptr;
    TodayItemEntry entry_ = nullptr;
    TodayListItem record_;  // the record of the item built last; the item writes into it
    Hwnd item_;
    RunAtTimeRunner runner_;
};

void print_usage() {
    std::fprintf(stderr, "usage: tolvane-today [--plugin PATH]\n");
}

}  // namespace

int run_today_host(int argc, char** argv) {
    std::string own_folder = folder_of(module_path());
    std::string plugin = own_folder + "/" + std::string(kTodayPluginFile);
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--plugin" && i + 1 < argc) {
            plugin = argv[++i];
        } else {
            print_usage();
            return 2;
        }
    }
    int32_t width = 0, height = 0;
    std::string why;
    if (!screen_size_from_environment(&width, &height, &why)) {
        report(why);
        return 2;
    }
    if (!screen_open({}, width, height)) return 1;
    install_if_missing(own_folder);
    Host host(plugin);
    if (!host.create_window()) {
        report("the home screen's window cannot be created");
        return 1;
    }
    return host.run();
}

}  // namespace platform

// The explorer's two tap-and-hold menus in the application's smoke test: the panel
// over a Document in a host form of the main skin, each list's menu opened as a
// window with the English texts; the picture is taken while the file list's menu
// shows, and Escape closes each menu.
#include <functional>
#include <string>

#include "explorer_smoke_host.h"
#include "platform/screen.h"
#include "platform/window.h"

namespace {

// What the helper window does on its timer inside a menu's loop (a timer comes
// once nothing else is queued, so the menu has been drawn).
std::function<void()> g_step;

platform::LResult step_proc(platform::Hwnd h, uint32_t m, platform::WParam w, platform::LParam l) {
    if (m != platform::WM_TIMER) return platform::default_window_proc(h, m, w, l);
    platform::kill_timer(h, 1);
    auto step = std::move(g_step);
    g_step = nullptr;
    if (step) step();
    return 0;
}

// The host form; while its picture is taken it goes by a name of its own, so that
// the picture of the menu does not replace the panel's own.
class MenuHost : public fw::TestForm {
  public:
    using TestForm::TestForm;
    void check_as(const smoke::Check& check, std::u16string_view shown_name) {
        const std::u16string own = name;
        name = shown_name;
        check(*this);
        name = own;
    }
};

void escape() {
    platform::input_key(platform::VK_ESCAPE, true);
    platform::input_key(platform::VK_ESCAPE, false);
}

void open_explorer_menus(smoke::AppSmokeTest& bench, const smoke::Check& check) {
    smoke::ExplorerOnHost<MenuHost> explorer(bench);
    MenuHost& host = explorer.host;
    PanelFileExplorer& panel = explorer.panel;

    platform::register_class(platform::WndClass{0, &step_proc, u"ExplorerMenusSmoke"});
    const platform::Hwnd stepper =
        platform::create_window(0, u"ExplorerMenusSmoke", u"", platform::WS_POPUP, 0, 0, 1, 1, {});
    platform::show_menu_windows(true);
    struct Menu {
        ControlListFiles* list;
        size_t items;  // separators aside, the sub-menu's own included
        bool picture;
    } menus[] = {{&panel.get_file_list(), 16, true}, {&panel.get_playlist_list(), 8, false}};
    for (const Menu& menu : menus) {
        platform::clear_modal_history();
        g_step = [&] {
            if (menu.picture) host.check_as(check, u"ExplorerMenus");
            escape();
        };
        platform::set_timer(stepper, 1, 10);
        platform::advance_clock(10);
        panel.on_cell_context(menu.list, skinner::GridCellEvent{2, 0, {}, {20, 60}, false});
        const auto shown = platform::modal_history();
        EXPECT_EQ(shown.size(), 1u);
        if (shown.empty()) continue;
        size_t items = 0;
        for (const platform::ShownMenuItem& e : shown[0].entries)
            if (!(e.flags & platform::MF_SEPARATOR)) ++items;
        EXPECT_EQ(items, menu.items);
    }
    platform::show_menu_windows(false);
    platform::destroy_window(stepper);
    platform::clear_modal_history();
}

const smoke::RegisterRows kRows({{smoke::Skin::Main, u"ExplorerMenus", open_explorer_menus}});

const smoke::RegisterKeys kKeys({u"Cut", u"Copy", u"Paste", u"Delete", u"Rename", u"NewFolder", u"NewPlaylist",
                                 u"Beam", u"Infrared", u"Mail", u"Bookmarks", u"Id3Tags", u"WavToMp3", u"Route",
                                 u"Properties", u"Refresh", u"AddFile", u"AddFolder", u"SelectAll", u"on_delete",
                                 u"on_delete_caption", u"form.Convert.frmCaption.Text",
                                 u"on_not_enough_storage_memory"});

}  // namespace

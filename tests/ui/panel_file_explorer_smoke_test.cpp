// The file explorer panel in the application's smoke test: until the main window
// holds it, a host form of the main skin, as large as the panel's template form,
// carries the panel over a Document; the keys the panel translates.
#include <memory>

#include "app/document.h"
#include "app_smoke.h"
#include "skinner/default_skin_fixture.h"
#include "ui/panel_file_explorer.h"

namespace {

using skinner::Point;

void open_explorer(smoke::AppSmokeTest& bench, const smoke::Check& check) {
    Document doc;
    skinner::Properties& main = bench.store(smoke::Skin::Main);
    fw::TestForm host(nullptr, &main, u"PanelFileExplorer", &bench.get_journal());
    host.reload_skin();
    const double scale = main.get_scale();
    const Point size = host.get_skin_size();
    fw::Kind<PanelFileExplorer> panel(&host, u"ExplorerPanel", Point{},
                                      Point{int32_t(size.x / scale), int32_t(size.y / scale)});
    bench.show(host);
    // Below the taskbar strip, where the main window holds the panel.
    host.move_window(Point{0, platform::taskbar_height(bench.get_screen().x)}, size);
    bench.pump();
    check(host);
}

const smoke::RegisterRows kRows({{smoke::Skin::Main, u"PanelFileExplorer", open_explorer}});

const smoke::RegisterKeys kKeys({u"ShowFolder", u"RecordOperation", u"Overwrite", u"Append", u"Insert", u"Cut",
                                 u"Copy", u"Paste", u"Delete", u"MoveUp", u"MoveDown", u"on_create_folder_error",
                                 u"on_create_folder_error_caption"});

}  // namespace

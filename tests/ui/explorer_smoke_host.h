// The file explorer panel as the application's smoke test holds it: a Document, a
// host form of the main skin as large as the panel's template form, and the panel
// over it, shown below the taskbar strip where the main window holds it.
#pragma once

#include "app/document.h"
#include "app_smoke.h"
#include "skinner/default_skin_fixture.h"
#include "ui/panel_file_explorer.h"

namespace smoke {

template <typename Host = fw::TestForm>
struct ExplorerOnHost {
    explicit ExplorerOnHost(AppSmokeTest& bench)
        : main(bench.store(Skin::Main)),
          host(nullptr, &main, u"PanelFileExplorer", &bench.get_journal()),
          panel(&host, u"ExplorerPanel", Point{}, reloaded_size(host, main.get_scale())) {
        bench.show(host);
        host.move_window(Point{0, platform::taskbar_height(bench.get_screen().x)}, host.get_skin_size());
        bench.pump();
    }

    // The panel's size in skin units, once the host has its template form.
    static Point reloaded_size(Host& form, double scale) {
        form.reload_skin();
        const Point size = form.get_skin_size();
        return Point{int32_t(size.x / scale), int32_t(size.y / scale)};
    }

    Document doc;
    skinner::Properties& main;
    Host host;
    fw::Kind<PanelFileExplorer> panel;
};

}  // namespace smoke

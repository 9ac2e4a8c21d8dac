// The file explorer panel in the application's smoke test: until the main window
// holds it, a host form of the main skin, as large as the panel's template form,
// carries the panel over a Document; the keys the panel translates.
#include "explorer_smoke_host.h"

namespace {

void open_explorer(smoke::AppSmokeTest& bench, const smoke::Check& check) {
    smoke::ExplorerOnHost<> explorer(bench);
    check(explorer.host);
}

const smoke::RegisterRows kRows({{smoke::Skin::Main, u"PanelFileExplorer", open_explorer}});

const smoke::RegisterKeys kKeys({u"ShowFolder", u"RecordOperation", u"Overwrite", u"Append", u"Insert", u"Cut",
                                 u"Copy", u"Paste", u"Delete", u"MoveUp", u"MoveDown", u"on_create_folder_error",
                                 u"on_create_folder_error_caption"});

}  // namespace

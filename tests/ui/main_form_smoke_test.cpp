// The main window joins the application's smoke test: built with a Document of the
// default settings on the main skin of each screen and shown.
#include "app/document.h"
#include "app_smoke.h"
#include "ui/main_form.h"

namespace {

void open_main(smoke::AppSmokeTest& bench, const smoke::Check& check) {
    Document document;
    MainForm form(&bench.store(smoke::Skin::Main), u"Main");
    form.reload_skin();
    form.show(true);
    bench.pump();
    check(form);
}

const smoke::RegisterRows kMain({{smoke::Skin::Main, u"Main", open_main}});
const smoke::RegisterKeys kMainKeys(
    {u"File", u"Settings", u"Help", u"About", u"Exit", u"on_recording_error", u"on_recording_error_caption", u"NO_WMA", u"NO_WMA_CAPTION"});

}  // namespace

// The file and folder pickers in the application's smoke test, and the keys of the
// file list's header.
#include "app_smoke.h"
#include "ui/select_forms.h"

namespace {

template <class Picker>
void open_picker(smoke::AppSmokeTest& bench, const smoke::Check& check) {
    Picker form(&bench.parent(), &bench.store(smoke::Skin::Settings));
    bench.run_modal(form, {[&] { check(form); }}, [&] { form.exec(); });
    EXPECT_FALSE(form.is_visible());
}

const smoke::RegisterRows kPickerRows({
    {smoke::Skin::Settings, u"SelectFiles", open_picker<SelectFileForm>},
    {smoke::Skin::Settings, u"SelectFolder", open_picker<SelectFolderForm>},
});
const smoke::RegisterKeys kPickerKeys({u"ControlListFilesHeaderName", u"ControlListFilesHeaderDate",
                                       u"ControlListFilesHeaderSize"});

}  // namespace

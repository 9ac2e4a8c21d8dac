// The main window joins the application's smoke test: built with a Document of the
// default settings on the main skin of each screen and shown, its soft-key bar with
// the file operations, the record operations and a playlist's; and the main skin's
// combo drop-down, as the file explorer's folder combo opens it over the window.
#include <functional>

#include "app/document.h"
#include "base/utf.h"
#include "support/test_support.h"
#include "app_smoke.h"
#include "ui/main_form.h"

namespace {

void with_main_shown(smoke::AppSmokeTest& bench, const std::function<void(MainForm&)>& use) {
    Document document;
    MainForm form(&bench.store(smoke::Skin::Main), u"Main");
    form.reload_skin();
    form.show(true);
    bench.pump();
    use(form);
}

void open_main(smoke::AppSmokeTest& bench, const smoke::Check& check) {
    with_main_shown(bench, [&](MainForm& form) { check(form); });
}

void open_folder_dropdown(smoke::AppSmokeTest& bench, const smoke::Check& check) {
    with_main_shown(bench, [&](MainForm& form) {
        skinner::ControlComboBoxFolderTree& combo = form.get_explorer().get_folder_combo();
        // The combo's button sits in the combo, in the explorer panel: its place on the form.
        skinner::Control& button = combo.get_button();
        skinner::Point at = button.get_position() + button.get_size() / 2;
        for (skinner::Container* up = button.get_parent(); up && up != &form;) {
            auto* control = dynamic_cast<skinner::Control*>(up);
            if (!control) break;
            at = at + control->get_position();
            up = control->get_parent();
        }
        bench.tap(form, at);
        ASSERT_TRUE(combo.is_dropped_down());
        check(*combo.get_dropdown());
        combo.close_dropdown();
        bench.pump();
    });
}

// The soft-key bar's other states: the record operations, and a playlist shown.
void open_main_record_operations(smoke::AppSmokeTest& bench, const smoke::Check& check) {
    with_main_shown(bench, [&](MainForm& form) {
        form.get_explorer().execute_command(u"RecordOperation");
        bench.pump();
        check(form);
    });
}

void open_main_playlist(smoke::AppSmokeTest& bench, const smoke::Check& check) {
    const auto list = test::make_temp_subdir("smoke_playlist") / "list.m3u";
    test::write_file(list, std::string());
    with_main_shown(bench, [&](MainForm& form) {
        form.get_explorer().show_folder(liba::from_utf8(list.string()), true);
        bench.pump();
        check(form);
    });
}

const smoke::RegisterRows kMain({{smoke::Skin::Main, u"Main", open_main},
                                 {smoke::Skin::Main, u"Main", open_main_record_operations},
                                 {smoke::Skin::Main, u"Main", open_main_playlist},
                                 {smoke::Skin::Main, u"ComboDropdown", open_folder_dropdown}});
const smoke::RegisterKeys kMainKeys(
    {u"File", u"Settings", u"Help", u"About", u"Exit", u"on_recording_error", u"on_recording_input_error", u"on_insert_error", u"on_insert_stopped_error", u"on_insert_full_error", u"on_recording_error_caption", u"on_recording_close_error",
     u"on_recording_close_error_caption", u"on_insert_recovered", u"on_insert_waiting", u"on_recording_waiting", u"on_chunks_waiting",
     u"on_chunks_unfit", u"on_files_more", u"NO_WMA", u"NO_WMA_CAPTION",
     u"on_record_start_error", u"on_record_file_error", u"on_record_format_error", u"on_record_into_ogg_error",
     u"on_save_bookmark_error", u"on_save_bookmark_error_caption", u"on_record_chunks_error",
     u"on_record_chunks_too_large", u"on_record_in_use_error", u"on_record_layout_error", u"on_record_note_error",
     u"on_record_tag_block_error", u"on_record_variable_rate_error", u"on_schedule_missed",
     u"on_schedule_start_error"});

}  // namespace

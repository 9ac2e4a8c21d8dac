// The file operations' forms in the application's smoke test: both questions, the
// error and the progress form, with the texts the explorer gives them, and every
// key of their texts.
#include "app/app_helpers.h"
#include "app_smoke.h"
#include "ui/dialogs/confirm_form.h"
#include "ui/dialogs/error_form.h"
#include "ui/dialogs/file_progress_form.h"

namespace {

using smoke::AppSmokeTest;
using smoke::Check;
using smoke::Skin;

// Looks the key up in the Settings store's language and puts the file name in place of each
// "%src%", so a text such as "... %src% ..." shows "Interview 3.wav", the same name the progress
// form's file frame gets.
std::u16string text(AppSmokeTest& bench, std::u16string_view key) {
    return replace_all(bench.store(Skin::Settings).translate(key), u"%src%", u"Interview 3.wav");
}

// Both question rows use the read-only delete texts; only the form name given to the constructor
// differs, so each row builds its own named form.
void open_question(AppSmokeTest& bench, const Check& check, const char16_t* name) {
    ConfirmForm form(&bench.parent(), &bench.store(Skin::Settings), name);
    form.set_texts(text(bench, u"on_delete_read_only_caption"), text(bench, u"on_delete_read_only"));
    // The check runs inside the modal loop while the form is open; capturing the form by reference
    // holds because it outlives run_modal.
    bench.run_modal(form, {[&] { check(form); }});
}

void open_error(AppSmokeTest& bench, const Check& check) {
    ErrorForm form(&bench.parent(), &bench.store(Skin::Settings));
    form.set_texts(text(bench, u"on_copy_error_caption"), text(bench, u"on_copy_error"));
    bench.run_modal(form, {[&] { check(form); }});
}

// Never modal: shown while its owner works, as the explorer shows it.
void open_progress(AppSmokeTest& bench, const Check& check) {
    FileProgressForm form(&bench.parent(), &bench.store(Skin::Settings));
    // The progress form has no set_texts, so its frames are filled one by one.
    form.frmCaption.set_text(text(bench, u"on_progress_copy_caption"));
    form.frmMessage.set_text(text(bench, u"on_progress_copy"));
    form.frmFileName.set_text(u"Interview 3.wav");
    // Half the file and a quarter of the total, so the two bars show different partial fills.
    form.pbProgressFile.set_value(0.5);
    form.pbProgressTotal.set_value(0.25);
    bench.show(form);
    check(form);
    // Nothing closes a form shown without a modal loop, so it is hidden here once checked.
    form.set_visible(false);
}

// One row per form name under the Settings skin, each with the function that opens and checks it.
const smoke::RegisterRows kRows({
    {Skin::Settings, u"Confirm5Way", [](AppSmokeTest& b, const Check& c) { open_question(b, c, u"Confirm5Way"); }},
    {Skin::Settings, u"ConfirmYesNo", [](AppSmokeTest& b, const Check& c) { open_question(b, c, u"ConfirmYesNo"); }},
    {Skin::Settings, u"Error", open_error},
    {Skin::Settings, u"FileProgress", open_progress},
});

// Every text key of the file operations, including the delete, move and overwrite ones that no row
// opens here.
const smoke::RegisterKeys kKeys({
    u"on_progress_delete_caption",
    u"on_progress_delete",
    u"on_progress_copy_caption",
    u"on_progress_copy",
    u"on_progress_move_caption",
    u"on_progress_move",
    u"on_delete_read_only_caption",
    u"on_delete_read_only",
    u"on_overwrite_caption",
    u"on_overwrite",
    u"on_overwrite_read_only_caption",
    u"on_overwrite_read_only",
    u"on_move_read_only_caption",
    u"on_move_read_only",
    u"on_recursive_operation_error_caption",
    u"on_recursive_operation_error",
    u"on_self_operation_error_caption",
    u"on_self_operation_error",
    u"on_delete_error_caption",
    u"on_delete_error",
    u"on_copy_error_caption",
    u"on_copy_error",
    u"on_move_error_caption",
    u"on_move_error",
    u"on_held_by_recording_caption",
    u"on_held_by_recording",
    u"on_held_by_player_caption",
    u"on_held_by_player",
    u"on_name_too_long_caption",
    u"on_name_too_long",
    u"on_unreachable_entry_caption",
    u"on_unreachable_entry",
    u"on_unreachable_entry_more",
});

}  // namespace

// A desktop keyboard's Escape on the secondary forms of the default skin: a dialog
// answers it as its Cancel, else its No, else its title-bar OK or close button
// would, else it is closed as by its window (never through an OK that keeps an
// edit); a form without a parent form (the main window's place) stays open.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../form_answers.h"
#include "ui/dialogs/about_form.h"
#include "ui/dialogs/confirm_form.h"
#include "ui/dialogs/error_form.h"
#include "ui/id3_tag_form.h"
#include "ui/select_forms.h"

namespace {

using ui_test::FormAnswers;

void press_escape() {
    platform::input_key(platform::VK_ESCAPE, true);
    platform::input_key(platform::VK_ESCAPE, false);
}

class EscapeKey : public ui_test::FormsTest {};

TEST_F(EscapeKey, ADialogAnswersAsItsCancelNoOrCloseButtonOrItsWindowsCloseWould) {
    struct Case {
        const char* what;
        std::function<std::string(skinner::Form* owner, skinner::Properties* skin)> run;
        std::string result;
    };
    const Case cases[] = {
        {"five answers: Cancel",
         [](skinner::Form* o, skinner::Properties* s) {
             ConfirmForm form(o, s, u"Confirm5Way");
             return std::to_string(form.ask());
         },
         std::to_string(ConfirmForm::CANCEL)},
        {"yes or no: No",
         [](skinner::Form* o, skinner::Properties* s) {
             ConfirmForm form(o, s, u"ConfirmYesNo");
             return std::to_string(form.ask());
         },
         std::to_string(ConfirmForm::NO)},
        {"error: its close button",
         [](skinner::Form* o, skinner::Properties* s) {
             ErrorForm form(o, s);
             form.run();
             return std::string(form.is_visible() ? "open" : "closed");
         },
         "closed"},
        {"about: the window's close",
         [](skinner::Form* o, skinner::Properties* s) {
             AboutForm form(o, s, u"AboutForm");
             form.exec();
             return std::string(form.is_visible() ? "open" : "closed");
         },
         "closed"},
        {"tag editor: left without its OK",
         [](skinner::Form* o, skinner::Properties* s) {
             Id3TagForm form(o, s);
             audio::ID3Tag tag;
             return std::string(form.edit(tag) ? "confirmed" : "left");
         },
         "left"},
        {"folder picker: Cancel, not OK",
         [](skinner::Form* o, skinner::Properties* s) {
             SelectFolderForm form(o, s);
             return std::string(form.exec() ? "confirmed" : "cancelled");
         },
         "cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // FormAnswers fails the test when the form is still open after the key.
        FormAnswers answers({u""}, [](skinner::Form&) { press_escape(); });
        EXPECT_EQ(c.run(owner.get(), settings.get()), c.result);
        EXPECT_EQ(answers.shown.size(), 1u);
    }
}

TEST_F(EscapeKey, AFormWithoutParentStaysOpen) {
    ConfirmForm form(nullptr, settings.get(), u"Confirm5Way");
    bool open_after_escape = false;
    run_modal(form, {press_escape, [&] { open_after_escape = form.is_visible(); }});
    EXPECT_TRUE(open_after_escape);
    EXPECT_EQ(form.get_answer(), ConfirmForm::NO);  // closed by the window's close, not by Cancel
}

}  // namespace

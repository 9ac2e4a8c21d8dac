// The question, error and progress forms of the file operations: each question
// answers with the code of the button that closed it (1 when closed otherwise),
// the error form closes through its skin's button, and the reviewed pictures of
// the four forms in the default skin; and every secondary form titles its window.
#include <gtest/gtest.h>

#include <string>

#include "../form_answers.h"
#include "ui/dialogs/confirm_form.h"
#include "ui/dialogs/error_form.h"
#include "ui/dialogs/file_progress_form.h"

namespace {

using skinner::Point;
using ui_test::FormAnswers;

class FileOperationForms : public ui_test::FormsTest {};

TEST_F(FileOperationForms, AQuestionAnswersWithTheButtonThatClosedIt) {
    struct Case {
        const char16_t* form;
        const char16_t* button;  // null: the window's own close
        int answer;
    };
    const Case cases[] = {
        {u"Confirm5Way", u"btnYes", ConfirmForm::YES},
        {u"Confirm5Way", u"btnNo", ConfirmForm::NO},
        {u"Confirm5Way", u"btnYesAll", ConfirmForm::YES_TO_ALL},
        {u"Confirm5Way", u"btnNoAll", ConfirmForm::NO_TO_ALL},
        {u"Confirm5Way", u"btnCancel", ConfirmForm::CANCEL},
        {u"ConfirmYesNo", u"btnYes", ConfirmForm::YES},
        {u"ConfirmYesNo", u"btnNo", ConfirmForm::NO},
        {u"ConfirmYesNo", nullptr, ConfirmForm::NO},
        {u"Confirm5Way", nullptr, ConfirmForm::NO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fw::narrow(c.form) + " " + (c.button ? fw::narrow(c.button) : "closed"));
        ConfirmForm form(owner.get(), settings.get(), c.form);
        form.set_texts(u"", u"Replace a.wav?");
        if (c.button) {
            FormAnswers answers({c.button});
            EXPECT_EQ(form.ask(), c.answer);
            ASSERT_EQ(answers.shown.size(), 1u);
            // An empty caption leaves the title empty and the question shows alone.
            EXPECT_EQ(answers.shown[0].caption, "");
            EXPECT_EQ(answers.shown[0].message, "Replace a.wav?");
        } else {
            run_modal(form, {});
            EXPECT_EQ(form.get_answer(), c.answer);
        }
        EXPECT_FALSE(form.is_visible());
    }
}

TEST_F(FileOperationForms, TheErrorFormClosesThroughItsSkinButton) {
    ErrorForm form(owner.get(), settings.get());
    form.set_texts(u"Cannot copy", u"a.wav could not be copied.");
    FormAnswers answers({u"btnClose"});
    form.run();
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].form, "Error");
    EXPECT_EQ(answers.shown[0].caption, "Cannot copy");
    EXPECT_EQ(answers.shown[0].message, "a.wav could not be copied.");
}

// Each form with its texts, as users see it, at both orientations of each scale.
class FileOperationFormPictures : public fw::DefaultSkinFixture {
  protected:
    template <class F>
    void picture(F& form, Point screen, const std::string& name) {
        show(form);
        platform::set_window_text(form.get_hwnd(), u"Tolvane");
        pump();
        expect_screen_matches("file_operations_" + name + "_" + std::to_string(screen.x) + "x" +
                              std::to_string(screen.y) + ".png");
    }
};

TEST_F(FileOperationFormPictures, EachFormInTheDefaultSkin) {
    for (Point screen : {Point{240, 320}, Point{640, 480}}) {
        SCOPED_TRACE(fw::str(screen));
        open_screen(screen.x, screen.y);
        platform::set_test_font(0);  // the real face
        skinner::Properties skin(fw::default_skin("Settings.skin"), screen);
        ASSERT_TRUE(skin.has_skin());
        {
            ConfirmForm form(nullptr, &skin, u"Confirm5Way");
            form.set_texts(u"Replace file", u"Interview 3.wav already exists. Replace it?");
            picture(form, screen, "confirm5way");
        }
        {
            ConfirmForm form(nullptr, &skin, u"ConfirmYesNo");
            form.set_texts(u"Replace file", u"Interview 3.wav already exists. Replace it?");
            picture(form, screen, "confirmyesno");
        }
        {
            ErrorForm form(nullptr, &skin);
            form.set_texts(u"Cannot copy", u"Interview 3.wav could not be copied.");
            picture(form, screen, "error");
        }
        {
            FileProgressForm form(nullptr, &skin);
            form.frmCaption.set_text(u"Copy");
            form.frmMessage.set_text(u"Copying files...");
            form.frmFileName.set_text(u"Interview 3.wav");
            form.pbProgressFile.set_value(0.6);
            form.pbProgressTotal.set_value(0.25);
            picture(form, screen, "progress");
        }
        EXPECT_TRUE(platform::modal_history().empty());  // no picture failed to load
    }
}

}  // namespace

namespace {

// The taskbar shows the foreground form's title: no secondary form may leave it at
// the "Loading..." its window is created with.
TEST_F(FileOperationForms, EverySecondaryFormTitlesItsWindow) {
    for (const char16_t* name : {u"Error", u"Confirm5Way", u"ConfirmYesNo", u"FileProgress", u"SaveActiveBuffer",
                                 u"AboutForm", u"Settings", u"SelectFiles", u"SelectFolder", u"Convert", u"Beam",
                                 u"Properties", u"Id3Tags"}) {
        SCOPED_TRACE(fw::narrow(name));
        fw::TestForm form(owner.get(), settings.get(), name, &journal);
        show(form);
        const std::u16string title = platform::get_window_text(form.get_hwnd());
        EXPECT_FALSE(title.empty() || title == u"Loading...") << fw::narrow(title);
    }
}

}  // namespace

// The question, error and progress forms of the file operations: each question
// answers with the code of the button that closed it (1 when closed otherwise),
// the error form closes through its skin's button, and the reviewed pictures of
// the four forms in the default skin; and every secondary form titles its window.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../form_answers.h"
#include "app/app_helpers.h"
#include "skinner/form_registry.h"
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

// Every word of a message shows inside its form, on every screen the forms are drawn
// for: a long path is cut after its "/", a word longer than the frame anywhere, and
// the form grows to hold the lines above its buttons; never past the work area, where
// Down scrolls the lines that do not fit into the frame, one after another.
TEST_F(FileOperationFormPictures, EveryWordOfALongMessageShowsInsideItsForm) {
    const std::u16string path = u"docs/Recordings from the weekly planning meetings/January and February/Old takes";
    const std::u16string word = u"Besprechungsaufnahmeprotokollzusammenfassungsentwurfsdateiname.wav";
    // Paths of 500 and of 4000 characters (Linux takes up to 4096 bytes).
    auto long_path = [&](size_t length) {
        std::u16string p;
        while (p.size() < length) p += path + u"/";
        return p.substr(0, length);
    };
    struct Case {
        const char16_t* form;
        const char16_t* key;
        std::u16string src, dst;
    };
    const Case cases[] = {
        {u"Error", u"on_copy_error", path, u""},
        {u"Error", u"on_recursive_operation_error", path, path + u"/Old takes/Kept"},
        {u"Error", u"on_copy_error", word, u""},
        {u"ConfirmYesNo", u"on_delete_read_only", path, u""},
        {u"Confirm5Way", u"on_overwrite", u"", path + u"/" + word},
        {u"Error", u"on_copy_error", long_path(500), u""},
        {u"Error", u"on_copy_error", long_path(4000), u""},
        {u"ConfirmYesNo", u"on_delete_read_only", long_path(500), u""},
        {u"Confirm5Way", u"on_overwrite", u"", long_path(4000)},
    };
    for (Point screen : {Point{240, 320}, Point{480, 640}, Point{320, 240}, Point{640, 480}}) {
        open_screen(screen.x, screen.y);
        platform::set_test_font(0);  // the real face
        skinner::Properties skin(fw::default_skin("Settings.skin"), screen);
        ASSERT_TRUE(skin.has_skin());
        ASSERT_TRUE(skin.load_language(
            liba::from_utf8((std::filesystem::path(TOLVANE_BIN_DIR) / "English.ln1").string())));
        Point area_position, area_size;
        for (const Case& c : cases) {
            const std::u16string message =
                replace_all(replace_all(skin.translate(c.key), u"%src%", c.src), u"%dst%", c.dst);
            SCOPED_TRACE(fw::str(screen) + " " + fw::narrow(c.form) + " " + fw::narrow(message));
            std::unique_ptr<skinner::Form> form;
            if (c.form == std::u16string_view(u"Error")) {
                auto error = std::make_unique<ErrorForm>(nullptr, &skin);
                error->set_texts(u"Cannot copy", message);
                form = std::move(error);
            } else {
                auto confirm = std::make_unique<ConfirmForm>(nullptr, &skin, c.form);
                confirm->set_texts(u"Replace file", message);
                form = std::move(confirm);
            }
            show(*form);
            skinner::get_work_area(area_position, area_size);
            auto* frame = dynamic_cast<skinner::ControlFrame*>(ui_test::find_control(*form, u"frmMessage"));
            ASSERT_NE(frame, nullptr);
            // No word lost: the lines hold the whole text but the blanks they broke at.
            std::u16string joined, words;
            for (const std::u16string& line : frame->get_lines()) joined += line;
            for (char16_t ch : message)
                if (ch != u' ') words += ch;
            std::erase(joined, u' ');
            EXPECT_EQ(joined, words);
            // Each line within the frame's width; the lines shown within its height, from
            // the first, and Down brings each later one in until the last has shown.
            const Point room = frame->get_size() - frame->get_border_min() - frame->get_border_max();
            const std::vector<std::u16string>& lines = frame->get_lines();
            for (const std::u16string& line : lines)
                EXPECT_LE(frame->text_font().measure_text(line).x, room.x) << fw::narrow(line);
            EXPECT_EQ(frame->first_shown_line(), 0u);
            size_t shown_to = 0;  // the lines before it have shown
            for (size_t presses = 0; presses <= lines.size(); ++presses) {
                const size_t first = frame->first_shown_line(), count = frame->shown_line_count();
                ASSERT_LE(first, shown_to);
                ASSERT_LE(first + count, lines.size());
                int32_t height = 0;
                for (size_t i = first; i < first + count; ++i)
                    height += frame->text_font().measure_text(lines[i]).y;
                EXPECT_LE(height, room.y);
                shown_to = std::max(shown_to, first + count);
                if (shown_to == lines.size() || !form->on_key_down(skinner::KEY_DOWN)) break;
            }
            EXPECT_EQ(shown_to, lines.size());
            // Above the buttons, and the whole form on the screen's free area.
            const int32_t bottom = frame->get_position().y + frame->get_size().y;
            for (skinner::Control* c : form->get_controls()) {
                if (c->get_name().starts_with(u"btn") && c->get_size().y > 0) {
                    EXPECT_LE(bottom, c->get_position().y) << fw::narrow(c->get_name());
                }
            }
            const Point at = form->get_window_position(), size = form->get_window_size();
            EXPECT_GE(at.y, area_position.y);
            EXPECT_LE(at.y + size.y, area_position.y + area_size.y);
            EXPECT_LE(at.x + size.x, area_position.x + area_size.x);
        }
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

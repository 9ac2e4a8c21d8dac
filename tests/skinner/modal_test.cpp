// Modal runs: nesting, which forms are disabled and re-enabled, refused and double
// closes, a close while a long operation pumps, WM_QUIT, and the skin reload that
// walks the live forms.
#include <gtest/gtest.h>

#include "framework_fixture.h"
#include "platform/messages.h"

namespace {

using fw::RecordingControl;
using fw::TestForm;
using skinner::Point;

// Runs forms modally and records the test's own steps apart from the form and control lines.
class ModalTest : public fw::FrameworkTest {
  protected:
    // The prefix keeps these lines apart from the form and control notes in the same journal.
    void note(const std::string& what) { journal.push_back("step:" + what); }
    std::vector<std::string> steps() const {
        std::vector<std::string> out;
        for (const std::string& l : journal)
            if (l.starts_with("step:")) out.push_back(l);
        return out;
    }
    // Reads the native window's enabled state, which modal runs change.
    static bool enabled(skinner::Form& f) { return platform::is_window_enabled(f.get_hwnd()); }
};

TEST_F(ModalTest, NestedRunDisablesTheOtherFormsAndReEnablesExactlyThose) {
    TestForm outer(nullptr, props.get(), u"Basic", &journal);
    TestForm bystander(nullptr, props.get(), u"Full", &journal);
    TestForm already_off(nullptr, props.get(), u"Full", &journal);
    // Kept on the heap so the inner step can destroy it while it is disabled.
    auto doomed = std::make_unique<TestForm>(nullptr, props.get(), u"Full", &journal);
    TestForm inner(&outer, props.get(), u"Child", &journal);
    // Disabled before either run, so no run ever disabled it.
    platform::enable_window(already_off.get_hwnd(), false);

    // Runs the form modally and calls the steps in turn while its loop runs; steps after the loop
    // ends are never called.
    run_modal(outer, {
                         [&] {
                             note("outer running");
                             EXPECT_EQ(skinner::running_form(), &outer);
                             // The outer form has no parent, so its run leaves other forms
                             // enabled.
                             EXPECT_TRUE(enabled(bystander));  // the outer form has no parent
                             run_modal(inner, {[&] {
                                 note("inner running");
                                 EXPECT_EQ(skinner::running_form(), &inner);
                                 EXPECT_TRUE(inner.is_modal_run());
                                 EXPECT_FALSE(enabled(outer));
                                 EXPECT_FALSE(enabled(bystander));
                                 EXPECT_TRUE(enabled(inner));
                                 // A form the inner run disabled is gone before the run ends;
                                 // re-enabling must not touch it.
                                 doomed.reset();  // destroyed while disabled
                                 // Someone else enables it during the inner run; since the run
                                 // never disabled it, the run must leave it enabled afterwards.
                                 platform::enable_window(already_off.get_hwnd(), true);
                             }});
                             note("inner returned");
                         },
                         [&] {
                             note("outer again");
                             EXPECT_EQ(skinner::running_form(), &outer);
                             EXPECT_TRUE(enabled(outer));
                             EXPECT_TRUE(enabled(bystander));
                             EXPECT_TRUE(enabled(already_off));  // left as someone else set it
                             EXPECT_FALSE(inner.is_visible());
                             EXPECT_TRUE(outer.is_visible());
                         },
                     });
    // The inner run returns before the outer loop takes its next step.
    EXPECT_EQ(steps(), (std::vector<std::string>{"step:outer running", "step:inner running", "step:inner returned",
                                                  "step:outer again"}));
    EXPECT_EQ(skinner::running_form(), nullptr);
    EXPECT_FALSE(outer.is_modal_run());
}

TEST_F(ModalTest, ARefusedCloseKeepsTheFormRunning) {
    TestForm form(nullptr, props.get(), u"Full", &journal);
    // close() is refused, so the loop goes on to the second step, which allows closing again.
    form.allow_close = false;
    run_modal(form, {[&] { form.close(); },
                     [&] {
                         note("still running");
                         EXPECT_TRUE(form.is_visible());
                         form.allow_close = true;
                     }});
    EXPECT_EQ(steps(), (std::vector<std::string>{"step:still running"}));
    EXPECT_FALSE(form.is_visible());
}

TEST_F(ModalTest, ASecondCloseEndsOnlyItsOwnFormsLoop) {
    TestForm outer(nullptr, props.get(), u"Basic", &journal);
    TestForm inner(&outer, props.get(), u"Child", &journal);
    run_modal(outer, {[&] {
                          run_modal(inner, {[&] {
                              // The second close must end only the inner loop, not the outer one.
                              inner.close();  // closed twice, as by a double tap
                              inner.close();
                          }});
                          note("inner returned");
                      },
                      [&] { note("outer still running"); }});
    EXPECT_EQ(steps(), (std::vector<std::string>{"step:inner returned", "step:outer still running"}));
}

TEST_F(ModalTest, ACloseWhileALongOperationPumpsEndsTheLoopOnReturn) {
    TestForm form(nullptr, props.get(), u"Full", &journal);
    run_modal(form, {[&] {
                         form.close();
                         // The close is handled while this step pumps, but the loop ends only
                         // after the step returns, so the next step is skipped.
                         skinner::process_pending_messages();
                         note("operation finished");
                     },
                     [&] { note("not reached: the loop had ended"); }});
    EXPECT_EQ(steps(), (std::vector<std::string>{"step:operation finished"}));
    EXPECT_FALSE(form.is_modal_run());
}

TEST_F(ModalTest, QuitEndsOnlyTheInnermostLoop) {
    TestForm outer(nullptr, props.get(), u"Basic", &journal);
    TestForm inner(&outer, props.get(), u"Child", &journal);
    run_modal(outer, {[&] {
                          // The quit message ends the inner loop, and the outer loop keeps running
                          // its remaining step.
                          run_modal(inner, {[&] { platform::post_quit_message(0); },
                                            [&] { note("not reached: quit ended the inner loop"); }});
                          note("inner returned");
                      },
                      [&] { note("outer still running"); }});
    EXPECT_EQ(steps(), (std::vector<std::string>{"step:inner returned", "step:outer still running"}));
}

TEST_F(ModalTest, ASkinChangeReloadsEveryFormOnItsHandle) {
    TestForm first(nullptr, props.get(), u"Basic", &journal);
    RecordingControl control(&first, u"ctlMin", &journal);
    // A separate properties handle whose form must not reload.
    skinner::Properties other_handle;
    TestForm elsewhere(nullptr, &other_handle, u"", &journal);
    show(first);
    journal.clear();
    // Reloading at 480×640 reloads only controls of forms on this handle, so the form on the other
    // handle adds nothing to the journal.
    props->load_skin(liba::from_utf8(fw::skin_path().string()), Point{480, 640});
    EXPECT_EQ(journal, (std::vector<std::string>{"ctlMin:reload_skin"}));
    EXPECT_EQ(first.get_window_size(), (Point{480, 536}));  // scale 2
}

}  // namespace

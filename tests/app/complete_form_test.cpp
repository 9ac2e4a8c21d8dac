// The buffer-flush form over a real record buffer whose sink the test holds: the bar
// follows the written share of the blocks queued at the start, and the form closes
// itself once the buffer is idle, on the virtual clock.
#include "app/complete_form.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "skinner/framework_fixture.h"
#include "support/held_sink.h"

namespace {

using skinner::Point;

class CompleteFormTest : public fw::FrameworkTest {
  protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        settings = std::make_unique<skinner::Properties>(
            liba::from_utf8((std::filesystem::path(TOLVANE_BIN_DIR) / "Settings.skin").string()), Point{240, 320});
        ASSERT_TRUE(settings->has_skin());
    }
    void TearDown() override {
        settings.reset();
        FrameworkTest::TearDown();
    }
    // The form's timer is due 100 ms after it started; moves the clock there.
    static void tick() {
        platform::advance_clock(100);
        pump();
    }

    std::unique_ptr<skinner::Properties> settings;
};

TEST_F(CompleteFormTest, TheBarShowsTheWrittenShareAndAnIdleBufferClosesTheFormAndEndsItsRun) {
    test::HeldBuffer held;
    test::queue_blocks(held.buffer, 40, 100);
    held.sink.wait_entered(1);  // one block being written, 39 waiting: 40 in all
    fw::TestForm parent(nullptr, props.get(), u"Basic", &journal);
    show(parent);
    CompleteForm form(&parent, *settings, &held.buffer);
    EXPECT_EQ(form.get_initial_count(), 40);

    run_modal(form, {[&] {
                         EXPECT_TRUE(form.is_visible());
                         held.sink.allow(30);
                         held.sink.wait_entered(31);  // 30 written, the 31st held: 10 left
                         platform::advance_clock(100);
                     },
                     [&] {
                         EXPECT_DOUBLE_EQ(form.pbProgress.get_value(), 0.75);
                         EXPECT_TRUE(form.is_visible());
                         // The last block still being written keeps the form open.
                         held.sink.allow(9);
                         held.sink.wait_entered(40);
                         platform::advance_clock(100);
                     },
                     [&] {
                         EXPECT_TRUE(form.is_visible());
                         EXPECT_EQ(held.buffer.get_queued_count(), 1);
                         held.sink.release();
                         ASSERT_TRUE(held.buffer.wait_until_drained(10000));
                         platform::advance_clock(100);
                     },
                     [&] { journal.push_back("step:not reached: the form closed itself"); }});
    EXPECT_TRUE(lines("step:").empty());
    EXPECT_FALSE(form.is_visible());
    EXPECT_DOUBLE_EQ(form.pbProgress.get_value(), 1.0);
    EXPECT_EQ(held.sink.get_passed(), 40);
}

TEST_F(CompleteFormTest, AnEmptyQueueClosesTheFormAtTheFirstTickWithTheBarAtZero) {
    test::HeldBuffer held;
    fw::TestForm parent(nullptr, props.get(), u"Basic", &journal);
    show(parent);
    CompleteForm form(&parent, *settings, &held.buffer);
    show(form);
    EXPECT_EQ(form.get_initial_count(), 0);
    platform::advance_clock(99);
    pump();
    EXPECT_TRUE(form.is_visible());
    platform::advance_clock(1);
    pump();
    EXPECT_FALSE(form.is_visible());
    EXPECT_EQ(form.pbProgress.get_value(), 0.0);
}

}  // namespace

// The schedule page on the default settings skin: which tasks the pickers may add
// (and which message a refusal shows), deleting selected rows, the buttons following
// the selection, a change that is refused putting the task back, and the copy written
// into the record only by apply.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../form_answers.h"
#include "app/app_helpers.h"
#include "app/settings.h"
#include "ui/dialogs/settings_schedule.h"

namespace {

using ui_test::FormAnswers;

// A date-time at minute precision.
os::DateTime at(int year, int month, int day, int hour, int minute) {
    return os::DateTime(platform::SystemTime{uint16_t(year), uint16_t(month), 0, uint16_t(day), uint16_t(hour),
                                             uint16_t(minute), 0, 0});
}
Schedule::Task task(int day, int hour, int minute, int end_day, int end_hour, int end_minute) {
    // Both ends fall in March 2007, so tasks differ only by day and time; task(1, 23, 30, 2, 0,
    // 30) runs from 23:30 on the 1st to 0:30 on the 2nd.
    return {at(2007, 3, day, hour, minute), at(2007, 3, end_day, end_hour, end_minute)};
}
// The date as year-month-day without padding, e.g. "2007-3-1".
std::string date_of(const skinner::ControlCalendar& c) {
    const os::DateTime t = c.get_time();
    return std::to_string(t.get_year()) + "-" + std::to_string(t.get_month()) + "-" + std::to_string(t.get_day());
}
// The time of day without padding, so 12 o'clock reads "12:0".
std::string time_of(const skinner::ControlCalendar& c) {
    const os::DateTime t = c.get_time();
    return std::to_string(t.get_hour()) + ":" + std::to_string(t.get_minute());
}
// Each task as its formatted begin and end in the schedule's order; comparing two such lists
// compares the schedules' contents and order.
std::vector<std::string> texts(const Schedule& schedule) {
    std::vector<std::string> out;
    for (const Schedule::Task& t : schedule.tasks())
        out.push_back(fw::narrow(format_date_time(t.Begin)) + " - " + fw::narrow(format_date_time(t.End)));
    return out;
}

class SettingsScheduleTest : public ui_test::FormsTest {
  protected:
    // Frees the page, then the tab control, then the form, the reverse of the order they are built
    // on each other.
    void TearDown() override {
        page.reset();
        tab.reset();
        form.reset();
        FormsTest::TearDown();
    }

    // The page in the dialog's host form, on a record with these tasks.
    void open(const std::vector<Schedule::Task>& tasks) {
        page.reset();
        tab.reset();
        form.reset();
        // The record is replaced before the new page is built on it, so no task from an earlier
        // case remains.
        record = AppSettings();
        // A negative insert result means the schedule refused the task; the assert then stops open
        // itself.
        for (const Schedule::Task& t : tasks) ASSERT_GE(record.schedule.insert(t), 0);
        form = std::make_unique<fw::TestForm>(owner.get(), settings.get(), u"Settings", &journal);
        tab = std::make_unique<skinner::ControlTabSkinner>(form.get(), u"tabSettings");
        page = std::make_unique<SettingsSchedule>(tab.get(), u"tabSchedule", skinner::MODE_SKIN_KIND, record);
        show(*form);
    }
    // The pickers give this task; the time pickers' own dates differ, so only their
    // times of day count.
    void pick(const Schedule::Task& t) {
        page->calDateBegin.set_time(t.Begin);
        page->calDateEnd.set_time(t.End);
        // Dates that differ from the task's, the end even before the begin, so a test can see the
        // page takes only the time of day from these pickers.
        os::DateTime begin_time = at(1999, 12, 31, t.Begin.get_hour(), t.Begin.get_minute());
        os::DateTime end_time = at(1999, 12, 30, t.End.get_hour(), t.End.get_minute());
        page->calTimeBegin.set_time(begin_time);
        page->calTimeEnd.set_time(end_time);
    }
    // Calls the page's click handler directly, without a tap on the screen.
    void click(skinner::ControlButton& button) { page->on_click(&button, skinner::ClickEvent{}); }
    // The grid's selected rows copied into a vector in their container's order.
    std::vector<int32_t> selected() const {
        const auto& rows = page->grdSchedule.get_selected_rows();
        return {rows.begin(), rows.end()};
    }

    std::unique_ptr<fw::TestForm> form;
    std::unique_ptr<skinner::ControlTabSkinner> tab;
    std::unique_ptr<SettingsSchedule> page;
    AppSettings record;
};

TEST_F(SettingsScheduleTest, AddsATaskUnlessItIsReversedOrOverlapsAnother) {
    const Schedule::Task existing = task(1, 10, 0, 1, 11, 0);
    struct Case {
        const char* what;
        Schedule::Task added;
        const char* message;  // null: inserted
    };
    const Case cases[] = {
        // Reversed and overlapping: only the first test speaks.
        {"reversed", task(1, 10, 30, 1, 10, 15), "The recording would start after it stops."},
        {"equal start and stop", task(1, 12, 0, 1, 12, 0), nullptr},
        {"overlapping", task(1, 10, 30, 1, 11, 30), "The recording overlaps another scheduled recording."},
        {"touching its end", task(1, 11, 0, 1, 12, 0), nullptr},
        {"touching its start", task(1, 9, 0, 1, 10, 0), nullptr},
        {"across midnight", task(1, 23, 30, 2, 0, 30), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open({existing});
        pick(c.added);
        // A message is answered with btnClose; an accepted task queues no answer, and the check
        // below shows no form appeared.
        FormAnswers answers(c.message ? std::vector<std::u16string>{u"btnClose"} : std::vector<std::u16string>{});
        // add_task is true only when the task went into the page's schedule.
        EXPECT_EQ(page->add_task(), c.message == nullptr);
        if (c.message) {
            ASSERT_EQ(answers.shown.size(), 1u);
            EXPECT_EQ(answers.shown[0].form, "Error");
            EXPECT_EQ(answers.shown[0].caption, "Schedule");
            EXPECT_EQ(answers.shown[0].message, c.message);
            // A refused task leaves the page's copy equal to the record's schedule.
            EXPECT_EQ(texts(page->grdSchedule.schedule), texts(record.schedule));
        } else {
            EXPECT_TRUE(answers.shown.empty());
            // The expected schedule is the record's with the task inserted, in the order insert
            // gives.
            Schedule expected = record.schedule;
            ASSERT_GE(expected.insert(c.added), 0);
            EXPECT_EQ(texts(page->grdSchedule.schedule), texts(expected));
        }
    }
}

TEST_F(SettingsScheduleTest, ButtonsStartDisabledAndFollowTheSelection) {
    open({task(1, 10, 0, 1, 11, 0), task(1, 14, 0, 1, 15, 0)});
    // At first Delete, Change and Delete All are all disabled, though there are two tasks; Add is
    // enabled.
    for (skinner::ControlButton* b : {&page->btnDelete, &page->btnChange, &page->btnDeleteAll})
        EXPECT_FALSE(b->is_enabled()) << fw::narrow(b->get_name());
    EXPECT_TRUE(page->btnAdd.is_enabled());

    // A new task between the two: its row alone is selected and its times shown.
    const Schedule::Task added = task(1, 12, 0, 1, 13, 30);
    pick(added);
    click(page->btnAdd);
    // Sorted between the 10:00 and 14:00 tasks, the new task is row 1.
    EXPECT_EQ(selected(), std::vector<int32_t>{1});
    // The time pickers held other dates: now each picker shows the task's own.
    EXPECT_EQ(date_of(page->calDateBegin), "2007-3-1");
    EXPECT_EQ(time_of(page->calTimeBegin), "12:0");
    EXPECT_EQ(date_of(page->calDateEnd), "2007-3-1");
    EXPECT_EQ(time_of(page->calTimeEnd), "13:30");
    EXPECT_EQ(date_of(page->calTimeBegin), "2007-3-1");
    EXPECT_TRUE(page->btnDelete.is_enabled());
    EXPECT_TRUE(page->btnChange.is_enabled());
    EXPECT_TRUE(page->btnDeleteAll.is_enabled());

    // Two rows: delete only; none: nothing but Delete All.
    page->grdSchedule.set_row_selected(2, true);
    EXPECT_TRUE(page->btnDelete.is_enabled());
    EXPECT_FALSE(page->btnChange.is_enabled());
    page->grdSchedule.clear_selection();
    EXPECT_FALSE(page->btnDelete.is_enabled());
    // With no row selected after the add, Delete All stays enabled while Delete is not.
    EXPECT_TRUE(page->btnDeleteAll.is_enabled());

    click(page->btnDeleteAll);
    // Delete All empties the page's copy and then disables itself.
    EXPECT_TRUE(page->grdSchedule.schedule.empty());
    EXPECT_FALSE(page->btnDeleteAll.is_enabled());
    EXPECT_EQ(record.schedule.size(), 2) << "nothing reaches the record before apply";
}

TEST_F(SettingsScheduleTest, DeletesExactlyTheSelectedRows) {
    std::vector<Schedule::Task> five;
    // Five half-hour tasks starting at 1:00 to 5:00 on the same day.
    for (int hour = 1; hour <= 5; ++hour) five.push_back(task(1, hour, 0, 1, hour, 30));
    open(five);
    page->grdSchedule.set_row_selected(1, true);
    page->grdSchedule.set_row_selected(3, true);
    // Rows 1 and 3 go, leaving the 1:00, 3:00 and 5:00 tasks, and the selection is cleared.
    click(page->btnDelete);
    Schedule expected;
    for (int i : {0, 2, 4}) ASSERT_GE(expected.insert(five[size_t(i)]), 0);
    EXPECT_EQ(texts(page->grdSchedule.schedule), texts(expected));
    EXPECT_TRUE(selected().empty());

    // Only apply writes the page's copy into the record.
    page->apply(record);
    EXPECT_EQ(texts(record.schedule), texts(expected));
}

TEST_F(SettingsScheduleTest, AChangeReplacesTheSelectedTaskOrPutsItBackSelected) {
    const Schedule::Task a = task(1, 1, 0, 1, 2, 0), b = task(1, 3, 0, 1, 4, 0), c = task(1, 5, 0, 1, 6, 0);
    open({a, b, c});

    // Refused (it would overlap c): b stays, and its row is the selection again.
    page->grdSchedule.select_only_row(1);
    // 5:30 to 6:30 overlaps c, which runs from 5:00 to 6:00.
    pick(task(1, 5, 30, 1, 6, 30));
    {
        FormAnswers answers({u"btnClose"});
        click(page->btnChange);
        ASSERT_EQ(answers.shown.size(), 1u);
        EXPECT_EQ(answers.shown[0].message, "The recording overlaps another scheduled recording.");
    }
    // b is back unchanged, and its row, 1, is selected again.
    EXPECT_EQ(texts(page->grdSchedule.schedule), texts(record.schedule));
    EXPECT_EQ(selected(), std::vector<int32_t>{1});

    // Taken: b moves after c.
    const Schedule::Task moved = task(1, 7, 0, 1, 8, 0);
    pick(moved);
    click(page->btnChange);
    Schedule expected;
    for (const Schedule::Task& t : {a, c, moved}) ASSERT_GE(expected.insert(t), 0);
    EXPECT_EQ(texts(page->grdSchedule.schedule), texts(expected));
    EXPECT_EQ(selected(), std::vector<int32_t>{2});
}

}  // namespace

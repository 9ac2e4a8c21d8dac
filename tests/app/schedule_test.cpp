/*
 * Tests Schedule, a list of tasks with a Begin and an End kept in Begin order. insert places a
 * task and refuses overlaps, find_current and find_next search by time, and erase and clear remove
 * tasks. save and the element constructor round-trip the tasks through Task elements whose
 * attributes hold dates as text. All times fall on one fixed day, so only hours, minutes and
 * seconds vary.
 */
#include "app/schedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf.h"

namespace {

os::DateTime at(int hour, int minute = 0, int second = 0, int day = 7) {
    os::DateTime t;
    t.set_date(2006, 3, day);
    t.set_time(hour, minute, second);
    return t;
}

Schedule::Task task(int begin_hour, int begin_minute, int end_hour, int end_minute) {
    return {at(begin_hour, begin_minute), at(end_hour, end_minute)};
}

// Two tasks, 8:00–9:00 and 10:00–11:00, leaving a one-hour gap for the insert cases. The EXPECTs
// check that each lands at the returned index.
Schedule morning() {
    Schedule s;
    EXPECT_EQ(s.insert(task(8, 0, 9, 0)), 0);
    EXPECT_EQ(s.insert(task(10, 0, 11, 0)), 1);
    return s;
}

}  // namespace

// -1 is the "none" result of both searches.
TEST(Schedule, EmptyScheduleFindsNothingAndTakesAnyTask) {
    Schedule s;
    EXPECT_EQ(s.find_current(at(8)), -1);
    EXPECT_EQ(s.find_next(at(8)), -1);
    EXPECT_EQ(s.insert(task(8, 0, 9, 0)), 0);
}

// insert returns the index where the task lands, or -1 for an overlap, which leaves the size
// unchanged. Since End is exclusive, a task that only touches a neighbour's Begin or End is not an
// overlap, so 9:00–10:00 fills the gap at index 1.
TEST(Schedule, InsertKeepsOrderAndRefusesOverlaps) {
    struct Case {
        Schedule::Task t;
        int index;
    } cases[] = {
        {task(9, 0, 10, 0), 1},    // touches both neighbours
        {task(8, 30, 8, 45), -1},  // inside the first task
        {task(7, 0, 8, 30), -1},   // runs into the first task
        {task(7, 0, 8, 0), 0},     // ends as the first begins
        {task(11, 0, 12, 0), 2},   // begins as the last ends
    };
    for (const Case& c : cases) {
        Schedule s = morning();
        EXPECT_EQ(s.insert(c.t), c.index) << c.t.Begin.get_hour() << ":" << c.t.Begin.get_minute();
        ASSERT_EQ(s.size(), c.index < 0 ? 2 : 3);
        // Only strict disorder fails, so equal Begins would pass.
        for (int i = 1; i < s.size(); ++i)
            EXPECT_FALSE(s[i].Begin < s[i - 1].Begin);
        if (c.index >= 0) {
            EXPECT_EQ(s[c.index], c.t);
        }
    }
}

// find_current wants Begin <= t < End. find_next wants the first Begin strictly after t, so at
// 8:00 it skips the task beginning then and returns 1, and at 10:00 no later Begin remains.
TEST(Schedule, BeginIsInclusiveAndEndExclusive) {
    const Schedule s = morning();
    EXPECT_EQ(s.find_current(at(8)), 0);
    EXPECT_EQ(s.find_current(at(8, 59, 59)), 0);
    EXPECT_EQ(s.find_current(at(9)), -1);
    EXPECT_EQ(s.find_current(at(7, 59, 59)), -1);
    EXPECT_EQ(s.find_current(at(10, 30)), 1);

    EXPECT_EQ(s.find_next(at(7)), 0);
    EXPECT_EQ(s.find_next(at(8)), 1);  // the running task has begun already
    EXPECT_EQ(s.find_next(at(9, 30)), 1);
    EXPECT_EQ(s.find_next(at(10)), -1);  // a Begin must be later
}

TEST(Schedule, EraseAndClear) {
    Schedule s = morning();
    // Out-of-range indices, above the size or negative, are ignored.
    s.erase(5);
    s.erase(-1);
    ASSERT_EQ(s.size(), 2);
    s.erase(0);
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0], task(10, 0, 11, 0));
    s.clear();
    EXPECT_TRUE(s.empty());
}

// Each task becomes one Task child whose Begin and End attributes are six zero-padded numbers,
// year first. Reading that element back gives an equal schedule.
TEST(Schedule, SavesTaskElementsThatReadBack) {
    const Schedule s = morning();
    XmlNode doc = XmlNode::create_document();
    XmlNode element = doc.append_child(u"Schedule");
    s.save(element);

    ASSERT_EQ(element.get_child_count(), 2);
    std::u16string begin, end;
    EXPECT_EQ(element.get_child_at(0).get_name(), u"Task");
    EXPECT_TRUE(element.get_child_at(0).get_attribute_string(u"Begin", begin));
    EXPECT_TRUE(element.get_child_at(1).get_attribute_string(u"End", end));
    EXPECT_EQ(begin, u"2006 03 07 08 00 00");
    EXPECT_EQ(end, u"2006 03 07 11 00 00");
    EXPECT_EQ(Schedule(element), s);
}

// text_to_time takes exactly six numbers separated by any run of spaces, with or without leading
// zeros or leading spaces, and refuses impossible fields. On failure it leaves the zero date,
// which time_to_text still writes, as "1601 01 01 00 00 00", so every kept value has a readable
// text.
TEST(Schedule, DateTimeTexts) {
    struct Case {
        std::u16string text;
        bool ok;
        os::DateTime value;  // the zero date when not ok
    } cases[] = {
        {u"2006 03 07 08 00 00", true, at(8)},
        {u"2006 3 7 8 0 0", true, at(8)},
        {u"  2006   03 07 08 30 15", true, at(8, 30, 15)},
        {u"2006 03 07 08 00", false, {}},    // a number missing
        {u"", false, {}},
        {u"2006 13 07 08 00 00", false, {}},  // no month 13
        {u"2006 02 30 08 00 00", false, {}},  // no 30 February
        {u"2006 03 07 24 00 00", false, {}},  // no hour 24
        {u"1600 03 07 08 00 00", false, {}},  // before the count begins
    };
    for (const Case& c : cases) {
        os::DateTime value;
        EXPECT_EQ(text_to_time(c.text, value), c.ok) << liba::to_utf8(c.text);
        EXPECT_EQ(value, c.value) << liba::to_utf8(c.text);
        std::u16string text;
        EXPECT_TRUE(time_to_text(value, text));
        // What is kept always writes a text that reads back as itself.
        if (!c.ok) {
            EXPECT_EQ(text, u"1601 01 01 00 00 00");
        }
    }
}

// The element constructor reads every child whatever its name, keeps tasks that overlap, and turns
// an unreadable date into the default Task. It then sorts stably by Begin: the default Task comes
// first, and the Other element, with the same 10:00 Begin as the first Task, stays after it. At
// 9:00 the search finds the 8:00–10:30 task current and the 10:00 task next.
TEST(Schedule, TasksFromAFileAreSortedStablyAndKeptWhole) {
    XmlNode doc = XmlNode::create_document();
    XmlNode element = doc.append_child(u"Schedule");
    auto add = [&](const char16_t* name, const char16_t* begin, const char16_t* end) {
        XmlNode child = element.append_child(name);
        if (begin) child.set_attribute_string(u"Begin", begin);
        if (end) child.set_attribute_string(u"End", end);
    };
    add(u"Task", u"2006 03 07 10 00 00", u"2006 03 07 11 00 00");
    add(u"Task", u"2006 03 07 08 00 00", u"2006 03 07 10 30 00");  // overlaps the first: kept
    add(u"Other", u"2006 03 07 10 00 00", u"2006 03 07 10 15 00");  // the same Begin as the first
    add(u"Task", u"2006 13 07 08 00 00", nullptr);                   // unreadable: the zero date

    const Schedule s(element);
    ASSERT_EQ(s.size(), 4);
    EXPECT_EQ(s[0], Schedule::Task());
    EXPECT_EQ(s[1], task(8, 0, 10, 30));
    EXPECT_EQ(s[2], task(10, 0, 11, 0));
    EXPECT_EQ(s[3], task(10, 0, 10, 15));
    // The searches work on what was read.
    EXPECT_EQ(s.find_current(at(9)), 1);
    EXPECT_EQ(s.find_next(at(9)), 2);
}

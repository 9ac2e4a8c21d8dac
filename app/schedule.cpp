/*
 * Reads and writes the schedule through XML attributes and searches its task vector by bisection,
 * which needs every task kept in ascending order of Begin. The constructor sorts whatever the file
 * lists. insert finds its place with the same upper_bound the searches use, so the order still
 * holds after each insert. erase and take_passed only remove tasks, which cannot break the order.
 * The date-time text helpers at the end serve the task attributes and any other caller.
 */
#include "app/schedule.h"

#include <algorithm>
#include <string>

#include "base/fatal_error.h"
#include "base/text.h"
#include "platform/system_time.h"

// read_time_attribute returns false without assigning when the attribute is missing or unreadable,
// so that member keeps its default.
Schedule::Task::Task(const XmlNode& element) {
    read_time_attribute(element, u"Begin", Begin);
    read_time_attribute(element, u"End", End);
}

void Schedule::Task::save(const XmlNode& element) const {
    write_time_attribute(element, u"Begin", Begin);
    write_time_attribute(element, u"End", End);
}

Schedule::Schedule(const XmlNode& schedule_element) {
    const int count = schedule_element.get_child_count();
    tasks_.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        tasks_.emplace_back(schedule_element.get_child_at(i));
    // A file edited by hand may list the tasks in any order; the searches need
    // them sorted.
    std::stable_sort(tasks_.begin(), tasks_.end(),
                     [](const Task& a, const Task& b) { return a.Begin < b.Begin; });
}

void Schedule::save(const XmlNode& schedule_element) const {
    for (const Task& task : tasks_)
        task.save(schedule_element.append_child(u"Task"));
}

const Schedule::Task& Schedule::operator[](int i) const {
    if (i < 0 || i >= size()) liba::fatal_error(u"Schedule::operator[]", u"task index out of range");
    return tasks_[static_cast<size_t>(i)];
}

int Schedule::upper_bound(const os::DateTime& t) const {
    // The comparator takes the searched value first. It finds the first task whose Begin is later
    // than t. For example, with Begins 8:00, 9:00, 9:00, 10:00 and t at 9:00 it gives 3, so equal
    // Begins stay before the result.
    auto it = std::upper_bound(tasks_.begin(), tasks_.end(), t,
                               [](const os::DateTime& value, const Task& task) { return value < task.Begin; });
    return static_cast<int>(it - tasks_.begin());
}

int Schedule::insert(const Task& t) {
    const int pos = upper_bound(t.Begin);
    // The task just before pos is the last one that begins no later than the new task. It overlaps
    // only if its End is later than the new Begin. So 8:00–9:00 followed by a new 9:00–10:00
    // passes, because 9:00 > 9:00 is false.
    if (pos > 0 && tasks_[static_cast<size_t>(pos - 1)].End > t.Begin) return -1;
    // Only the two neighbours of the insertion point are compared; nothing else is checked.
    if (pos < size() && tasks_[static_cast<size_t>(pos)].Begin < t.End) return -1;
    tasks_.insert(tasks_.begin() + pos, t);
    return pos;
}

void Schedule::erase(int i) {
    if (i < 0 || i >= size()) return;
    tasks_.erase(tasks_.begin() + i);
}

std::vector<Schedule::Task> Schedule::take_passed(const os::DateTime& t) {
    std::vector<Task> passed;
    // erase_if keeps the order of both the tasks that remain and the ones collected. A task whose
    // End equals t counts as passed.
    std::erase_if(tasks_, [&](const Task& task) {
        if (task.End > t) return false;
        passed.push_back(task);
        return true;
    });
    return passed;
}

int Schedule::find_current(const os::DateTime& t) const {
    const int pos = upper_bound(t);
    if (pos == 0) return -1;
    // Only the last task beginning at or before t is tested as the current one.
    return tasks_[static_cast<size_t>(pos - 1)].End > t ? pos - 1 : -1;
}

int Schedule::find_next(const os::DateTime& t) const {
    const int pos = upper_bound(t);
    return pos < size() ? pos : -1;
}

bool time_to_text(const os::DateTime& value, std::u16string& out) {
    std::string text;
    if (!value.format(text)) return false;
    return liba::string_to_wstring(text, out);
}

bool text_to_time(std::u16string_view text, os::DateTime& value) {
    os::DateTime read;  // the text holds no milliseconds: they stay 0
    if (!read.parse(text.data(), text.data() + text.size())) return false;
    // The parse keeps an impossible calendar (month 13) beside an unchanged
    // count; such a value would compare as one date and be written as another.
    platform::FileTime instant;
    // The conversion only rejects such a calendar; the instant it produces is not used.
    if (!platform::system_time_to_file_time(read.get_system_time(), instant)) return false;
    // value is assigned only after both checks pass, so a failure leaves the caller's value
    // untouched.
    value = read;
    return true;
}

bool write_time_attribute(const XmlNode& element, std::u16string_view name, const os::DateTime& value) {
    std::u16string text;
    if (!time_to_text(value, text)) return false;
    return element.set_attribute(name, text);
}

bool read_time_attribute(const XmlNode& element, std::u16string_view name, os::DateTime& value) {
    std::u16string text;
    if (!element.get_attribute_string(name, text)) return false;
    return text_to_time(text, value);
}

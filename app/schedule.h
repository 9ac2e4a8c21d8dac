// The schedule of timed recordings kept in the settings: tasks from a Begin to
// an End local date-time, always in ascending order of Begin, so the searches
// below can bisect. `insert` refuses a task that overlaps a neighbour; tasks
// read from a file are kept as they are (overlaps included) but sorted. Also
// the text form of a date-time in XML attributes ("2006 03 07 08 30 00"),
// which playlists use too. A plain value, used by one thread at a time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/date_time.h"
#include "base/xml_node.h"

class Schedule {
  public:
    struct Task {
        os::DateTime Begin;  // inclusive
        os::DateTime End;    // exclusive

        // Both the zero date.
        Task() = default;
        Task(const os::DateTime& begin, const os::DateTime& end) : Begin(begin), End(end) {}
        // Begin and End from the element's "Begin" and "End" attributes; a missing
        // or unreadable one stays the zero date.
        explicit Task(const XmlNode& element);

        // Writes the "Begin" and "End" attributes.
        void save(const XmlNode& element) const;

        bool operator==(const Task&) const = default;
    };

    // Empty.
    Schedule() = default;
    // One task per child node of the element, whatever its name, sorted by Begin
    // (tasks with equal Begins keep their file order); no overlap check. An
    // empty handle gives an empty schedule.
    explicit Schedule(const XmlNode& schedule_element);

    // Appends one "Task" element per task, in order.
    void save(const XmlNode& schedule_element) const;

    // Inserts the task after every task whose Begin is not later than its Begin
    // and returns its index; -1 (nothing inserted) when it overlaps the task
    // before or after that place. Touching tasks do not overlap. Begin < End is
    // the caller's check.
    int insert(const Task& t);
    // Removes task i; an index out of range does nothing.
    void erase(int i);
    void clear() { tasks_.clear(); }
    // Removes the tasks whose End is not later than t (they can never run any
    // more) and returns them in order.
    std::vector<Task> take_passed(const os::DateTime& t);

    // The task with Begin <= t < End, or -1.
    int find_current(const os::DateTime& t) const;
    // The first task whose Begin is later than t, or -1.
    int find_next(const os::DateTime& t) const;

    int size() const { return static_cast<int>(tasks_.size()); }
    bool empty() const { return tasks_.empty(); }
    // Task i; an index out of range ends the process.
    const Task& operator[](int i) const;
    const std::vector<Task>& tasks() const { return tasks_; }

    bool operator==(const Schedule&) const = default;

  private:
    // Index of the first task whose Begin is later than t (size() when none).
    int upper_bound(const os::DateTime& t) const;

    std::vector<Task> tasks_;  // ascending by Begin
};

// "YYYY MM DD hh mm ss" (the year as a plain number, the others two digits)
// into out. Always true.
bool time_to_text(const os::DateTime& value, std::u16string& out);
// Six integers separated by blanks: year, month, day, hour, minute, second,
// leading blanks skipped and single digits accepted. False, and the value
// unchanged, when a number is missing or the six name no real date-time
// (month 13, 30 February, hour 24, ...).
bool text_to_time(std::u16string_view text, os::DateTime& value);
// Sets the attribute to the date-time text; false (nothing written) when the
// text cannot be formed or the element takes no attribute.
bool write_time_attribute(const XmlNode& element, std::u16string_view name, const os::DateTime& value);
// False when the attribute is missing; else as text_to_time.
bool read_time_attribute(const XmlNode& element, std::u16string_view name, os::DateTime& value);

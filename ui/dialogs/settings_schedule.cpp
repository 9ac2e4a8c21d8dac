/*
 * Implements the schedule page around a grid that owns a copy of the record's schedule. Every
 * button works on that copy through on_click. add_task combines each date picker with its time
 * picker's hour, minute and second, and treats a negative index from Schedule::insert as an
 * overlap. After any change the grid is laid out again with rows_changed and the buttons follow
 * update_buttons; apply hands the whole copy to the record.
 */
#include "ui/dialogs/settings_schedule.h"

#include <set>
#include <vector>

#include "app/app_helpers.h"
#include "app/settings.h"
#include "skinner/canvas.h"
#include "skinner/form.h"
#include "skinner/properties.h"
#include "ui/dialogs/error_form.h"

using skinner::Point;

// ---- the grid ------------------------------------------------------------------------

SettingsSchedule::ControlGridSchdule::ControlGridSchdule(skinner::Container* parent_, std::u16string_view name_,
                                                         const Schedule& schedule_)
    : ControlGrid(parent_, name_), schedule(schedule_) {}

SettingsSchedule::ControlGridSchdule::~ControlGridSchdule() = default;

void SettingsSchedule::ControlGridSchdule::reload_skin() {
    ControlGrid::reload_skin();
    BeginWidth = get_scaled_int(u"BeginWidth", 0);
}

int32_t SettingsSchedule::ControlGridSchdule::get_column_width(int32_t column) {
    return column == 1 ? BeginWidth : -1;
}

void SettingsSchedule::ControlGridSchdule::paint_cell(int32_t column, int32_t row, skinner::Canvas& canvas,
                                                      const Point& at, const Point& cell, bool selected,
                                                      bool highlighted) {
    const skinner::Look& look = get_item_look(selected, highlighted);
    look.picture.draw(canvas, at, cell);
    // The background is drawn first, so a row beyond the schedule still shows an empty cell in the
    // item look.
    if (row < 0 || row >= schedule.size()) return;
    const Schedule::Task& task = schedule[row];
    // Column 0 shows Begin and every other column shows End; the text sits inside BorderMin and
    // BorderMax.
    look.font.draw_text(canvas, look.colour, format_date_time(column == 0 ? task.Begin : task.End), at + BorderMin,
                        cell - BorderMin - BorderMax, skinner::HAlignment::LEFT, skinner::VAlignment::VCENTER);
}

void SettingsSchedule::ControlGridSchdule::rows_changed() {
    set_rect(position, size);
    invalidate();
}

// ---- the page ------------------------------------------------------------------------

SettingsSchedule::SettingsSchedule(skinner::ControlTabBase* tab_, std::u16string_view name_, int32_t mode_,
                                   const AppSettings& settings)
    : ControlTabElement(tab_, name_, mode_),
      btnAdd(&panel_container, u"btnAdd"),
      btnDelete(&panel_container, u"btnDelete"),
      btnChange(&panel_container, u"btnChange"),
      btnDeleteAll(&panel_container, u"btnDeleteAll"),
      grdSchedule(&panel_container, u"grdSchedule", settings.schedule),
      calDateBegin(&panel_container, u"calDateBegin"),
      calDateEnd(&panel_container, u"calDateEnd"),
      calTimeBegin(&panel_container, u"calTimeBegin"),
      calTimeEnd(&panel_container, u"calTimeEnd") {
    // Nothing is selected yet, so all three start disabled even when the schedule has tasks.
    // update_buttons runs only on later selection changes or edits.
    btnDelete.set_enabled(false);
    btnChange.set_enabled(false);
    btnDeleteAll.set_enabled(false);
}

SettingsSchedule::~SettingsSchedule() = default;

void SettingsSchedule::show_error(std::u16string_view key) {
    ErrorForm error(get_form(), get_properties());
    const skinner::Properties* texts = get_properties();
    // For a key K, the caption is the translation of "KCaption" and the message is the translation
    // of K passed through make_message.
    error.set_texts(texts->translate(std::u16string(key) + u"Caption"), make_message(texts->translate(key)));
    error.run();
}

bool SettingsSchedule::add_task() {
    os::DateTime begin = calDateBegin.get_time();
    const os::DateTime begin_time = calTimeBegin.get_time();
    // Only the time of day comes from the time pickers, and the day comes from the date pickers.
    // For example, a day D in calDateBegin and 14:30:00 in calTimeBegin give D at 14:30:00.
    begin.set_time(begin_time.get_hour(), begin_time.get_minute(), begin_time.get_second());
    os::DateTime end = calDateEnd.get_time();
    const os::DateTime end_time = calTimeEnd.get_time();
    end.set_time(end_time.get_hour(), end_time.get_minute(), end_time.get_second());

    // Equal begin and end pass this check; only a strictly later start is refused.
    if (begin > end) {
        show_error(u"SettingsScheduleStartLaterThanStop");
        return false;
    }
    const int index = grdSchedule.schedule.insert(Schedule::Task(begin, end));
    if (index < 0) {
        show_error(u"SettingsScheduleOverlaped");
        return false;
    }
    // The old selection is cleared before the layout, so the returned index selects just the new
    // row even when rows below it shifted.
    grdSchedule.clear_selection();
    grdSchedule.rows_changed();
    grdSchedule.select_only_row(index);
    grdSchedule.request_row_visible(index);
    return true;
}

void SettingsSchedule::tasks_changed() {
    grdSchedule.clear_selection();
    grdSchedule.rows_changed();
    // A selection that was already empty raised no change; the buttons still
    // follow the copy (Delete All on an empty list does nothing).
    update_buttons();
}

void SettingsSchedule::on_click(skinner::Control* sender, const skinner::ClickEvent&) {
    Schedule& schedule = grdSchedule.schedule;
    if (sender == &btnAdd) {
        (void)add_task();
    } else if (sender == &btnDelete) {
        const std::set<int32_t>& selected = grdSchedule.get_selected_rows();
        // The highest row first, so each erase leaves the lower indices in place.
        const std::vector<int32_t> rows(selected.rbegin(), selected.rend());
        for (int32_t row : rows) schedule.erase(row);
        tasks_changed();
    } else if (sender == &btnDeleteAll) {
        schedule.clear();
        tasks_changed();
    } else if (sender == &btnChange) {
        // Change needs exactly one selected row; the button is enabled only then, and this check
        // repeats that rule.
        if (grdSchedule.get_selected_rows().size() != 1) return;
        const int32_t row = *grdSchedule.get_selected_rows().begin();
        if (row < 0 || row >= schedule.size()) return;
        // The task is copied before the erase so it can be restored. It is erased first so the new
        // task is not refused for overlapping its own old slot.
        const Schedule::Task kept = schedule[row];
        schedule.erase(row);
        if (!add_task()) {
            // The kept task fitted where it was, so it fits again.
            const int index = schedule.insert(kept);
            grdSchedule.clear_selection();
            grdSchedule.rows_changed();
            if (index >= 0) grdSchedule.select_only_row(index);
        }
        // Repaints in both outcomes; on success, add_task has already laid out the grid and
        // selected the new row.
        grdSchedule.invalidate();
    }
}

void SettingsSchedule::update_buttons() {
    const size_t selected = grdSchedule.get_selected_rows().size();
    btnDelete.set_enabled(selected >= 1);
    btnChange.set_enabled(selected == 1);
    // Delete All depends on the schedule, not the selection, so it stays enabled when tasks exist
    // but none is selected.
    btnDeleteAll.set_enabled(!grdSchedule.schedule.empty());
}

void SettingsSchedule::on_selection_changed(skinner::Control* sender) {
    if (sender != &grdSchedule) return;
    const std::set<int32_t>& selected = grdSchedule.get_selected_rows();
    if (selected.size() == 1) {
        const int32_t row = *selected.begin();
        if (row >= 0 && row < grdSchedule.schedule.size()) {
            const Schedule::Task& task = grdSchedule.schedule[row];
            calDateBegin.set_time(task.Begin);
            calTimeBegin.set_time(task.Begin);
            calDateEnd.set_time(task.End);
            calTimeEnd.set_time(task.End);
        }
    }
    update_buttons();
}

void SettingsSchedule::apply(AppSettings& settings) {
    settings.schedule = grdSchedule.schedule;
}

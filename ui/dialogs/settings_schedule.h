// The settings dialog's page "tabSchedule": the timed recordings. The page edits a
// copy of the record's schedule (a grid of Begin and End, several rows selectable),
// adds the task that the four pickers give (dates and times of day combined), refuses
// one that starts after it stops or overlaps another task (an error form says which),
// and writes the copy back into the record when the dialog closes. Interface thread
// only.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/schedule.h"
#include "skinner/controls/button.h"
#include "skinner/controls/calendar.h"
#include "skinner/controls/grid.h"
#include "skinner/controls/grid_selection.h"
#include "skinner/controls/tab.h"

struct AppSettings;

class SettingsSchedule : public skinner::ControlTabElement {
  public:
    // One row per task in the schedule's order: column 0 Begin, column 1 End, each as
    // format_date_time shows it.
    class ControlGridSchdule : public skinner::ControlGrid, public skinner::GridSelectionStrategyMultiRowCE {
      public:
        // The copy of `schedule` that the page edits.
        ControlGridSchdule(skinner::Container* parent, std::u16string_view name, const Schedule& schedule);
        ~ControlGridSchdule() override;

        // The grid's own reload, then "BeginWidth" (skin-scaled, 0 when absent).
        void reload_skin() override;
        // Column 1 "BeginWidth"; column 0 takes the rest.
        int32_t get_column_width(int32_t column) override;
        void paint_cell(int32_t column, int32_t row, skinner::Canvas& canvas, const skinner::Point& position,
                        const skinner::Point& size, bool selected, bool highlighted) override;
        int32_t get_row_count() override { return schedule.size(); }
        int32_t get_column_count() override { return 2; }

        // Lays the grid out for the rows it now has and repaints it.
        void rows_changed();

        Schedule schedule;

      private:
        int32_t BeginWidth = 0;
    };

    // Builds the controls (the grid copies the record's schedule) and disables
    // "btnDelete", "btnChange" and "btnDeleteAll" until the grid's selection changes.
    SettingsSchedule(skinner::ControlTabBase* tab, std::u16string_view name, int32_t mode,
                     const AppSettings& settings);
    ~SettingsSchedule() override;

    // The task of the four pickers into the copy. False, with an error form shown and
    // nothing changed, when its start is later than its stop or it overlaps another
    // task; else the new row alone is selected.
    bool add_task();

    // "btnAdd" adds, "btnDelete" erases the selected tasks, "btnDeleteAll" every
    // task, "btnChange" replaces the one selected task by the pickers' task (a
    // refused one is put back and selected again).
    void on_click(skinner::Control* sender, const skinner::ClickEvent& event) override;
    // The grid's selection: one selected row shows its times in the pickers; the
    // buttons follow the selection.
    void on_selection_changed(skinner::Control* sender) override;

    // The record's schedule := the page's copy.
    void apply(AppSettings& settings);

    skinner::ControlButton btnAdd;
    skinner::ControlButton btnDelete;
    skinner::ControlButton btnChange;
    skinner::ControlButton btnDeleteAll;
    ControlGridSchdule grdSchedule;
    skinner::ControlCalendar calDateBegin;
    skinner::ControlCalendar calDateEnd;
    skinner::ControlCalendar calTimeBegin;
    skinner::ControlCalendar calTimeEnd;

  private:
    // An error form on the dialog with the translations of the key + "Caption" and the key.
    void show_error(std::u16string_view key);
    void update_buttons();
    // The copy changed: the selection goes, the grid is laid out and repainted.
    void tasks_changed();
};

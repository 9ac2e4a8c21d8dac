// The form that beams one file to a nearby device: it lists the devices in range,
// lets the user pick one and sends the file, showing the progress; a failure ends
// in the error form. Searching, connecting and sending run on the beam worker's
// thread; the form polls its state and the transport's progress on a 0.1 s timer.
// The explorer's "Infrared" command creates it for the selected file and calls exec.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "skinner/controls/button.h"
#include "skinner/controls/frame.h"
#include "skinner/controls/list.h"
#include "skinner/controls/progress.h"
#include "skinner/form.h"
#include "ui/beam_transport.h"
#include "ui/beam_worker.h"

namespace ui {

class BeamForm : public skinner::Form {
  public:
    // The worker's states, as the form sees them.
    static constexpr int SEARCHING = BeamWorker::SEARCHING;
    static constexpr int SEARCH_DONE = BeamWorker::SEARCH_DONE;
    static constexpr int DEVICES_SHOWN = BeamWorker::DEVICES_SHOWN;
    static constexpr int BEAM_REQUESTED = BeamWorker::BEAM_REQUESTED;
    static constexpr int SENDING = BeamWorker::SENDING;
    static constexpr int FINISHED = BeamWorker::FINISHED;

    // The form "Beam" for the file, sending through an OBEX client of its own.
    BeamForm(skinner::Form* parent, skinner::Properties* properties, const std::u16string& path);
    // The same through the given transport.
    BeamForm(skinner::Form* parent, skinner::Properties* properties, const std::u16string& path,
             std::unique_ptr<BeamTransport> transport);
    // Stops and joins the worker before the controls and the transport go.
    ~BeamForm() override;

    // Starts the worker at below-normal priority, then runs the form modally.
    virtual void exec();

    void on_click(skinner::Control* sender, const skinner::ClickEvent& event) override;
    void on_selection_changed(skinner::Control* sender) override;
    void on_timer(int32_t id) override;
    // Stops the worker (a blocked search, connect or send is cancelled) and allows closing.
    bool on_close_query() override;

    // Shows the "searching" row, disables both buttons and lets the worker search again.
    void restart_search();

    int get_state() const { return worker.get_state(); }

  private:
    // Replaces the rows of the device list, with nothing selected, and redraws it.
    void show_rows(std::vector<std::u16string> rows);
    // The error form on the settings skin, modally.
    void show_failure();

    std::unique_ptr<BeamTransport> transport;  // outlives the worker
    BeamWorker worker;
    skinner::ControlFrame frmFileName;
    skinner::ControlListStringSelectionStrategySingleRow lstDevices;
    skinner::ControlButton btnBeam;
    std::u16string path;
    int32_t timer = 0;     // the form's 0.1 s timer
    int32_t timer_id = 0;  // that id, 0 while a tick runs so that nested ticks are ignored
    skinner::ControlProgress pbProgress;
    skinner::ControlButton btnRefresh;
};

}  // namespace ui

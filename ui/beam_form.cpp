/*
 * Runs the beam form on the user-interface thread. The constructor starts a 0.1 s timer and sets
 * up a first search, and exec starts the worker thread and runs the form modally. Each tick reads
 * the worker's state and updates the device list, the buttons and the progress bar. Clicks move
 * the worker on by requesting a beam or a new search. FINISHED closes the form, first showing the
 * error form when the send failed. The worker is stopped on close and again in the destructor,
 * before the timer stops.
 */
#include "ui/beam_form.h"

#include <utility>

#include "app/app_helpers.h"
#include "app/settings_skin.h"
#include "base/log.h"
#include "base/path.h"
#include "skinner/properties.h"
#include "ui/dialogs/error_form.h"
#include "ui/obex_client.h"

namespace ui {

BeamForm::BeamForm(skinner::Form* parent, skinner::Properties* properties, const std::u16string& path)
    : BeamForm(parent, properties, path, std::make_unique<ObexClient>()) {}

// Members are built in their declaration order, so transport exists before worker takes a
// reference to it; the worker gets the path parameter, not the path member, which is built later.
BeamForm::BeamForm(skinner::Form* parent, skinner::Properties* properties, const std::u16string& path_,
                   std::unique_ptr<BeamTransport> transport_)
    : Form(parent, properties, u"Beam", nullptr),
      transport(std::move(transport_)),
      worker(*transport, path_),
      frmFileName(this, u"frmFileName"),
      lstDevices(this, u"lstDevices"),
      btnBeam(this, u"btnBeam"),
      path(path_),
      pbProgress(this, u"pbProgress"),
      btnRefresh(this, u"btnRefresh") {
    frmFileName.set_text(os::get_file_name(path));
    timer = start_timer(0.1);
    timer_id = timer;
    restart_search();
}

BeamForm::~BeamForm() {
    worker.stop();
    stop_timer(timer);
}

void BeamForm::exec() {
    worker.start_worker();
    run();
}

void BeamForm::show_rows(std::vector<std::u16string> rows) {
    // The selection is cleared before the rows change, so no selected index points past the new
    // rows.
    lstDevices.set_selected_row(-1);
    lstDevices.items = std::move(rows);
    lstDevices.set_rect(lstDevices.get_position(), lstDevices.get_size());
    lstDevices.invalidate();
}

void BeamForm::restart_search() {
    show_rows({properties->translate(u"BEAM_SEARCHING")});
    btnRefresh.set_enabled(false);
    btnBeam.set_enabled(false);
    worker.restart_search();
}

void BeamForm::on_timer(int32_t id) {
    if (id != timer) {
        Form::on_timer(id);
        return;
    }
    if (timer_id == 0) return;  // a tick inside a tick (the error form's loop)
    // Zeroing the id marks the tick as running; show_failure's modal loop may deliver ticks, and
    // those return at the check above until the id is restored at the end.
    timer_id = 0;
    switch (worker.get_state()) {
        case BeamWorker::SEARCHING: {
            double progress = transport->get_progress();
            pbProgress.set_value(progress);
            os::get_log() << "connector.get_progress() = " << progress << "\n";
            break;
        }
        case BeamWorker::SEARCH_DONE: {
            // Idle until a transfer runs: a full bar would read as a file sent.
            pbProgress.set_value(0.0);
            btnRefresh.set_enabled(true);
            std::vector<std::u16string> devices = worker.get_devices();
            if (devices.empty()) {
                // The state stays: every tick shows the same hint until a refresh.
                show_rows({properties->translate(u"BEAM_NO_DEVICES")});
            } else {
                show_rows(std::move(devices));
                // The state moves to DEVICES_SHOWN before row 0 is selected, because
                // on_selection_changed enables the beam button only in that state.
                worker.set_devices_shown();
                lstDevices.set_selected_row(0);  // the change enables the beam button
            }
            break;
        }
        case BeamWorker::SENDING:
            pbProgress.set_value(transport->get_progress());
            break;
        case BeamWorker::FINISHED:
            // A send may fail without the transport's flag (a refused packet): both count.
            if (!transport->is_ok() || !worker.get_result()) show_failure();
            // FINISHED closes the form whether or not the send succeeded.
            close();
            break;
        default:
            break;
    }
    timer_id = timer;
}

void BeamForm::show_failure() {
    skinner::Properties* settings = settings_skin();
    if (!settings) return;
    ErrorForm error(this, settings);
    error.set_texts(settings->translate(u"on_failed_to_beam_caption"),
                    make_message(settings->translate(u"on_failed_to_beam")));
    error.run();
}

void BeamForm::on_selection_changed(skinner::Control* sender) {
    if (sender != &lstDevices) return;
    int32_t row = lstDevices.get_selected_row();
    worker.set_selected_device(row);
    // Example: three devices shown and row 1 picked enables the button; row -1 (none), or any
    // state other than DEVICES_SHOWN, keeps it disabled.
    btnBeam.set_enabled(worker.get_state() == BeamWorker::DEVICES_SHOWN && row >= 0 &&
                        row < int32_t(lstDevices.items.size()));
}

void BeamForm::on_click(skinner::Control* sender, const skinner::ClickEvent&) {
    const int state = worker.get_state();
    if (sender == &btnBeam) {
        // Only a shown device can be beamed to; a refresh during the transfer would
        // make the form search while the worker sends.
        if (state != BeamWorker::DEVICES_SHOWN) return;
        btnBeam.set_enabled(false);
        btnRefresh.set_enabled(false);
        worker.request_beam();
    } else if (sender && sender->get_name() == u"btnOk") {
        close();
    } else if (sender == &btnRefresh) {
        // A refresh is taken only while the worker waits, so it never interrupts a search, connect
        // or send.
        if (state == BeamWorker::SEARCH_DONE || state == BeamWorker::DEVICES_SHOWN) restart_search();
    }
}

bool BeamForm::on_close_query() {
    // Stopping here cancels a blocked transport call, so closing does not wait on a search or
    // send.
    worker.stop();
    return true;
}

}  // namespace ui

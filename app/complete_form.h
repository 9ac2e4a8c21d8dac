// The buffer-flush form ("SaveActiveBuffer" of the settings skin): when a recording
// stops with much audio still queued, the Document shows it modally over the
// calling form. Its bar shows how much of the queue has been written since it
// opened; it closes itself once the buffer is idle, and the user may close it
// earlier (the Document then waits for the rest). Interface thread only; the
// buffer's own thread drains the queue meanwhile.
#pragma once

#include <cstdint>

#include "audio/active_buffer.h"
#include "skinner/controls/progress.h"
#include "skinner/form.h"

class CompleteForm : public skinner::Form {
  public:
    // The form "SaveActiveBuffer" of `skin` owned by `parent`, without listener,
    // over `buffer` (not owned); notes the blocks queued now and starts its
    // 0.1-second timer. Run it with Form::run, which returns when it closes.
    CompleteForm(skinner::Form* parent, skinner::Properties& skin, audio::ActiveBuffer* buffer);
    ~CompleteForm() override;

    // The form's own timer: the bar shows the written share of the blocks queued at
    // the start, and an idle buffer closes the form. Other timers go to the controls.
    void on_timer(int32_t id) override;
    bool on_close_query() override { return true; }

    int32_t get_initial_count() const { return initial_count; }

    skinner::ControlProgress pbProgress;

  private:
    int32_t timer = 0;
    audio::ActiveBuffer* buffer;
    int32_t initial_count = 0;
};

// The Document's flush form (Document::set_flush_form): CompleteForm from the
// settings skin store, run modally over parent until it closes. Returns at once
// when there is no store.
void run_complete_form(skinner::Form& parent, audio::ActiveBuffer& buffer);

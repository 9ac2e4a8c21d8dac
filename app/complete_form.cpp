#include "app/complete_form.h"

#include "app/settings_skin.h"

CompleteForm::CompleteForm(skinner::Form* parent, skinner::Properties& skin, audio::ActiveBuffer* buffer)
    : Form(parent, &skin, u"SaveActiveBuffer", nullptr),
      pbProgress(this, u"pbProgress"),
      buffer(buffer),
      initial_count(buffer ? buffer->get_queued_count() : 0) {
    timer = start_timer(0.1);
}

CompleteForm::~CompleteForm() {
    stop_timer(timer);
}

void CompleteForm::on_timer(int32_t id) {
    if (id != timer || timer == 0) {
        Form::on_timer(id);
        return;
    }
    // The count includes the block being written, so 0 means that the last block
    // has reached the file, not only left the queue.
    const int32_t count = buffer ? buffer->get_queued_count() : 0;
    pbProgress.set_value_in_range(0, initial_count, initial_count - count);
    if (count == 0) {
        stop_timer(timer);
        timer = 0;
        close();
    }
}

void run_complete_form(skinner::Form& parent, audio::ActiveBuffer& buffer) {
    skinner::Properties* skin = settings_skin();
    if (!skin) return;
    CompleteForm form(&parent, *skin, &buffer);
    form.run();
}

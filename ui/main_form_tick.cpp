// The main form's 50 ms tick and its view of the Document. The tick keeps the
// display awake while something plays or records, ends a failed recording, keeps
// the display time-out, lets the Document take its own step and claims this
// program's due timed start. What it has to tell (a failed recording, the end of
// a recording that its stop could not write, an insert
// that could not be merged (with the failure that stopped it, in one message), an unplayable "wma" file, the schedule's notices,
// bookmarks that could not be saved) is shown after its step, with the timer id
// restored: the ticks that arrive inside that form still take their step (a
// scheduled recording starts and ends on time while a message waits for the
// user), and only one such form is open at a time. While the step itself runs the
// stored timer id is 0, so a tick inside a form the step opens (the flush form of
// a stop) passes only to the controls.
#include <algorithm>
#include <utility>
#include <vector>

#include "app/app_helpers.h"
#include "app/notices.h"
#include "app/settings_skin.h"
#include "audio/codecs/file_writer.h"
#include "audio/recorder.h"
#include "base/log.h"
#include "base/path.h"
#include "platform/close_signals.h"
#include "platform/screen.h"
#include "skinner/form_registry.h"
#include "skinner/properties.h"
#include "ui/dialogs/error_form.h"
#include "ui/main_form.h"

namespace {

Document& document() {
    return *Document::instance();
}

// Why a running recording must end, as the key of its message; null while it
// goes on. An input that did not open (no device, or none that records the
// chosen format) is told apart from a file that cannot be written (a full card).
const char16_t* recording_failure(Document& d) {
    audio::Recorder* recorder = d.get_recorder();
    if (recorder && !recorder->is_ok()) return u"on_recording_input_error";
    if (!d.is_ok()) return u"on_recording_error";
    audio::RecordChain* chain = d.get_record_chain();
    if (chain && chain->get_writer() && !chain->get_writer()->is_ok()) return u"on_recording_error";
    return nullptr;
}

// How many ticks lie between two looks for this program's due timed start: a second.
constexpr uint32_t kTicksPerScheduleCheck = 20;

}  // namespace

void MainForm::on_timer_broadcast(int32_t id) {
    // Every tick, in a nested loop too: a form opened after the request closes as well.
    if (const int sig = platform::take_close_signal()) {
        os::get_log() << u"closing on signal " << sig << u"\n";
        closing_on_signal = true;
    }
    if (closing_on_signal) {
        // Nothing new starts or opens while the program goes.
        close_on_signal();
        Container::on_timer(id);
        return;
    }
    if (id != 0 && id == timer_id) {
        os::get_log() << u"MainForm::on_timer_broadcast\n";
        Document& d = document();
        const bool playing = d.is_playing(), recording = d.is_recording();
        if (playing || recording) platform::system_idle_timer_reset();
        const int32_t stored = timer_id;
        timer_id = 0;
        // An insert that was not made says why, and names the file that keeps the recording.
        const auto tell_kept_insert = [&](const char16_t* key) {
            messages.push_back({properties->translate(u"on_recording_error_caption"),
                                make_message(properties->translate(key),
                                             {{u"%src%", os::get_file_name(d.get_kept_insert())}})});
        };
        if (const char16_t* failure = recording ? recording_failure(d) : nullptr) {
            // Ended before it is told: the file is closed at once, and no later tick
            // meets the same failure while the message is open.
            (void)d.stop(this);
            (void)d.take_close_failure();
            d.notify_views(ViewUpdate());
            // A Record Into that the card stopped was not inserted either: one
            // message says so, and where the recording is kept.
            if (std::u16string_view(failure) == u"on_recording_error" && d.take_insert_failure())
                tell_kept_insert(u"on_insert_stopped_error");
            else
                queue_message(*properties, failure, u"on_recording_error_caption");
        }
        // A stop whose close could not write the recording's end (the card filled).
        if (d.take_close_failure())
            queue_message(*properties, u"on_recording_close_error", u"on_recording_close_error_caption");
        if (d.take_insert_failure()) {
            // A merge that found the card full names it, as a card that filled while
            // recording is.
            if (d.was_insert_full())
                tell_kept_insert(u"on_insert_full_error");
            else
                queue_message(*properties, u"on_insert_error", u"on_recording_error_caption");
        }
        display_time_out.on_tick(power_manager, playing, recording, d.get_settings());
        if (!recording) {
            if (!d.is_ok()) on_play_failed();
        }
        d.on_tick();
        // The program honours its own timed start as the home screen would; after
        // the tick, so a task that ends as the next begins has stopped first.
        if (schedule_ticks++ % kTicksPerScheduleCheck == 0 && d.claim_scheduled_start())
            on_command_line(u"AppRunAtTime");
        timer_id = stored;
        show_messages();
    }
    Container::on_timer(id);
}

void MainForm::queue_message(const skinner::Properties& texts, std::u16string_view message_key,
                             std::u16string_view caption_key, const std::u16string& detail) {
    messages.push_back({texts.translate(caption_key), make_message(texts.translate(message_key)) + detail});
}

void MainForm::show_messages() {
    // A tick inside the open form only adds to the queue; this loop shows the rest.
    if (showing_message) return;
    showing_message = true;
    while (!closing_on_signal) {
        // The schedule's notices wait until the window is shown.
        if (is_visible()) {
            for (const Notice& notice : take_notices()) {
                std::u16string detail = notice.detail;
                // Appended in two steps: a literal put before a temporary makes GCC warn of an overlap.
                if (!notice.names.empty()) {
                    detail += u" ";
                    detail += list_names(notice.names, properties->translate(notice.more_key));
                }
                queue_message(*properties, notice.key, notice.caption, detail);
            }
            // Bookmarks that could not be saved (New Bookmark, a recording's pause).
            const std::u16string audio = document().take_bookmark_failure();
            if (!audio.empty())
                messages.push_back({properties->translate(u"on_save_bookmark_error_caption"),
                                    make_message(properties->translate(u"on_save_bookmark_error"),
                                                 {{u"%src%", os::get_file_name(audio)}})});
        }
        if (messages.empty()) break;
        // The secondary forms' skin loads on first use: not on every tick.
        skinner::Properties* skin = settings_skin();
        if (!skin) {
            messages.clear();
            break;
        }
        const Message message = std::move(messages.front());
        messages.pop_front();
        ErrorForm form(this, skin);
        form.set_texts(message.caption, message.text);
        form.run();
    }
    showing_message = false;
}

void MainForm::close_on_signal() {
    const std::vector<skinner::Form*> forms = skinner::all_forms();
    for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
        // A close may end other forms: only those still alive are asked.
        const std::vector<skinner::Form*>& alive = skinner::all_forms();
        if (*it == this || std::find(alive.begin(), alive.end(), *it) == alive.end()) continue;
        if ((*it)->is_modal_run()) (*it)->close();
    }
    if (is_modal_run()) close();
}

void MainForm::on_play_failed() {
    // The Document's own tick, which follows, passes over the entry by the play
    // mode (or ends playback); a stop here would end the list at its first gap.
    if (get_lower_extension(document().get_current_path()) != u"wma") return;
    if (skinner::Properties* skin = settings_skin()) queue_message(*skin, u"NO_WMA", u"NO_WMA_CAPTION");
}

void MainForm::on_document_changed(const ViewUpdate& u) {
    Document& d = document();
    if (u.all || u.state) explorer.layout_buttons();
    const bool playing = d.is_playing(), recording = d.is_recording();
    if (u.state) {
        frmTitle.set_text(d.get_title());
        checkVAS.set_checked(d.is_vas_enabled());
        checkPlay.set_on(playing);
        checkStereo.set_checked(d.is_stereo());
        checkRec.set_on(recording);
        frmSpeed.set_speed(d.get_speed());
        btnNewMark.set_enabled(playing || recording);
        pbOutput.set_value(d.get_volume());
        btnRewind.set_enabled(d.has_previous());
        btnForward.set_enabled(d.has_next());
        btnStop.set_enabled(playing || recording);
        btnPlay.set_enabled(playing || d.can_play());
        btnPlay.set_state(playing && !d.is_paused() ? 1 : 0);
        btnRecord.set_enabled(recording || d.can_record());
        btnRecord.set_state(recording && !d.is_paused() ? 1 : 0);
    }
    if (u.position || u.state) {
        frmInfo.set_text(d.get_sample_rate() != 0
                             ? d.format_sample_rate() + u" " + d.format_bits() + u" " + d.format_bitrate()
                             : std::u16string());
        // The bar shows the audio's time; the marks stand at their bookmarks' times.
        pbPosition.set_bookmarks(d.get_length_bytes(), playing ? &d.get_bookmarks() : nullptr,
                                 [&d](int position) { return d.get_fraction_of(position); });
        pbPosition.set_value(d.get_position_fraction());
        Clock.set_time(d.get_position(), d.get_remaining_time());
    }
}

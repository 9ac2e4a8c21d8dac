// The Document's periodic step and its timed starts: the end of a file by play
// mode, voice activation, the scheduled and the failed-writer stop, and the
// platform request that starts the program at the next task of the schedule.
#include "app/app_helpers.h"
#include "app/document.h"
#include "app/notices.h"
#include "audio/codecs/file_writer.h"
#include "base/date_time.h"
#include "base/path.h"
#include "platform/run_at_time.h"

void Document::on_tick() {
    // A chain without a reader has nothing left to play either. A file read to its
    // end still has its last buffers with the device: the stop or the next file
    // would drop them, so the end comes once the player has played them.
    const bool failed = !play_chain || !play_chain->get_reader() || !play_chain->get_reader()->is_open();
    const bool ended = failed || (play_chain->get_reader()->at_end() && !player.is_active());
    if (play_requested && ended) {
        play_requested = false;
        // A queue of bookmark ranges never moves on. An entry that cannot be
        // opened is passed over as if it had ended, but one that would only be
        // tried again (a single file repeated, or a round of the list of which
        // none opened) ends playback instead of trying on every tick.
        if (route || (failed && (settings.play_mode == PlayMode::SingleRepeat ||
                                 failed_in_a_row >= int(queue.size())))) {
            stop(nullptr);
        } else {
            move_on_by_play_mode(failed);
        }
        notify_views(ViewUpdate(false, true, true));
    } else if (is_recording()) {
        if (settings.vas_on) {
            // The meter keeps measuring while the recording is paused, so sound resumes it.
            if (record_meter.is_silent()) {
                pause();
                add_pause_bookmark();
            } else {
                resume();
            }
            notify_views(ViewUpdate());
        }
        if (!(stop_time == os::DateTime()) && os::DateTime::now() > stop_time) {
            stop(nullptr);
            notify_views(ViewUpdate());
        }
    }
    if (is_recording() && record_chain && record_chain->get_writer() && !record_chain->get_writer()->is_ok()) {
        // The normal stop: what was written before the failure stays a whole file.
        stop(nullptr);
        notify_views(ViewUpdate());
    }
    update_recording_mark();
    if (is_playing() || is_recording()) notify_views(ViewUpdate(false, true, false));
}

void Document::move_on_by_play_mode(bool failed) {
    // A file's end goes on; an entry that cannot be opened is passed over the
    // way the user stepped to it, and the list's end is met either way round.
    if (!failed) step = 1;
    const int size = int(queue.size());
    const int next = current_index + step;
    const bool past_end = next < 0 || next >= size;
    switch (settings.play_mode) {
        case PlayMode::SingleRepeat:
            play_item(current_index, 0);
            break;
        case PlayMode::PlaylistOnce:
            if (past_end) {
                stop(nullptr);
            } else {
                play_item(next, 0);
            }
            break;
        case PlayMode::PlaylistRepeat:
            play_item(size > 0 ? (next + size) % size : 0, 0);
            break;
        case PlayMode::SingleOnce:
        default:
            stop(nullptr);
            break;
    }
}

// Voice activation marks the pause on every silent tick; once the written length
// stops growing the same bookmark is reused, and the ".bm" file is written only
// when the list changed, not twenty times a second for the whole silence.
void Document::add_pause_bookmark() {
    pending.position = true;
    if (!record_chain || !record_chain->get_writer()) return;
    const int count = bookmarks.size(), played = bookmarks.played_count();
    bookmarks.add_and_play(record_chain->get_writer()->get_length(), u"Bookmark");
    if (bookmarks.size() != count || bookmarks.played_count() != played) {
        (void)save_bookmarks(bookmarks, record_path);
    }
}

namespace {

// " 08:00,  03/07/06 - 09:00,  03/07/06": the task's times after its notice.
std::u16string task_times(const Schedule::Task& task) {
    // Built by appending: a literal put before a temporary makes GCC warn of an overlap.
    std::u16string text = u" ";
    text += format_date_time(task.Begin);
    text += u" - ";
    text += format_date_time(task.End);
    return text;
}

}  // namespace

void Document::arm_schedule() {
    const std::u16string self = os::expand_path_macros(u"%app_full_name%");
    if (self.empty()) return;
    const os::DateTime now = os::DateTime::now();
    // A task under way (its start passed while nothing ran, or while its settings
    // were being edited) still records the rest of its time.
    int i = is_recording() || stopping ? -1 : settings.schedule.find_current(now);
    if (i == -1) i = settings.schedule.find_next(now);
    // One request per program: each call replaces the one before.
    if (i == -1) {
        (void)platform::run_app_at_time(self, nullptr);
    } else {
        (void)platform::run_app_at_time(self, &settings.schedule[i].Begin.get_system_time());
    }
}

std::u16string Document::start_scheduled_recording() {
    // A recording being drained counts as one: nothing may start into it.
    const int i = is_recording() || stopping ? -1 : settings.schedule.find_current(os::DateTime::now());
    if (i == -1) {
        arm_schedule();
        return {};
    }
    const Schedule::Task task = settings.schedule[i];
    const os::DateTime end = task.End;
    stop(nullptr);
    (void)start_new_recording(settings.record_folder);
    // Whether the start failed is judged here alone; nobody may be watching, so
    // the user hears of it when the window is next shown.
    if (!is_recording()) add_notice(u"on_schedule_start_error", task_times(task));
    notify_views(ViewUpdate());
    // A start that failed leaves no stop time for a later recording to meet.
    if (is_recording()) stop_time = end;
    settings.schedule.erase(i);
    save_settings(settings);
    return is_recording() ? record_path : std::u16string();
}

bool Document::claim_scheduled_start() {
    const std::u16string self = os::expand_path_macros(u"%app_full_name%");
    return !self.empty() && platform::claim_due_request(self, platform::get_local_time());
}

void Document::report_missed_tasks() {
    const std::vector<Schedule::Task> passed = settings.schedule.take_passed(os::DateTime::now());
    // A task that ends as it begins (the settings page takes one) asked for no
    // recording: it leaves the schedule untold.
    for (const Schedule::Task& task : passed)
        if (task.End > task.Begin) add_notice(u"on_schedule_missed", task_times(task));
    if (passed.empty()) {
        arm_schedule();
    } else {
        (void)save_settings(settings);
    }
}

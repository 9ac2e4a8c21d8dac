// The main form as the link's server: the nine handlers of the home-screen item's
// commands. Each pops its request, reads its fields, acts on the Document and the
// explorer as the user's own commands do, and pushes its reply. A request that
// cannot be popped is left unanswered (0); a request with a field over its maximum
// or a number out of range, and every command but the status while a file operation
// runs or the Document drains a recording, is answered false without acting.
#include <cstdint>
#include <memory>
#include <utility>

#include "audio/chain_factory.h"
#include "base/path.h"
#include "link/comm_clipboard.h"
#include "link/comm_requests.h"
#include "link/serializable.h"
#include "link/tolvane_status.h"
#include "ui/file_manager.h"
#include "ui/link_request.h"
#include "ui/main_form.h"

namespace {

Document& document() {
    return *Document::instance();
}

// Pushes the reply; whether the link message is answered.
bool reply(bool result) {
    CSerializableBool value(result);
    return comm_write(comm_get_clipboard(), &value);
}

}  // namespace

bool MainForm::pop_request(std::u16string& text) {
    CSerializableString request;
    if (!comm_read(comm_get_clipboard(), &request)) return false;
    text = request.get_value();
    return true;
}

bool MainForm::accepts_commands() {
    // Both happen inside message dispatch (the flush form's loop, a file operation's
    // progress step): acting then would touch a chain being drained or a file being moved.
    return !is_file_operation_running() && !document().is_stopping();
}

bool MainForm::answer(bool result) {
    document().notify_views(ViewUpdate());
    return reply(result);
}

bool MainForm::on_comm_play() {
    std::u16string text, path;
    if (!pop_request(text)) return false;
    RequestReader request(text);
    const bool whole = request.read_path(path);
    const bool show_window = request.read_show_flag();
    if (!whole || !accepts_commands()) return reply(false);
    if (show_window) show(true);
    // A file the explorer does not list is refused rather than playing whatever is selected.
    if (!path.empty() && !explorer.select_path(path)) return answer(false);
    return answer(explorer.play(false, 0));
}

bool MainForm::on_comm_record() {
    std::u16string text, path;
    int preset = 0;
    if (!pop_request(text)) return false;
    RequestReader request(text);
    const bool whole = request.read_path(path);
    const bool valid = request.read_number(preset, 0, kRecordPresetCount - 1);
    const bool show_window = request.read_show_flag();
    if (!whole || !valid || !accepts_commands()) return reply(false);
    if (show_window) show(true);
    Document& d = document();
    bool started = false;
    if (path.empty()) {
        started = d.start_new_recording(os::expand_path(u"%my_documents%"));
        if (started) explorer.select_path(d.get_record_path());
    } else {
        // The running recording ends before its file could be opened again for writing.
        if (d.is_recording()) (void)d.stop(nullptr);
        const AppSettings& s = d.get_settings();
        const RecordPreset& row = kRecordPresets[preset];
        // The preset chooses the codec and bit rate; the recorder takes its format from
        // the settings, so the encoder is asked about that format (a pair it refuses
        // gives no chain, and nothing starts).
        std::unique_ptr<audio::RecordChain> chain =
            audio::make_record_chain(path, row.codec, s.channels, s.bits, s.samples, row.bitrate, false);
        started = chain && d.start_recording(std::move(chain), path);
        if (started) explorer.select_path(path);
    }
    return answer(started);
}

bool MainForm::record_into_file(bool with_position, FileRecording record) {
    std::u16string text, path;
    int position = 0;
    if (!pop_request(text)) return false;
    RequestReader request(text);
    const bool whole = request.read_path(path);
    const bool valid = !with_position || request.read_number(position, 0, INT32_MAX);
    const bool show_window = request.read_show_flag();
    if (!whole || !valid || !accepts_commands()) return reply(false);
    if (show_window) show(true);
    const bool result = record(document(), path, position);
    if (!path.empty()) explorer.select_path(path);
    return answer(result);
}

bool MainForm::on_comm_record_overwrite() {
    return record_into_file(
        false, [](Document& d, const std::u16string& path, int) { return d.overwrite_recording(path); });
}

bool MainForm::on_comm_record_append() {
    return record_into_file(
        false, [](Document& d, const std::u16string& path, int) { return d.append_recording(path); });
}

bool MainForm::on_comm_record_insert() {
    return record_into_file(true, [](Document& d, const std::u16string& path, int position) {
        return d.insert_recording(path, position);
    });
}

bool MainForm::run_plain_request(DocumentAction action) {
    std::u16string text;
    if (!pop_request(text)) return false;
    const bool show_window = RequestReader(text).read_show_flag();
    if (!accepts_commands()) return reply(false);
    if (show_window) show(true);
    return answer(action(document()));
}

bool MainForm::on_comm_pause() {
    return run_plain_request([](Document& d) { return d.is_paused() ? d.resume() : d.pause(); });
}

bool MainForm::on_comm_stop() {
    return run_plain_request([](Document& d) { return d.stop(nullptr); });
}

bool MainForm::on_comm_skip() {
    std::u16string text;
    int count = 0;
    if (!pop_request(text)) return false;
    RequestReader request(text);
    const int size = document().get_queue_size();
    const bool valid = request.read_number(count, -size, size);
    const bool show_window = request.read_show_flag();
    if (!valid || !accepts_commands()) return reply(false);
    if (show_window) show(true);
    return answer(document().play_relative(count));
}

bool MainForm::on_comm_status() {
    CSerializableBool show_window(false);
    CCommClipboard* clipboard = comm_get_clipboard();
    if (!comm_read(clipboard, &show_window)) return false;
    if (show_window.get_value()) show(true);
    CTolvaneStatus status(make_player_status(document()));
    if (!comm_write(clipboard, &status)) return false;
    CSerializableBool done(true);
    return comm_write(clipboard, &done);
}

/*
 * Holds the playback and recording state that the forms and panels read, with one instance reached
 * through instance(). Playback runs a queue of tracks: each entry opens a play chain whose
 * provider feeds tap, then the active equalizer bands, fast_play, stretch, level_filter,
 * play_meter and the player. Recording runs through record_level, record_meter, time_meter and
 * record_buffer. Setters raise flags in pending, which notify_views merges and hands to every
 * registered View. stop() ends a playback first and only when nothing plays ends a recording;
 * stages are linked with audio::connect and must be unlinked before they are destroyed, as the
 * destructor does.
 */
#include "app/document.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app_helpers.h"
#include "app/associations.h"
#include "audio/chain_factory.h"
#include "audio/codecs/encoder.h"
#include "audio/codecs/file_writer.h"
#include "audio/time_fraction.h"
#include "base/fatal_error.h"
#include "base/file_info.h"
#include "base/log.h"
#include "base/path.h"

namespace {

// Only the user-interface thread builds and destroys the Document.
Document* the_instance = nullptr;

// Indexed by the 0..3 settings of booster, noise and limiter; dynamics_level clamps the index, so
// 5 gives 128 and -1 gives 0.
constexpr std::array<int, 4> kDynamicsLevels = {0, 8, 32, 128};

// Widens each char of std::to_string's ASCII digits and sign: -44100 gives u"-44100".
std::u16string decimal(int64_t value) {
    std::u16string out;
    for (char c : std::to_string(value)) out.push_back(char16_t(c));
    return out;
}

}  // namespace

// View

Document::View::View() {
    // Each view gets a number that only grows; notify_views matches by number, so a view built
    // during a round at the address of one just destroyed is not taken for the old one. With no
    // Document, a view is not registered.
    if (the_instance) the_instance->views.push_back({this, ++the_instance->registrations});
}

Document::View::~View() {
    if (!the_instance) return;
    // Removes by address; once the Document is gone there is nothing to remove from.
    std::erase_if(the_instance->views, [this](const Registration& r) { return r.view == this; });
}

// Lifetime

Document::Document() {
    // Everything starts stale, so the first notify_views tells the views the whole state.
    pending = ViewUpdate(true, true, true);
    if (the_instance) liba::fatal_error(u"Document::Document()", u"Document is already instantiated");
    the_instance = this;

    // A missing or bad file keeps the defaults.
    settings.load(settings_path());
    // A type counts as ticked when its saved command is not empty, so each taken type is checked
    // against the registry at start-up and written again if it differs.
    apply_file_associations(settings, !settings.associate_wav_cmd.empty(), !settings.associate_mp3_cmd.empty(),
                            !settings.associate_m3u_cmd.empty(), !settings.associate_ogg_cmd.empty(),
                            !settings.associate_wma_cmd.empty());
    // Links tap through the active bands to fast_play, where the playback path below continues.
    apply_equalizers();

    audio::connect(&fast_play, &stretch);
    audio::connect(&stretch, &level_filter);
    audio::connect(&level_filter, &play_meter);
    audio::connect(&play_meter, &player);
    // The recording path from input level to the buffer; set_input_enabled below makes or cuts its
    // first link from the stored switch.
    audio::connect(&record_level, &record_meter);
    audio::connect(&record_meter, &time_meter);
    audio::connect(&time_meter, &record_buffer);

    record_meter.set_threshold(settings.vas_threshold);
    set_input_enabled(settings.input_on);
    set_input(settings.input_level);
    pending.state = true;
    record_meter.set_threshold(settings.vas_threshold);

    // set_speed stores the clamped or snapped speed back, so a stored value out of range is
    // corrected here.
    set_speed(settings.speed, settings.pitch_lock);
    // The stored levels are heard from the start, as the panels show them.
    apply_dynamics();
    recover_leftovers();
}

Document::~Document() {
    stop(nullptr);
    // A recording beside a playback ends with the second stop, flushed whole.
    if (is_recording()) stop(nullptr);
    // The settings are written on every exit, including speed and levels changed since the last
    // save.
    save_settings(settings);
    // From here View constructors and destructors find no Document and do nothing.
    the_instance = nullptr;

    // Members would go in reverse order, the player last while its thread still
    // pulls through stages already gone: cut the sources first, then end the
    // player, before any stage is destroyed.
    close_play_chain();
    audio::connect(&play_meter, nullptr);
    player.drop();
    if (recorder) {
        audio::connect(recorder.get(), nullptr);
        recorder.reset();
    }
    // The record buffer's thread pushes into the record chain: cut that link
    // before the chain goes; the buffer's own thread is joined by its destructor.
    audio::connect(&record_buffer, nullptr);
    record_chain.reset();
    audio::connect(&time_meter, nullptr);
    audio::connect(&record_meter, nullptr);
    audio::connect(&record_level, nullptr);
    audio::connect(&tap, nullptr);
    // Bands are unlinked whether active or not; apply_equalizers already left the inactive ones
    // unlinked.
    for (auto& band : equalizers) audio::connect(&band, nullptr);
    audio::connect(&fast_play, nullptr);
    audio::connect(&stretch, nullptr);
    audio::connect(&level_filter, nullptr);
}

Document* Document::instance() {
    return the_instance;
}

std::u16string Document::settings_path() {
    return os::combine_path(u"%app_path%", u"Tolvane.xml");
}

void Document::notify_views(const ViewUpdate& update) {
    // The player takes a pause or a resume on its own thread, often after the
    // request's own notification has gone out: the first notification after it
    // has landed (a tick's at the latest) tells the views of the new state.
    const bool paused = is_paused();
    // Each flag is set if the caller or any setter since the last round asked for it. Example:
    // pause() raises state while the player is not yet paused; a later round sees is_paused true
    // against told_paused false and raises state again.
    ViewUpdate merged(update.all || pending.all, update.position || pending.position,
                      update.state || pending.state || paused != told_paused);
    told_paused = paused;
    // The file flag comes only from pending, never from the caller's update.
    merged.file = pending.file;
    // Cleared before the views run, so a setter called by a view lands in the next round.
    pending = ViewUpdate();
    // A view may register or unregister inside its call: walk the views registered
    // when the round began, and skip one whose registration has gone meanwhile. A
    // view registered during the round hears the next one.
    const std::vector<Registration> round = views;
    for (const Registration& r : round) {
        const bool registered = std::any_of(views.begin(), views.end(),
                                            [&r](const Registration& v) { return v.number == r.number; });
        if (registered) r.view->on_document_changed(merged);
    }
}

std::vector<Document::View*> Document::get_views() const {
    std::vector<View*> out;
    out.reserve(views.size());
    for (const Registration& r : views) out.push_back(r.view);
    return out;
}

void Document::set_play_allowed(bool allowed) {
    pending.state = true;
    play_allowed = allowed;
}

void Document::set_record_allowed(bool allowed) {
    pending.state = true;
    record_allowed = allowed;
}

// Queries

bool Document::can_record() const {
    // Recording is refused during playback even when allowed.
    return record_allowed && !is_playing();
}

bool Document::is_paused() {
    if (is_playing()) return play_chain->uses_player() ? player.is_paused() : play_chain->is_paused();
    // A recording counts as paused while record_meter is cut from time_meter, the link pause()
    // cuts and resume() restores.
    if (is_recording()) return time_meter.get_source() != &record_meter;
    return false;
}

bool Document::is_ok() {
    if (is_recording()) return recorder->is_ok() && record_buffer.is_ok();
    if (is_playing()) return play_chain->get_reader() && play_chain->get_reader()->is_open();
    // With neither active, a play request still standing (play_item sets it even when the entry
    // fails to open) counts as failure until stop clears it.
    return !play_requested;
}

int Document::get_current_index() const {
    return current_index >= 0 && current_index < int(queue.size()) ? current_index : -1;
}

bool Document::has_next() const {
    // Example: a queue of 3 at index 2 has no next.
    return is_playing() && current_index < int(queue.size()) - 1;
}

bool Document::has_previous() const {
    return is_playing() && current_index > 0;
}

TrackInfo Document::get_current_track() const {
    if (is_playing() && get_current_index() >= 0) return queue[size_t(current_index)];
    return TrackInfo();
}

std::u16string Document::get_current_path() const {
    // Also while a request stands without a chain, so a failed entry's path is still given.
    if ((is_playing() || play_requested) && get_current_index() >= 0) return queue[size_t(current_index)].path;
    if (is_recording()) return record_path;
    return {};
}

std::u16string Document::get_title() const {
    return is_playing() || is_recording() ? title : std::u16string();
}

std::u16string Document::get_format_name() {
    if (is_playing()) return play_chain->get_format_name();
    if (is_recording() && record_chain) return record_chain->get_codec_name();
    return settings.codec;
}

int Document::get_sample_rate() {
    if (is_playing()) return play_chain->get_reader() ? play_chain->get_reader()->get_rate() : 0;
    if (is_recording()) return recorder->get_rate();
    return 0;
}

int Document::get_bits() {
    if (is_playing()) return play_chain->get_reader() ? play_chain->get_reader()->get_bits() : 0;
    if (is_recording()) return recorder->get_bits();
    return 0;
}

bool Document::is_stereo() {
    if (is_playing()) return play_chain->get_reader() && play_chain->get_reader()->get_channels() == 2;
    if (is_recording()) return recorder->get_channels() == 2;
    return false;
}

int Document::get_kbps() {
    // Bits per second truncated to whole kbps: 128000 gives 128.
    if (is_playing()) return play_chain->get_reader() ? play_chain->get_reader()->get_bitrate() / 1000 : 0;
    if (is_recording() && record_chain && record_chain->get_encoder()) {
        return record_chain->get_encoder()->get_bitrate() / 1000;
    }
    return 0;
}

double Document::get_position() {
    if (is_playing()) return play_chain->get_reader() ? play_chain->get_reader()->get_time() : 0.0;
    if (is_recording()) return time_meter.get_seconds();
    return 0.0;
}

double Document::get_position_fraction() {
    if (!is_playing() || !play_chain->get_reader()) return 0.0;
    audio::FileReader* reader = play_chain->get_reader();
    return audio::time_fraction(*reader, reader->get_position());
}

double Document::get_fraction_of(int position) {
    if (!is_playing() || !play_chain->get_reader()) return 0.0;
    return audio::time_fraction(*play_chain->get_reader(), position);
}

int Document::get_length_bytes() {
    if (is_playing()) return play_chain->get_reader() ? play_chain->get_reader()->get_length() : 0;
    if (is_recording() && record_chain && record_chain->get_writer()) return record_chain->get_writer()->get_length();
    return 0;
}

int Document::get_position_bytes() {
    if (is_playing()) return play_chain->get_reader() ? play_chain->get_reader()->get_position() : 0;
    // While recording, position and length are both the written length, as the file grows at its
    // end.
    if (is_recording() && record_chain && record_chain->get_writer()) return record_chain->get_writer()->get_length();
    return 0;
}

double Document::get_remaining_time() {
    if (is_playing()) {
        audio::FileReader* reader = play_chain->get_reader();
        return reader ? reader->get_duration() - reader->get_time() : 0.0;
    }
    if (is_recording() && record_chain && record_chain->get_encoder()) {
        // The PCM writer reports no rate before its first block: no estimate yet.
        const int rate = record_chain->get_encoder()->get_bitrate();
        if (rate <= 0) return 0.0;
        // Free bytes times 8 over bits per second gives seconds: 16000000 bytes at 128000 bit/s
        // gives 1000.
        return os::get_free_space(os::get_folder_part(record_path)) * 8.0 / rate;
    }
    return 0.0;
}

double Document::get_input_level() {
    // Zero when the input is switched off, since set_input_enabled then cuts the meter from the
    // input.
    return is_recording() && is_input_enabled() ? record_meter.get_level() : 0.0;
}

double Document::get_vas_level() {
    return is_input_enabled() && settings.vas_on ? get_input_level() : 0.0;
}

double Document::get_output_level(int channel) {
    return is_playing() ? play_meter.get_level(channel) : 0.0;
}

// Settings that take effect at once

void Document::set_vas_enabled(bool on) {
    pending.state = true;
    settings.vas_on = on;
}

void Document::set_vas_threshold(double threshold) {
    pending.state = true;
    settings.vas_threshold = threshold;
    record_meter.set_threshold(threshold);
}

void Document::set_play_mode(PlayMode mode) {
    pending.state = true;
    settings.play_mode = mode;
}

void Document::set_input_enabled(bool on) {
    pending.state = true;
    settings.input_on = on;
    audio::connect(&record_level, on ? &record_meter : nullptr);
}

void Document::set_input(double level) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", level);
    std::u16string line = u"Document::set_input";
    for (const char* c = text; *c; ++c) line.push_back(char16_t(*c));
    line += u"\n";
    os::get_log().write(line.data(), line.data() + line.size());
    pending.state = true;
    settings.input_level = level;
    record_level.set_level(level);
}

// Playback

bool Document::play_queue(const std::u16string& source, const std::vector<TrackInfo>& tracks, int index,
                          bool route_only, int start) {
    if (stopping) return false;
    route = route_only;
    pending.state = true;
    queue = tracks;
    queue_source = source;
    // A new queue starts with no failures counted and step 1.
    failed_in_a_row = 0;
    step = 1;
    return play_item(index, start);
}

void Document::close_play_chain() {
    if (!play_chain) return;
    audio::connect(play_chain->get_provider(), nullptr);
    play_chain.reset();
}

bool Document::play_item(int index, int start) {
    if (stopping) return false;
    // An index outside the queue clears the title but leaves any open chain as it is.
    if (index < 0 || index >= int(queue.size())) {
        title.clear();
        pending.state = true;
        return false;
    }
    // Set before opening, so a failed entry still counts as requested for is_ok and
    // get_current_path.
    play_requested = true;
    current_index = index;
    const std::u16string path = queue[size_t(index)].path;
    close_play_chain();
    // The bookmarks always follow the entry; the chain gets them only when route is set.
    bookmarks = BookmarkList(make_bookmark_path(path));
    play_chain = audio::open_play_chain_with_bookmarks(path, route ? &bookmarks : nullptr);
    if (!play_chain) {
        os::get_log() << u"Document: the entry " << path << u" cannot be played\n";
        // Counts failed entries in a row; play_queue and the next successful open return it to 0.
        ++failed_in_a_row;
        title.clear();
        pending.state = true;
        return false;
    }
    failed_in_a_row = 0;
    // The queue's Title tag comes first; an empty or missing one falls back to the chain's display
    // name.
    title = get_track_tag(queue[size_t(index)].tags, u"Title", u"");
    if (title.empty()) title = play_chain->get_display_name();
    // start is a byte position for seek, the unit get_position_bytes reports.
    if (start != 0 && play_chain->get_reader()) play_chain->get_reader()->seek(start);
    pending.state = true;
    // Chains that use the player are linked into the effects path through tap; others play on
    // their own and are only unpaused.
    if (play_chain->uses_player()) {
        audio::connect(play_chain->get_provider(), &tap);
        return player.play();
    }
    play_chain->set_paused(false);
    return true;
}

bool Document::pause() {
    if (stopping) return false;
    // The meter is paused even when nothing is active.
    play_meter.set_paused(true);
    if (is_playing()) {
        pending.state = true;
        return play_chain->uses_player() ? player.pause() : play_chain->set_paused(true);
    }
    // The check makes a second pause of a recording return false instead of cutting again.
    if (is_recording() && time_meter.get_source() == &record_meter) {
        pending.state = true;
        audio::connect(&record_meter, nullptr);
        return true;
    }
    return false;
}

bool Document::resume() {
    if (stopping) return false;
    play_meter.set_paused(false);
    pending.state = true;
    if (is_playing()) return play_chain->uses_player() ? player.play() : play_chain->set_paused(false);
    if (is_recording()) {
        // Relinks only when cut, so a resume without a pause leaves the chain as it is.
        if (time_meter.get_source() != &record_meter) audio::connect(&record_meter, &time_meter);
        return true;
    }
    return false;
}

bool Document::seek_by(double seconds) {
    pending.position = true;
    if (!is_playing() || !play_chain->get_reader() || !std::isfinite(seconds)) return false;
    audio::FileReader* reader = play_chain->get_reader();
    // Held to the track: 10 seconds back at 4 seconds lands at 0.
    reader->seek_time(std::clamp(reader->get_time() + seconds, 0.0, reader->get_duration()));
    return true;
}

bool Document::seek_to_fraction(double fraction) {
    pending.position = true;
    if (!is_playing() || !play_chain->get_reader() || !std::isfinite(fraction)) return false;
    audio::FileReader* reader = play_chain->get_reader();
    // By time: a tag before the audio (an MP3 file's picture) takes none of the bar.
    reader->seek_time(std::clamp(fraction, 0.0, 1.0) * reader->get_duration());
    return true;
}

void Document::set_volume(double volume) {
    pending.state = true;
    player.set_volume(volume);
}

void Document::set_speed(double speed, bool pitch_lock) {
    pending.state = true;
    // A non-finite speed keeps the stored one; others are held to 0.5..2.0, so 3.0 becomes 2.0.
    speed = std::isfinite(speed) ? std::clamp(speed, 0.5, 2.0) : settings.speed;
    int factor = 1;
    // With pitch lock only two steps exist: 0.6 gives speed 0.5 with stretch factor 2, 0.8 gives
    // 1.0 with factor 1, and fast_play stays at 1.0.
    if (pitch_lock) {
        // Exactly 0.75 belongs to normal speed.
        if (speed >= 0.75) {
            speed = 1.0;
        } else {
            speed = 0.5;
            factor = 2;
        }
        fast_play.set_speed(1.0);
    } else {
        fast_play.set_speed(speed);
    }
    // The filter restarts its period state only when the factor changes.
    if (stretch.get_factor() != factor) stretch.set_factor(factor);
    settings.speed = speed;
    settings.pitch_lock = pitch_lock;
}

void Document::apply_equalizers() {
    // Walks the bands from tap, linking each active one after the last linked stage; the last of
    // them, or tap when none is active, feeds fast_play. Example: bands 0 and 2 active give tap,
    // band 0, band 2, fast_play.
    audio::Provider<audio::PCMData>* prev = &tap;
    for (size_t k = 0; k < equalizers.size(); ++k) {
        const EqualizerBand& band = settings.equalizer[k];
        if (!band.active) {
            // A band out of the path must not still name a neighbour as its link.
            audio::connect(&equalizers[k], nullptr);
            continue;
        }
        equalizers[k].set_gain(band.amplitude);
        equalizers[k].set_frequency(band.frequency);
        equalizers[k].set_bandwidth(band.width);
        audio::connect(prev, &equalizers[k]);
        prev = &equalizers[k];
    }
    audio::connect(prev, &fast_play);
}

int Document::dynamics_level(int index) {
    return kDynamicsLevels[size_t(std::clamp(index, 0, 3))];
}

void Document::apply_dynamics() {
    level_filter.reset();
    // curve keeps the three levels in the order booster, noise, limiter, the order set_curve takes
    // them.
    curve = {dynamics_level(settings.booster), dynamics_level(settings.noise), dynamics_level(settings.limiter)};
    level_filter.set_curve(curve[0], curve[1], curve[2]);
}

void Document::set_noise(int level) {
    // Each of these setters clamps to 0..3, writes the settings file at once and rebuilds the
    // curve.
    settings.noise = std::clamp(level, 0, 3);
    save_settings(settings);
    apply_dynamics();
}

void Document::set_limiter(int level) {
    settings.limiter = std::clamp(level, 0, 3);
    save_settings(settings);
    apply_dynamics();
}

void Document::set_booster(int level) {
    settings.booster = std::clamp(level, 0, 3);
    save_settings(settings);
    apply_dynamics();
}

bool Document::reload_bookmarks() {
    if (!is_playing() && !is_recording()) return false;
    // Read again from the current path's .bm file; during a recording that is the record path.
    bookmarks = BookmarkList(make_bookmark_path(get_current_path()));
    return true;
}

std::u16string Document::format_sample_rate() {
    if (!is_playing() && !is_recording()) return {};
    // For example 44100 gives "44100Hz".
    return decimal(get_sample_rate()) + u"Hz";
}

std::u16string Document::format_bits() {
    if (!is_playing() && !is_recording()) return {};
    return decimal(get_bits()) + u"bit";
}

std::u16string Document::format_bitrate() {
    if (!is_playing() && !is_recording()) return {};
    return decimal(get_kbps()) + u"kbps";
}

// Stop, bookmarks and settings

bool Document::stop(skinner::Form* parent) {
    // Called again from inside its own flush form: the drain goes on.
    if (stopping) return false;
    pending.state = true;
    play_requested = false;
    stop_time = os::DateTime();
    if (is_playing()) {
        close_play_chain();
        // A paused player still holds buffers of the old file, which the next
        // file would otherwise play first; it also leaves its pause.
        player.drop();
        play_meter.reset();
        play_meter.set_paused(false);
        queue.clear();
        // With the queue empty, index 0 makes get_current_index give -1.
        current_index = 0;
        return true;
    }
    // Only when nothing plays does the recording end, with parent given for its flush form.
    return stop_recording(parent);
}

bool Document::add_bookmark() {
    pending.position = true;
    if (is_playing()) {
        audio::FileReader* reader = play_chain->get_reader();
        if (!reader || get_current_index() < 0) return false;
        // The mark is at the reader's byte position, and the list is written to the track's
        // bookmark file straight away.
        bookmarks.add_and_play(reader->get_position(), u"Bookmark");
        return save_bookmarks(bookmarks, queue[size_t(current_index)].path);
    }
    if (is_recording() && record_chain && record_chain->get_writer()) {
        // During a recording the mark is at the written length, the end of the file so far.
        bookmarks.add_and_play(record_chain->get_writer()->get_length(), u"Bookmark");
        return save_bookmarks(bookmarks, record_path);
    }
    return false;
}

bool Document::save_bookmarks(const BookmarkList& list, const std::u16string& audio_path) {
    if (list.save(make_bookmark_path(audio_path))) return true;
    os::get_log() << u"Document: the bookmarks of " << audio_path << u" cannot be saved\n";
    // The failed audio path is kept in bookmark_failure.
    bookmark_failure = audio_path;
    return false;
}

bool Document::save_settings(const AppSettings& s) {
    pending.state = true;
    // Copies only when given another object, so save_settings(settings) writes the live settings
    // without copying them onto themselves.
    if (&s != &settings) settings = s;
    const bool saved = settings.save(settings_path());
    // Runs whether or not the file was written.
    arm_schedule();
    return saved;
}

// Document: the application model. There is one; it owns the playback path
// (pulled by the player's thread) and the recording path (pushed by the
// recorder's thread), the play queue with its current entry, the bookmarks of
// the current file and the settings. The user interface changes it and then
// calls notify_views; the Document tells its views only through that call.
// Every operation runs on the user-interface thread and never throws.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/settings.h"
#include "app/track_info.h"
#include "audio/active_buffer.h"
#include "audio/codecs/recording_mend.h"
#include "audio/bookmark_list.h"
#include "audio/equalizer_pcm.h"
#include "audio/fast_play.h"
#include "audio/level_filter.h"
#include "audio/level_meter.h"
#include "audio/level_meter_record.h"
#include "audio/play_chain.h"
#include "audio/player_pcm.h"
#include "audio/record_chain.h"
#include "audio/record_level_control.h"
#include "audio/recorder.h"
#include "audio/stream.h"
#include "audio/stretch_filter.h"
#include "audio/time_meter.h"
#include "base/date_time.h"

namespace skinner {
class Form;
}

// What changed since the views were last told.
struct ViewUpdate {
    ViewUpdate() = default;
    ViewUpdate(bool all, bool position, bool state) : all(all), position(position), state(state) {}

    bool all = false;       // refresh everything, the file list included
    bool position = false;  // the play position or the bookmarks changed
    bool state = false;     // the play, record or settings state changed
    std::u16string file;    // the file a recording has just finished, else empty
};

class Document {
  public:
    // Observer of the Document: registers itself with the instance on
    // construction and removes every entry of itself on destruction.
    class View {
      public:
        View();
        virtual ~View();
        View(const View&) = delete;
        View& operator=(const View&) = delete;
        virtual void on_document_changed(const ViewUpdate& update) = 0;
    };

    // Wires the stages, loads the settings and becomes the instance; a second
    // Document while one exists ends the process.
    Document();
    // Stops, saves the settings, then takes the paths apart so no audio thread
    // runs through a stage that is gone.
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // The one Document; null outside its lifetime.
    static Document* instance();

    // Merges update's flags with the pending ones (its file is not used), clears
    // them and hands the merge to every view in registration order. The state
    // flag is added when is_paused() changed since the last notification: the
    // player's thread takes a pause or resume whenever it gets to it.
    void notify_views(const ViewUpdate& update);

    void set_play_allowed(bool allowed);
    void set_record_allowed(bool allowed);

    // Queries: none changes anything; without a play chain or recorder they
    // answer 0, false or empty.
    bool is_playing() const { return play_chain != nullptr; }
    bool is_recording() const { return recorder != nullptr; }
    bool can_play() const { return play_allowed && !is_recording(); }
    bool can_record() const;
    bool is_paused();
    bool is_ok();
    int get_current_index() const;
    int get_queue_size() const { return int(queue.size()); }
    // The registered views, in the order they hear a notification.
    std::vector<View*> get_views() const;
    bool has_next() const;
    bool has_previous() const;
    TrackInfo get_current_track() const;
    std::u16string get_current_path() const;
    const std::u16string& get_record_path() const { return record_path; }
    std::u16string get_title() const;
    std::u16string get_format_name();
    int get_sample_rate();
    int get_bits();
    bool is_stereo();
    int get_kbps();
    double get_position();
    // The play position on the position bar, which shows the audio's time (0..1).
    double get_position_fraction();
    // Where a position of the playing file (a bookmark's) stands on that bar.
    double get_fraction_of(int position);
    int get_length_bytes();
    int get_position_bytes();
    double get_remaining_time();
    double get_volume() { return player.get_volume(); }
    double get_input() { return record_level.get_level(); }
    bool is_input_enabled() const { return record_meter.get_source() == &record_level; }
    double get_input_level();
    double get_vas_level();
    double get_output_level(int channel);
    bool is_vas_enabled() const { return settings.vas_on; }
    double get_vas_threshold() const { return settings.vas_threshold; }
    PlayMode get_play_mode() const { return settings.play_mode; }
    double get_speed() const { return settings.speed; }
    AppSettings& get_settings() { return settings; }
    BookmarkList& get_bookmarks() { return bookmarks; }
    const std::u16string& get_queue_source() const { return queue_source; }

    // Settings that take effect at once (the file is not written).
    void set_vas_enabled(bool on);
    void set_vas_threshold(double threshold);
    void set_play_mode(PlayMode mode);
    void set_input_enabled(bool on);
    void set_input(double level);

    // Playback.
    bool play_queue(const std::u16string& source, const std::vector<TrackInfo>& tracks, int index, bool route,
                    int start);
    bool play_item(int index, int start);
    // The way stepped is also the way past an entry that cannot be opened.
    bool play_relative(int n) {
        step = n < 0 ? -1 : 1;
        return play_item(current_index + n, 0);
    }
    bool play_next() { return play_relative(1); }
    bool play_previous() { return play_relative(-1); }
    bool pause();
    bool resume();
    bool seek_by(double seconds);
    // To that fraction of the audio's time (a tap or drag on the position bar).
    bool seek_to_fraction(double fraction);
    void set_volume(double volume);
    // speed clamped to 0.5..2.0 (non-finite: the stored speed). With pitch lock
    // only normal and half speed exist: from 0.75 up normal, below it half.
    void set_speed(double speed, bool pitch_lock);
    void apply_equalizers();
    void apply_dynamics();
    // Levels 0..3, clamped; each saves the settings file.
    void set_noise(int level);
    void set_limiter(int level);
    void set_booster(int level);
    bool reload_bookmarks();
    std::u16string format_sample_rate();
    std::u16string format_bits();
    std::u16string format_bitrate();

    // Ends the playback or, when none runs, the recording: the capture's last
    // block is written, the file closed and an insert merged. With a parent and
    // more than 100000 bytes queued the flush form shows the drain; else it is
    // waited for with the wait cursor.
    bool stop(skinner::Form* parent);

    // Recording (document_record.cpp). Each first stops a recording that runs.
    // Takes chain and records into it at path. A path that the caller made
    // empty for it (made_empty) is, as one this call makes, removed when no
    // audio reaches it.
    enum class PathIs { given, made_empty };
    bool start_recording(std::unique_ptr<audio::RecordChain> chain, const std::u16string& path,
                         PathIs path_is = PathIs::given);
    // A new numbered file in folder (or the settings' folder); stops first.
    bool start_new_recording(const std::u16string& folder);
    // Records over, or after the end of, the file at path in its format; false
    // (nothing changed) when no writer continues it.
    bool overwrite_recording(const std::u16string& path);
    bool append_recording(const std::u16string& path);
    // Records into a temporary file that stop merges into target at position
    // (in the target reader's unit); stops first.
    bool insert_recording(const std::u16string& target, int position);
    bool insert_recording_at_play_position();
    // Why the last start of a recording (any of the above) failed, as the key of
    // its message in the language file; empty after a start that succeeded. A
    // device that opened but did not start leaves the recording in place, and the
    // main form's tick reports it.
    const std::u16string& get_record_start_error() const { return record_start_error; }
    // Whether an insert's merge failed since the last call (the target is
    // unchanged and the recording kept beside it): true once, for the message.
    bool take_insert_failure() { return std::exchange(insert_failed, false); }
    // Where the recording of the last insert that could not be merged is kept
    // (beside its target); empty before any.
    const std::u16string& get_kept_insert() const { return kept_insert; }
    // Whether the card lacked the room for the merged file of the last insert that
    // could not be merged: the cause its message names.
    bool was_insert_full() const { return insert_full; }
    // Whether the close of a recording that stop ended could not write its end
    // (a card that filled as it stopped) since the last call: true once, for the
    // message. The file holds, under a header that counts it, what reached it.
    bool take_close_failure() { return std::exchange(close_failed, false); }
    // True while stop drains a recording: operations that play, record or stop
    // then return false, so nothing touches the chain being drained.
    bool is_stopping() const { return stopping; }

    // The buffer-flush form: shown modally over parent until the buffer is idle
    // or the user closes it. Installed by the application's forms.
    using FlushForm = std::function<void(skinner::Form& parent, audio::ActiveBuffer& buffer)>;
    void set_flush_form(FlushForm form) { flush_form = std::move(form); }
    audio::ActiveBuffer& get_record_buffer() { return record_buffer; }
    audio::RecordChain* get_record_chain() { return record_chain.get(); }
    audio::Recorder* get_recorder() { return recorder.get(); }
    // A "Bookmark" at the play position (or the written length) saved beside the file.
    bool add_bookmark();
    // The audio file whose bookmarks could not be saved (a full disk, a read-only
    // folder) since the last call, once, for the message; empty when none failed. The
    // list stays in memory, so a later save that succeeds writes it whole.
    std::u16string take_bookmark_failure() { return std::exchange(bookmark_failure, {}); }
    // Stores s, writes it to "%app_path%/Tolvane.xml" and re-arms the timed start.
    bool save_settings(const AppSettings& s);

    // The curve parameter of a dynamics level (index clamped to 0..3).
    static int dynamics_level(int index);

    // One step of the main form's 50 ms timer: moves the queue on at the end of
    // a file by the play mode, runs voice activation, ends a recording at its
    // stop time or when its writer failed, and refreshes the views.
    void on_tick();
    // Asks the platform to start this program at the Begin of the next task of
    // the schedule, or withdraws the request when none lies ahead. A task under
    // way while nothing records counts as the next one: its request is due at
    // once. A failed request is not reported: the schedule stays as it is.
    void arm_schedule();
    // This program's start request, claimed when its time has come, so a running
    // program honours it as the home screen would: true when the caller is to
    // start the due recording now (as "AppRunAtTime" does).
    bool claim_scheduled_start();
    // Tasks whose whole interval passed without a recording each become a notice
    // (app/notices.h) and leave the schedule, which is saved; a task of no length
    // leaves it untold, as it asked for no recording. The schedule is
    // (re-)armed either way. Run once at start-up.
    void report_missed_tasks();
    // Run when the platform starts the program for a task: when nothing records
    // and a task of the schedule covers the present, records a new file into the
    // settings' folder until the task's End, removes the task and saves the
    // settings (which re-arms for the next one); returns the recording's path.
    // Otherwise (recording, or no task now) only re-arms and returns empty.
    std::u16string start_scheduled_recording();

    // The stages, for tests and the panels that read them.
    audio::PlayerPCM& get_player() { return player; }
    audio::FastPlay& get_fast_play() { return fast_play; }
    audio::StretchFilter& get_stretch() { return stretch; }
    audio::NullProcessor<audio::PCMData>& get_tap() { return tap; }
    audio::EqualizerPCM& get_equalizer(int band) { return equalizers[size_t(band)]; }
    int get_dynamics_amount() const { return curve[0]; }
    int get_dynamics_gate() const { return curve[1]; }
    int get_dynamics_ceiling() const { return curve[2]; }

  private:
    friend class View;
    // The tick's helpers (document_tick.cpp).
    void move_on_by_play_mode(bool failed);
    void add_pause_bookmark();
    // Saves the list beside the audio file; a failure is logged and kept for
    // take_bookmark_failure.
    bool save_bookmarks(const BookmarkList& list, const std::u16string& audio_path);
    static std::u16string settings_path();
    void close_play_chain();

    // Recording helpers (document_record.cpp).
    static std::unique_ptr<audio::Recorder> open_recorder_for_file(const std::u16string& path);
    static std::unique_ptr<audio::RecordChain> open_record_chain_for_file(const std::u16string& source,
                                                                          const std::u16string& destination,
                                                                          bool append, int* length,
                                                                          std::u16string* refusal = nullptr);
    bool prepare_recording(const std::u16string& source, const std::u16string& destination, bool append);
    bool start_capture();
    // Over (append false) or after the end of the file at path.
    bool record_in_file(const std::u16string& path, bool append);
    bool stop_recording(skinner::Form* parent);
    void drain_record_buffer(skinner::Form* parent);
    void merge_insert();
    // Brings the running recording's note up to the writer's last sync point,
    // every few seconds of recording (the registry file is saved whole).
    void update_recording_mark();
    // What a crash left of a recording: see the two below. What is to be told
    // is told once all are done, one message for all the files of a kind.
    struct Told;
    void recover_leftovers();
    // An insert recording left by a crash (its temporary file, a whole recording)
    // becomes a file of its own under the next free recording name; one without
    // audio goes, untold.
    void recover_insert_leftover(const std::u16string& temp, Told& told);
    // The name such a recording was being moved to when a crash came: the user
    // is told of it once it is there.
    void recover_kept_insert(const std::u16string& name, Told& told);
    // A file whose chunks a Record After kept beside it gets them back; chunks
    // that cannot go back stay, noted, and the user is told.
    void recover_append_leftover(const std::u16string& path, Told& told);
    // A recording into a file that a crash cut off is mended (its header, or
    // its Info frame and tag, tell what the file holds); one that cannot be
    // mended now stays noted, and the user is told once.
    void recover_recording(const std::u16string& path, Told& told);

    // A view is told apart by the number of its registration, not by its address:
    // a view made inside a notification may sit where a view gone meanwhile was.
    struct Registration {
        View* view;
        uint64_t number;
    };
    std::vector<Registration> views;
    uint64_t registrations = 0;
    bool route = false;
    bool play_requested = false;
    std::u16string queue_source;
    std::u16string title;
    std::u16string record_path;
    std::u16string insert_target;
    int insert_position = 0;
    bool insert_failed = false;
    std::u16string kept_insert;  // see get_kept_insert
    bool insert_full = false;    // see was_insert_full
    bool close_failed = false;  // see take_close_failure
    std::u16string bookmark_failure;
    std::u16string record_start_error;
    // The running recording's lock on its file (an insert's on its temporary
    // file): another copy of the program never takes a live recording for a
    // crash's leftover. -1 when none is held.
    int recording_lock = -1;
    // The running recording is a Record After noted for a recovery.
    bool append_noted = false;
    // The running recording's file is noted to be mended after a crash.
    bool recording_noted = false;
    // The path the running recording's note names (a recording's file with
    // links followed; an insert's temporary file; the file of a Record After
    // that keeps chunks aside, as given) and the mark noted with it;
    // recording seconds when the mark was last brought up to date.
    std::u16string noted_path;
    audio::RecordingMark record_mark;
    double marked_seconds = 0;
    // The running recording replaces an existing file's audio (Record Over).
    bool record_over = false;
    int current_index = 0;
    // Queue entries that could not be opened one after another: a whole round of
    // them ends playback, so a repeating list of missing files never goes round.
    int failed_in_a_row = 0;
    // The way the user last stepped through the queue (-1 back, 1 on): a gap is
    // passed over that way, so Previous reaches the entry before it.
    int step = 1;
    std::vector<TrackInfo> queue;
    BookmarkList bookmarks;
    bool play_allowed = false;
    bool record_allowed = false;

    // The stages, in the order they are built; the destructor unlinks them before
    // any goes (the player's thread pulls through all of them).
    audio::PlayerPCM player;
    std::array<audio::EqualizerPCM, 3> equalizers;
    audio::NullProcessor<audio::PCMData> tap;
    audio::FastPlay fast_play;
    audio::LevelFilter level_filter;
    audio::StretchFilter stretch;
    audio::LevelMeter play_meter;
    std::unique_ptr<audio::PlayChain> play_chain;
    std::unique_ptr<audio::Recorder> recorder;
    audio::ActiveBuffer record_buffer;
    std::unique_ptr<audio::RecordChain> record_chain;
    audio::LevelMeterRecord record_meter{2.0};
    audio::TimeMeter time_meter;
    audio::RecordLevelControl record_level;

    AppSettings settings;
    ViewUpdate pending;
    bool told_paused = false;  // is_paused() as the views last heard of it
    os::DateTime stop_time;
    std::array<int, 3> curve{0, 0, 0};  // the level filter's curve as last set

    bool stopping = false;  // stop is draining a recording
    // record_path was made empty for this recording (a new numbered file), so
    // stop may remove it when no audio reached it; never a file of the user's.
    bool record_file_made = false;
    // The bookmark file of record_path was there before this recording: it is
    // the user's, and stays with whatever the recording leaves.
    bool record_marks_found = false;
    FlushForm flush_form;
};

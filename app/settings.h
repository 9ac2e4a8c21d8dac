// AppSettings: every persistent option of the program, with its default, and
// its XML file ("Tolvane.xml" in the program's folder, root "Settings"). The
// Document owns the live record and loads the file over the defaults at
// start-up; the settings dialog edits a copy and hands it back. A load keeps
// every field the file does not hold or holds in a form its kind refuses; a
// save writes the whole file afresh. A plain value, copied field by field,
// used by one thread at a time (the UI thread).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "app/schedule.h"
#include "base/xml_node.h"

// What happens at the end of a track.
enum class PlayMode : int {
    SingleOnce = 0,      // stop
    SingleRepeat = 1,    // the same file again
    PlaylistOnce = 2,    // the next track; stop after the last
    PlaylistRepeat = 3,  // the next track; after the last, the first again
};

// The sort order of the file explorer's list.
enum class SortMode : int {
    NONE = 0,
    NAME = 1,
    DATE = 2,
    SIZE = 3,
    NAME_DESC = 4,
    DATE_DESC = 5,
    SIZE_DESC = 6,
};

// One row of a name table: the value, its 8-bit name and a wide name that,
// when not null, is used instead of the widened 8-bit one. A table ends with a
// row whose 8-bit name is null.
struct ModeName {
    int value;
    const char* name;
    const char16_t* wide_name;
};

// The first row of the value; false (row unchanged) when the table has none.
bool find_play_mode_row(PlayMode value, const ModeName*& row);
bool find_sort_mode_row(SortMode value, const ModeName*& row);
// The row name of the value into out; false (out unchanged) when none.
bool play_mode_to_text(PlayMode value, std::u16string& out);
bool sort_mode_to_text(SortMode value, std::u16string& out);
// The value of the first row whose name equals the whole range exactly (case
// included); false (out unchanged) when none does.
bool text_to_play_mode(const char16_t* first, const char16_t* last, PlayMode& out);
bool text_to_sort_mode(const char16_t* first, const char16_t* last, SortMode& out);
bool parse_play_mode(std::u16string_view text, PlayMode& out);
bool parse_sort_mode(std::u16string_view text, SortMode& out);

// A double as the settings file reads it: blanks, a sign, digits, then "." and
// fraction digits or "e" and an exponent; the rest is ignored. An empty, blank
// or sign-only text leaves out unchanged; a text without a leading digit
// stores 0.0; both give false. A value that is not finite ("1e999") is
// refused: false, out unchanged.
bool text_to_double(std::u16string_view text, double& out);

// Typed attributes of the settings file beside XmlNode's own. The writers give
// false when nothing was written (an empty handle, a mode without a name);
// the readers give false when the attribute is missing or its text is refused
// (the output then keeps its value, except a number text without digits, which
// stores 0 as above).
bool set_attribute_double(const XmlNode& element, std::u16string_view name, double value);  // "%f"
bool get_attribute_double(const XmlNode& element, std::u16string_view name, double& out);
bool set_attribute_play_mode(const XmlNode& element, std::u16string_view name, PlayMode value);
bool get_attribute_play_mode(const XmlNode& element, std::u16string_view name, PlayMode& out);
bool set_attribute_sort_mode(const XmlNode& element, std::u16string_view name, SortMode value);
bool get_attribute_sort_mode(const XmlNode& element, std::u16string_view name, SortMode& out);

// One band of the playback equalizer.
struct EqualizerBand {
    double frequency = 0.0;  // centre frequency in Hz
    double amplitude = 0.0;  // gain in dB
    double width = 0.0;      // band width in octaves
    bool active = false;     // in the play path

    EqualizerBand() = default;
    EqualizerBand(double frequency, double amplitude, double width, bool active)
        : frequency(frequency), amplitude(amplitude), width(width), active(active) {}

    // The attributes Frequency, Amplitude, Width and Active of a band element.
    void save(const XmlNode& element) const;
    void load(const XmlNode& element);

    bool operator==(const EqualizerBand&) const = default;
};

struct AppSettings {
    // Record
    int channels = 1;
    int bits = 16;
    int samples = 22050;
    int bitrate = 32000;                 // bits per second, compressed codecs
    std::u16string codec = u"mp3";       // "PCM", "mp3", "ADPCM" or "GSM"
    bool use_default_folder = false;     // new recordings go into record_folder
    std::u16string record_folder;        // "%my_documents%", expanded
    bool date_folder = false;            // ... into a year-month-day subfolder of it
    std::u16string prefix;               // file-name prefix of new recordings
    int record_turn_off = 0;             // seconds to display off while recording; 0 = never
    // Play
    PlayMode play_mode = PlayMode::SingleOnce;
    int play_turn_off = 0;  // as record_turn_off, while playing
    // Associations: a non-empty command means the program owns the type; it is
    // the open command (and icon) registered before the program took it over.
    std::u16string associate_mp3_cmd;
    std::u16string associate_wav_cmd;
    std::u16string associate_m3u_cmd;
    std::u16string associate_ogg_cmd;
    std::u16string associate_wma_cmd;
    std::u16string associate_mp3_icon;
    std::u16string associate_wav_icon;
    std::u16string associate_m3u_icon;
    std::u16string associate_ogg_icon;
    std::u16string associate_wma_icon;
    // Record levels
    bool vas_on = false;          // voice-activated recording
    bool input_on = true;         // the input level control feeds the record meter
    double vas_threshold = 0.5;   // 0..1
    double input_level = 0.5;     // 0..1
    // Buttons: one command name per hardware key (empty = no action)
    std::vector<std::u16string> buttons;
    bool unmap_when_inactive = true;
    std::u16string joy_left_action = u"Rewind";
    std::u16string joy_right_action = u"Forward";
    std::array<EqualizerBand, 3> equalizer = {EqualizerBand(200.0, 0.0, 0.0, false),
                                              EqualizerBand(400.0, 0.0, 0.0, false),
                                              EqualizerBand(800.0, 0.0, 0.0, false)};
    // FileExplorer
    bool show_folders = false;
    std::u16string explorer_folder;  // "%my_documents%", expanded
    SortMode sort = SortMode::NAME;
    // Skin: names that match no skin file make the skin choice take the first found.
    std::u16string skin_path = u"Tolvane";
    std::u16string skin_path_landscape = u"TolvaneLandcape";
    // Play, continued
    double speed = 1.0;  // 0.5..2.0
    bool pitch_lock = false;
    Schedule schedule;
    int booster = 0;  // 0..3, index into the four dynamics levels
    int noise = 0;    // 0..3
    int limiter = 0;  // 0..3
    std::u16string language = u"English";  // base name of the language file

    // The defaults; one empty button entry per hardware key the shell lists now.
    AppSettings();

    // Writes the whole record as the XML file at path (macros expanded), a new
    // file renamed over the old one, so a failed write leaves the old file
    // whole. False when it could not be written.
    bool save(std::u16string_view path) const;
    // Reads the file at path over the record (see the header comment). The
    // number of buttons stays; out-of-range dynamics indexes, speed and levels
    // are clamped to their ranges. A missing or unreadable file, or one
    // without the root "Settings", changes nothing. Always true.
    bool load(std::u16string_view path);

    bool operator==(const AppSettings&) const = default;
};

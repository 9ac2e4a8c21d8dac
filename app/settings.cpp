/*
 * Turns the settings record into an XML file and reads it back. Name tables give the play and sort
 * modes a text form, and typed helpers read and write double and mode attributes. A single list of
 * element, attribute and field triples drives both save and load, so the two cannot fall out of
 * step. Save writes the attribute elements in list order, then the equalizer bands, then the
 * schedule. Load reads each attribute straight into its field, replaces the schedule, and then
 * clamps the values that later code indexes or scales by.
 */
#include "app/settings.h"

#include <algorithm>
#include <cmath>

#include "audio/chain_factory.h"
#include "base/path.h"
#include "base/text.h"
#include "skinner/pocketpc/hardware_keys.h"

namespace {

// Every table ends with a row whose name is null, and each lookup below stops there. Rows are
// found by value or by name, never by position, so their order in the table does not matter.
constexpr ModeName kPlayModeNames[] = {
    {2, "PlaylistOnce", nullptr}, {3, "PlaylistRepeat", nullptr}, {0, "SingleOnce", nullptr},
    {1, "SingleRepeat", nullptr}, {0, nullptr, nullptr},
};

// NAME_DESC has a name of its own, so the list's descending name order
// survives a restart; a file without it simply keeps NAME.
constexpr ModeName kSortModeNames[] = {
    {0, "NONE", nullptr},      {2, "DATE", nullptr},      {5, "DATE_DESC", nullptr},
    {1, "NAME", nullptr},      {4, "NAME_DESC", nullptr}, {3, "SIZE", nullptr},
    {6, "SIZE_DESC", nullptr}, {0, nullptr, nullptr},
};

// A row with a wide name uses it as it stands; otherwise the narrow name is converted.
std::u16string row_name(const ModeName& row) {
    if (row.wide_name) return row.wide_name;
    std::u16string name;
    liba::string_to_wstring(row.name, name);
    return name;
}

bool find_row(const ModeName* table, int value, const ModeName*& row) {
    // The scan returns the first row whose value matches. A value found in no row gives false and
    // leaves row as it was.
    for (const ModeName* r = table; r->name; ++r) {
        if (r->value == value) {
            row = r;
            return true;
        }
    }
    return false;
}

bool value_to_text(const ModeName* table, int value, std::u16string& out) {
    const ModeName* row = nullptr;
    if (!find_row(table, value, row)) return false;
    out = row_name(*row);
    return true;
}

bool text_to_value(const ModeName* table, const char16_t* first, const char16_t* last, int& out) {
    // Rejects a null start or a reversed range. An empty range is allowed but matches no row in
    // these tables.
    if (!first || last < first) return false;
    const std::u16string_view text(first, static_cast<size_t>(last - first));
    for (const ModeName* r = table; r->name; ++r) {
        // The match is exact and case-sensitive, so "name" does not read as NAME.
        if (row_name(*r) == text) {
            out = r->value;
            return true;
        }
    }
    return false;
}

template <typename Mode>
bool text_to_mode(const ModeName* table, const char16_t* first, const char16_t* last, Mode& out) {
    int value = 0;
    if (!text_to_value(table, first, last, value)) return false;
    out = static_cast<Mode>(value);
    return true;
}

template <typename Mode>
bool set_mode_attribute(const ModeName* table, const XmlNode& element, std::u16string_view name, Mode value) {
    std::u16string text;
    // A value that is in no table row writes nothing and returns false, so the attribute is simply
    // absent from the file.
    if (!value_to_text(table, static_cast<int>(value), text)) return false;
    return element.set_attribute_string(name, text);
}

template <typename Mode>
bool get_mode_attribute(const ModeName* table, const XmlNode& element, std::u16string_view name, Mode& out) {
    std::u16string text;
    if (!element.get_attribute_string(name, text)) return false;
    return text_to_mode(table, text.data(), text.data() + text.size(), out);
}

}  // namespace

// ---- Name tables ----------------------------------------------------------------

bool find_play_mode_row(PlayMode value, const ModeName*& row) {
    return find_row(kPlayModeNames, static_cast<int>(value), row);
}

bool find_sort_mode_row(SortMode value, const ModeName*& row) {
    return find_row(kSortModeNames, static_cast<int>(value), row);
}

bool play_mode_to_text(PlayMode value, std::u16string& out) {
    return value_to_text(kPlayModeNames, static_cast<int>(value), out);
}

bool sort_mode_to_text(SortMode value, std::u16string& out) {
    return value_to_text(kSortModeNames, static_cast<int>(value), out);
}

bool text_to_play_mode(const char16_t* first, const char16_t* last, PlayMode& out) {
    return text_to_mode(kPlayModeNames, first, last, out);
}

bool text_to_sort_mode(const char16_t* first, const char16_t* last, SortMode& out) {
    return text_to_mode(kSortModeNames, first, last, out);
}

bool parse_play_mode(std::u16string_view text, PlayMode& out) {
    return text_to_play_mode(text.data(), text.data() + text.size(), out);
}

bool parse_sort_mode(std::u16string_view text, SortMode& out) {
    return text_to_sort_mode(text.data(), text.data() + text.size(), out);
}

// ---- Typed attributes -------------------------------------------------------------

bool text_to_double(std::u16string_view text, double& out) {
    double value = out;
    const bool read = liba::read_double(value, text.data(), text.data() + text.size()) != nullptr;
    // A result that is not finite (an infinity or NaN) is refused, and out keeps its earlier
    // value.
    if (!std::isfinite(value)) return false;
    out = value;
    return read;
}

bool set_attribute_double(const XmlNode& element, std::u16string_view name, double value) {
    std::u16string text;
    // When the number cannot be formatted, nothing is written and the call returns false.
    if (!liba::format_double(value, text)) return false;
    return element.set_attribute_string(name, text);
}

bool get_attribute_double(const XmlNode& element, std::u16string_view name, double& out) {
    std::u16string text;
    if (!element.get_attribute_string(name, text)) return false;
    return text_to_double(text, out);
}

bool set_attribute_play_mode(const XmlNode& element, std::u16string_view name, PlayMode value) {
    return set_mode_attribute(kPlayModeNames, element, name, value);
}

bool get_attribute_play_mode(const XmlNode& element, std::u16string_view name, PlayMode& out) {
    return get_mode_attribute(kPlayModeNames, element, name, out);
}

bool set_attribute_sort_mode(const XmlNode& element, std::u16string_view name, SortMode value) {
    return set_mode_attribute(kSortModeNames, element, name, value);
}

bool get_attribute_sort_mode(const XmlNode& element, std::u16string_view name, SortMode& out) {
    return get_mode_attribute(kSortModeNames, element, name, out);
}

// ---- EqualizerBand ----------------------------------------------------------------

void EqualizerBand::save(const XmlNode& element) const {
    // The write results are ignored; a failed write only leaves that attribute out of the element.
    set_attribute_double(element, u"Frequency", frequency);
    set_attribute_double(element, u"Amplitude", amplitude);
    set_attribute_double(element, u"Width", width);
    element.set_attribute_bool(u"Active", active);
}

void EqualizerBand::load(const XmlNode& element) {
    // A missing attribute returns before anything is assigned, so that member keeps its value.
    get_attribute_double(element, u"Frequency", frequency);
    get_attribute_double(element, u"Amplitude", amplitude);
    get_attribute_double(element, u"Width", width);
    element.get_attribute_bool(u"Active", active);
}

// ---- AppSettings --------------------------------------------------------------------

namespace {

// Appends the index to "Button"; index 2, for example, gives "Button2".
std::u16string button_name(size_t index) {
    std::u16string name = u"Button";
    liba::wstring_append_int(name, static_cast<int>(index));
    return name;
}

// Every attribute of the record below the root, element by element and
// attribute by attribute in the order the file is written. Save and load both
// walk this one list.
template <typename Settings, typename Visit>
void for_each_attribute(Settings& s, Visit&& visit) {
    // Settings is a const record for save and a mutable one for load. visit receives the field
    // itself, and the generic lambdas pick write_value or read_value by its type. Attributes of
    // one element must follow each other in this list. Otherwise save would append a second
    // element of that name, and load reads only the first.
    visit(u"Record", u"Codec", s.codec);
    visit(u"Record", u"Channels", s.channels);
    visit(u"Record", u"Bits", s.bits);
    visit(u"Record", u"Samples", s.samples);
    visit(u"Record", u"Bitrate", s.bitrate);
    visit(u"Record", u"DefaultFolder", s.use_default_folder);
    visit(u"Record", u"Folder", s.record_folder);
    visit(u"Record", u"DateFolder", s.date_folder);
    visit(u"Record", u"Prefix", s.prefix);
    visit(u"Record", u"TurnOff", s.record_turn_off);
    visit(u"Record", u"VASOn", s.vas_on);
    visit(u"Record", u"InputOn", s.input_on);
    visit(u"Record", u"Vas", s.vas_threshold);
    visit(u"Record", u"Input", s.input_level);

    visit(u"Play", u"Mode", s.play_mode);
    visit(u"Play", u"TurnOff", s.play_turn_off);
    visit(u"Play", u"AssociateMP3Cmd", s.associate_mp3_cmd);
    visit(u"Play", u"AssociateWAVCmd", s.associate_wav_cmd);
    visit(u"Play", u"AssociateM3UCmd", s.associate_m3u_cmd);
    visit(u"Play", u"AssociateOGGCmd", s.associate_ogg_cmd);
    visit(u"Play", u"AssociateWMACmd", s.associate_wma_cmd);
    visit(u"Play", u"AssociateMP3Icon", s.associate_mp3_icon);
    visit(u"Play", u"AssociateWAVIcon", s.associate_wav_icon);
    visit(u"Play", u"AssociateM3UIcon", s.associate_m3u_icon);
    visit(u"Play", u"AssociateOGGIcon", s.associate_ogg_icon);
    visit(u"Play", u"AssociateWMAIcon", s.associate_wma_icon);
    visit(u"Play", u"Booster", s.booster);
    visit(u"Play", u"Noise", s.noise);
    visit(u"Play", u"Limiter", s.limiter);
    visit(u"Play", u"Speed", s.speed);
    visit(u"Play", u"PitchLock", s.pitch_lock);

    visit(u"Language", u"Language", s.language);

    // As many as the record has: the file does not change the number of
    // buttons, which is the device's.
    for (size_t i = 0; i < s.buttons.size(); ++i)
        visit(u"Buttons", button_name(i), s.buttons[i]);
    visit(u"Buttons", u"UnmapWhenInactive", s.unmap_when_inactive);
    visit(u"Buttons", u"JoyLeftAction", s.joy_left_action);
    visit(u"Buttons", u"JoyRightAction", s.joy_right_action);

    visit(u"FileExplorer", u"ShowFolders", s.show_folders);
    visit(u"FileExplorer", u"Folder", s.explorer_folder);
    visit(u"FileExplorer", u"Sort", s.sort);

    visit(u"Skin", u"Path", s.skin_path);
    visit(u"Skin", u"PathLandscape", s.skin_path_landscape);
}

// One element name per equalizer band, indexed by band number.
constexpr const char16_t* kEqualizerNames[] = {u"Equalizer1", u"Equalizer2", u"Equalizer3"};

// One writer and one reader per kind of field; each gives what the typed
// attribute call gives.
bool write_value(const XmlNode& e, std::u16string_view name, const std::u16string& v) {
    // These overloads are chosen by the field's type, so a field of a new type needs both a writer
    // and a reader here.
    return e.set_attribute_string(name, v);
}
bool write_value(const XmlNode& e, std::u16string_view name, int v) {
    return e.set_attribute_int(name, v);
}
bool write_value(const XmlNode& e, std::u16string_view name, bool v) {
    return e.set_attribute_bool(name, v);
}
bool write_value(const XmlNode& e, std::u16string_view name, double v) {
    return set_attribute_double(e, name, v);
}
bool write_value(const XmlNode& e, std::u16string_view name, PlayMode v) {
    return set_attribute_play_mode(e, name, v);
}
bool write_value(const XmlNode& e, std::u16string_view name, SortMode v) {
    return set_attribute_sort_mode(e, name, v);
}

bool read_value(const XmlNode& e, std::u16string_view name, std::u16string& v) {
    return e.get_attribute_string(name, v);
}
bool read_value(const XmlNode& e, std::u16string_view name, int& v) {
    return e.get_attribute_int(name, v);
}
bool read_value(const XmlNode& e, std::u16string_view name, bool& v) {
    return e.get_attribute_bool(name, v);
}
bool read_value(const XmlNode& e, std::u16string_view name, double& v) {
    return get_attribute_double(e, name, v);
}
bool read_value(const XmlNode& e, std::u16string_view name, PlayMode& v) {
    return get_attribute_play_mode(e, name, v);
}
bool read_value(const XmlNode& e, std::u16string_view name, SortMode& v) {
    return get_attribute_sort_mode(e, name, v);
}

}  // namespace

// The button list gets one entry per hardware key the device reports; a negative count gives an
// empty list.
AppSettings::AppSettings()
    : record_folder(os::expand_path_macros(u"%my_documents%")),
      buttons(static_cast<size_t>(std::max(0, skinner::count_hardware_keys()))),
      explorer_folder(os::expand_path_macros(u"%my_documents%")) {}

bool AppSettings::save(std::u16string_view path) const {
    XmlNode document = XmlNode::create_document();
    const XmlNode root = document.append_child(u"Settings");
    // The elements come in the order the attributes name them (Record, Play,
    // Language, Buttons, FileExplorer, Skin). A failed attribute write leaves
    // that attribute out (a sort order without a name); the rest is written.
    XmlNode element;
    std::u16string_view element_name;
    for_each_attribute(*this, [&](std::u16string_view element_of, std::u16string_view name, const auto& value) {
        // A new element is started whenever the element name changes. The name starts out empty,
        // so the first visit, "Record", always creates one.
        if (element_of != element_name) {
            element_name = element_of;
            element = root.append_child(element_of);
        }
        write_value(element, name, value);
    });
    // The bands and the schedule come after every attribute element, each as a child of the root.
    for (size_t band = 0; band < equalizer.size(); ++band)
        equalizer[band].save(root.append_child(kEqualizerNames[band]));
    schedule.save(root.append_child(u"Schedule"));
    // Only the file save decides the result; attributes that failed to write do not.
    return document.save_file(path);
}

bool AppSettings::load(std::u16string_view path) {
    const XmlNode root = XmlNode::load_file(path).get_child(u"Settings");
    // Nothing readable: keep the record, the schedule included.
    if (!root.is_valid()) return true;

    // The first element of each name; a later one of the same name is not read.
    for_each_attribute(*this, [&](std::u16string_view element, std::u16string_view name, auto& value) {
        // Each field is read in place by reference, one attribute at a time, from the first
        // element of that name.
        read_value(root.get_child(element), name, value);
    });
    for (size_t band = 0; band < equalizer.size(); ++band)
        equalizer[band].load(root.get_child(kEqualizerNames[band]));
    // Unlike the attributes, the schedule is replaced as a whole. A file without a Schedule
    // element gives an empty handle, which builds an empty schedule.
    schedule = Schedule(root.get_child(u"Schedule"));

    // Later code indexes the four dynamics levels with these, stretches by the
    // speed and meters against the levels; a hand-edited file must not take
    // them out of range.
    booster = std::clamp(booster, 0, 3);
    noise = std::clamp(noise, 0, 3);
    limiter = std::clamp(limiter, 0, 3);
    speed = std::clamp(speed, 0.5, 2.0);
    vas_threshold = std::clamp(vas_threshold, 0.0, 1.0);
    input_level = std::clamp(input_level, 0.0, 1.0);
    // A format nothing can record would make every recording fail: the default
    // one stands in for it, as the settings page would choose.
    if (!audio::is_record_format_valid(codec, channels, bits, samples, bitrate)) {
        // A default-constructed record supplies the format. Only the five format fields are taken
        // from it; every other value read from the file stays.
        const AppSettings defaults;
        codec = defaults.codec;
        channels = defaults.channels;
        bits = defaults.bits;
        samples = defaults.samples;
        bitrate = defaults.bitrate;
    }
    // Load always reports success, even when the file could not be read at all.
    return true;
}

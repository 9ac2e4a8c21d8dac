/*
 * Reads and writes multitracker logs with the shared XML helpers: the constructor runs read, which
 * fills header and items_ from the Log element, and save builds a new document from them. Each
 * track's start_offset is relative to where the previous track ends, and read and save both follow
 * that running end in the same way.
 */
#include "app/list_multi_tracker.h"

#include <array>
#include <string>

#include "app/playlist_xml.h"
#include "base/text.h"

namespace playlist {

namespace {

// The exact version attribute that read requires and save writes.
constexpr std::u16string_view kVersion = u"multitracker";

// The descriptive elements and the tags they fill, in the order they are
// written.
constexpr std::array<TagElement, 10> kTagElements = {{
    {u"MediaTitle", u"title"},
    {u"MediaArtist", u"artist"},
    {u"MediaID", u"MediaID"},
    {u"MediaType", u"MediaType"},
    {u"DetailRefID", u"DetailRefID"},
    {u"MediaComment", u"MediaComment"},
    {u"Status", u"Status"},
    {u"Override", u"Override"},
    {u"RelaxEarly", u"RelaxEarly"},
    {u"RelaxLate", u"RelaxLate"},
}};

// A time element in milliseconds into a field in seconds; a text without a
// number leaves the field as it was.
void read_seconds(const XmlNode& event, std::u16string_view name, double& field) {
    double ms = 0.0;
    if (read_element_number(event, name, ms)) field = ms * 0.001;
}

}  // namespace

ListMultiTracker::ListMultiTracker(std::u16string_view path) : List(u"mtr") {
    loaded_ = read(path);
}

bool ListMultiTracker::read(std::u16string_view path) {
    const XmlNode log = load_playlist_document(path).get_child(u"Log");
    std::u16string version;
    // Any other version, or none, rejects the file before a track is added, and load_list then
    // tries the next format.
    if (!log.get_attribute(u"version", version) || version != kVersion) return false;
    (void)log.get_attribute(u"HeaderID", header.HeaderID);
    (void)log.get_attribute(u"Name", header.Name);
    std::u16string start;
    if (log.get_attribute(u"StartTime", start))
        (void)header.StartTime.parse(start.data(), start.data() + start.size());

    double end = 0.0;  // where the previous track ends on the log's time line
    const int count = log.get_child_count();
    for (int i = 0; i < count; ++i) {
        const XmlNode event = log.get_child_at(i);
        if (event.get_name() != u"LogEvent") continue;
        TrackInfo track;
        (void)read_element_text(event, u"MediaLocation", track.path);
        read_seconds(event, u"MediaLength", track.duration);
        read_seconds(event, u"ClipBeg", track.clip_begin);
        read_seconds(event, u"FadeIn", track.fade_in);
        read_seconds(event, u"FadeOut", track.fade_out);
        read_seconds(event, u"ClipEnd", track.clip_end);

        // A start on the time line places the track; else StartNext says how
        // long before the previous end it starts.
        double start_ms = -1.0;
        (void)read_element_number(event, u"StartTime", start_ms);
        // StartTime wins when it is 0 or more; an event with neither element keeps the default
        // start_offset and leaves end unmoved.
        if (start_ms >= 0) {
            // A previous end of 180 s and a StartTime of 178000 give start_offset -2, a 2 s
            // overlap, and an end of 178 s plus this duration.
            track.start_offset = start_ms * 0.001 - end;
            end = start_ms * 0.001 + track.duration;
        } else if (event.get_child(u"StartNext").is_valid()) {
            double next_ms = 0.0;
            (void)read_element_number(event, u"StartNext", next_ms);
            // StartNext 3000 gives -3: the track starts 3 s before the previous end.
            const double offset = next_ms * -0.001;
            const double before = end;
            track.start_offset = offset;
            end = before + offset + track.duration;
            if (end < 0) track.start_offset = before;
        }

        read_tag_elements(event, kTagElements, track.tags);
        std::u16string number;
        // A Track text that is no integer keeps the default track_number.
        if (read_element_text(event, u"Track", number)) (void)liba::parse_int(number, track.track_number);
        items_.push_back(std::move(track));
    }
    return true;
}

bool ListMultiTracker::save(std::u16string_view path) {
    const XmlNode document = XmlNode::create_document();
    const XmlNode log = document.append_child(u"Log");
    // The chain stops at the first failed attribute; StartTime is written only when the header's
    // time formats.
    bool ok = log.set_attribute_cstring(u"version", kVersion.data()) &&
              log.set_attribute_cstring(u"HeaderID", header.HeaderID.c_str()) &&
              log.set_attribute_cstring(u"Name", header.Name.c_str());
    std::string start;
    if (header.StartTime.format(start)) {
        std::u16string text;
        ok = liba::string_to_wstring(start, text) && log.set_attribute(u"StartTime", text) && ok;
    }

    double end = 0.0;
    for (const TrackInfo& track : items_) {
        const XmlNode event = log.append_child(u"LogEvent");
        const double start_at = end + track.start_offset;
        end = start_at + track.duration;
        // Both timings are written. For a negative start_at, as with a first track whose
        // start_offset is -1 and which writes StartTime -1000, read falls back to StartNext 1000,
        // which gives the same offset.
        ok = append_text_element(event, u"MediaLocation", track.path) &&
             append_int_element(event, u"MediaLength", to_milliseconds(track.duration)) &&
             append_int_element(event, u"ClipBeg", to_milliseconds(track.clip_begin)) &&
             append_int_element(event, u"FadeIn", to_milliseconds(track.fade_in)) &&
             append_int_element(event, u"FadeOut", to_milliseconds(track.fade_out)) &&
             append_int_element(event, u"ClipEnd", to_milliseconds(track.clip_end)) &&
             append_int_element(event, u"StartNext", to_milliseconds(-track.start_offset)) &&
             append_int_element(event, u"StartTime", to_milliseconds(start_at)) && ok;
        // Tags and Track are appended even when the time elements failed, and ok keeps any
        // failure.
        ok = append_tag_elements(event, kTagElements, track.tags) && ok;
        ok = append_int_element(event, u"Track", track.track_number) && ok;
    }
    // One failed element anywhere means the file at path is not written.
    return ok && document.save_file(path);
}

}  // namespace playlist

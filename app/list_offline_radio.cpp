#include "app/list_offline_radio.h"

#include <array>

#include "app/playlist_xml.h"

namespace playlist {

namespace {

// The texts of an AudioInfo block and the tags they fill, in the order written.
constexpr std::array<TagElement, 4> kAudioInfo = {{
    {u"Title", u"title"},
    {u"Artist", u"artist"},
    {u"Number", u"MediaID"},
    {u"Comment", u"MediaComment"},
}};

// A fade point or length: -1 means none (0); a number n gives value(n), and a
// negative result gives 0. A text without a number leaves the field as it was.
template <class Value>
void read_fade(const XmlNode& event, std::u16string_view name, double& field, Value value) {
    double n = 0.0;
    if (!read_element_number(event, name, n)) return;
    field = n == -1 ? 0.0 : value(n);
    if (field < 0) field = 0.0;
}

}  // namespace

ListOfflineRadio::ListOfflineRadio(std::u16string_view path) : List(u"log") {
    loaded_ = read(path);
}

bool ListOfflineRadio::read(std::u16string_view path) {
    const XmlNode log = load_playlist_document(path).get_child(u"Log");
    if (!log.is_valid()) return false;

    double carry = 0.0;  // the next track's start offset, from this track's cross-fade
    const int count = log.get_child_count();
    for (int i = 0; i < count; ++i) {
        const XmlNode event = log.get_child_at(i);
        if (event.get_name() != u"LogEvent") continue;
        TrackInfo track;
        (void)read_element_text(event, u"FileName", track.path);
        double length_ms = 0.0;
        if (read_element_number(event, u"AudioLength", length_ms)) track.duration = length_ms * 0.001;
        const auto seconds = [](double ms) { return ms * 0.001; };
        read_fade(event, u"StartFadeUp", track.clip_begin, seconds);
        read_fade(event, u"StartFadeUpLength", track.fade_in, seconds);
        read_fade(event, u"EndFadeDownLength", track.fade_out, seconds);
        // EndFadeDown counts from the end of the fade-down to the end of the audio.
        read_fade(event, u"EndFadeDown", track.clip_end,
                  [&track](double ms) { return track.duration - ms * 0.001 - track.fade_out; });

        if (event.get_child(u"CrossFade").is_valid()) {
            track.start_offset = carry;
            double cross_ms = 0.0;
            if (read_element_number(event, u"CrossFade", cross_ms)) carry = track.clip_end - cross_ms * 0.001;
        }
        read_element_tag(event, u"EntryType", track.tags, u"EntryType");
        if (const XmlNode info = event.get_child(u"AudioInfo"); info.is_valid())
            read_tag_elements(info, kAudioInfo, track.tags);
        items_.push_back(std::move(track));
    }
    return true;
}

bool ListOfflineRadio::save(std::u16string_view path) {
    const XmlNode document = XmlNode::create_document();
    const XmlNode log = document.append_child(u"Log");
    bool ok = log.is_valid();
    double running = 0.0;  // the track's start on the log's time line, seconds
    for (size_t i = 0; i < items_.size(); ++i) {
        const TrackInfo& track = items_[i];
        const XmlNode event = log.append_child(u"LogEvent");
        ok = append_text_element(event, u"FileName", track.path) &&
             append_int_element(event, u"AudioLength", to_milliseconds(track.duration)) &&
             append_int_element(event, u"StartFadeUp", to_milliseconds(track.clip_begin)) &&
             append_int_element(event, u"StartFadeUpLength", to_milliseconds(track.fade_in)) &&
             append_int_element(event, u"EndFadeDownLength", to_milliseconds(track.fade_out)) &&
             append_int_element(event, u"EndFadeDown",
                                to_milliseconds(track.duration - track.fade_out - track.clip_end)) &&
             ok;
        const int cross =
            i + 1 < items_.size() ? to_milliseconds(track.clip_end - items_[i + 1].start_offset) : 0;
        ok = append_int_element(event, u"CrossFade", cross) && ok;
        // The first track starts the time line; while it stands at 0 the
        // offsets are not added (the log's peers count it this way).
        int64_t start = 0;
        if (running != 0) {
            running += track.start_offset;
            start = to_hundred_nanoseconds(running);
        }
        running += track.duration;
        ok = append_int_element(event, u"StartTime", start) && ok;
        if (const auto type = track.tags.find(u"EntryType"); type != track.tags.end())
            ok = append_text_element(event, u"EntryType", type->second) && ok;
        const XmlNode info = event.append_child(u"AudioInfo");
        ok = info.is_valid() && ok;
        ok = append_tag_elements(info, kAudioInfo, track.tags) && ok;
        ok = append_int_element(event, u"Track", track.track_number) && ok;
    }
    return ok && document.save_file(path);
}

}  // namespace playlist

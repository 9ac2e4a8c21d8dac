#include "app/list_m3u.h"

#include <algorithm>
#include <climits>

#include "base/file.h"
#include "base/int_range.h"
#include "base/read_text.h"
#include "base/path.h"
#include "base/text.h"

namespace playlist {

namespace {

constexpr std::u16string_view kMarker = u"#EXTM3U";
constexpr std::u16string_view kInfo = u"#EXTINF:";
constexpr std::u16string_view kTitleKey = u"Title";

// The playlist's text: UTF-16LE after FF FE, else UTF-8 when valid, else
// Windows-1252; a UTF-8 mark (read as U+FEFF) is dropped.
std::u16string read_whole(os::File& file) {
    std::string narrow;
    std::u16string wide;
    if (!liba::read_text_bytes(file, narrow, wide, kMaxPlaylistBytes)) liba::string_to_wstring(narrow, wide);
    if (!wide.empty() && wide[0] == u'\uFEFF') wide.erase(0, 1);
    return wide;
}

bool is_m3u_name(std::u16string_view path) {
    const std::u16string extension = os::get_extension(path);
    std::u16string lower;
    for (char16_t c : extension) lower += (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
    return lower == u"m3u" || lower == u"m3u8";
}

// An entry as written: absolute on either side's separator, a drive path or an
// address stays; any other is relative to the playlist's folder.
std::u16string resolve_entry(const std::u16string& entry, std::u16string_view playlist_path) {
    const bool absolute = entry[0] == u'/' || entry[0] == u'\\' || (entry.size() > 1 && entry[1] == u':') ||
                          entry.find(u"://") != std::u16string::npos;
    if (absolute) return entry;
    return os::combine_path(os::get_folder_part(os::expand_path_macros(playlist_path)), entry);
}

// A title goes on the information line: line ends in it would start a new line.
std::u16string one_line(std::u16string text) {
    std::replace(text.begin(), text.end(), u'\r', u' ');
    std::replace(text.begin(), text.end(), u'\n', u' ');
    return text;
}

}  // namespace

ListM3U::ListM3U(std::u16string_view path) : List(u"m3u") {
    loaded_ = read(path);
}

bool ListM3U::read(std::u16string_view path) {
    if (!is_within_playlist_limit(path)) return false;
    os::File file(path, os::File::MODE_READ);
    if (!file.is_ok()) return false;
    const std::u16string text = read_whole(file);
    const char16_t* at = text.data();
    const char16_t* const last = text.data() + text.size();
    std::u16string line;
    const char16_t* after_first = liba::read_line(line, at, last);
    // Without the marker only a file named as a playlist is one (the loader
    // tries this format on every file), and never one in another format's markup.
    if (line == kMarker) {
        at = after_first;
    } else {
        const size_t first = text.find_first_not_of(u" \t\r\n");
        if (!is_m3u_name(path) || (first != std::u16string::npos && text[first] == u'<') ||
            text.find(u'\0') != std::u16string::npos)
            return false;
    }

    // "#EXTINF:" + duration + "," + title describes the path line that follows;
    // other "#" lines are comments and blank lines are skipped.
    TrackInfo track;
    bool described = false;
    while (at != last) {
        at = liba::read_line(line, at, last);
        if (line.empty()) continue;
        if (line.compare(0, kInfo.size(), kInfo) == 0) {
            track = TrackInfo();
            const size_t comma = line.find(u',', kInfo.size());
            const size_t end = comma == std::u16string::npos ? line.size() : comma;
            (void)liba::read_double(track.duration, line.data() + kInfo.size(), line.data() + end);
            if (comma != std::u16string::npos && comma + 1 < line.size())
                track.tags[std::u16string(kTitleKey)] = line.substr(comma + 1);
            described = true;
            continue;
        }
        if (line[0] == u'#') continue;
        track.path = resolve_entry(line, path);
        if (!described) track.tags[std::u16string(kTitleKey)] = os::get_file_name(track.path);
        items_.push_back(std::move(track));
        track = TrackInfo();
        described = false;
    }
    return true;
}

bool ListM3U::save(std::u16string_view path) {
    std::u16string text(kMarker);
    text += u'\n';
    for (const TrackInfo& track : items_) {
        text += kInfo;
        liba::wstring_append_int(text, liba::truncate_to_int(track.duration));
        text += u',';
        text += one_line(get_track_tag(track.tags, kTitleKey, u""));
        text += u'\n';
        text += track.path;
        text += u'\n';
    }
    std::string bytes;
    if (!liba::wstring_to_string(text, bytes)) return false;
    return os::write_file_atomically(path, bytes);
}

}  // namespace playlist

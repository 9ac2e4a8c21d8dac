#include "app/list_m3u.h"

#include <algorithm>
#include <climits>

#include "base/file.h"
#include "base/int_range.h"
#include "base/read_text.h"
#include "base/text.h"

namespace playlist {

namespace {

constexpr std::u16string_view kMarker = u"#EXTM3U";
constexpr std::u16string_view kInfo = u"#EXTINF";
// Enough to hold the first line of any M3U file.
constexpr int64_t kHeadBytes = 100;

// Up to `limit` bytes from the file's position as text. A UTF-8 mark is kept
// (as U+FEFF), so that it makes the first line differ from the marker.
std::u16string read_head_or_whole(os::File& file, int64_t limit) {
    std::string narrow;
    std::u16string wide;
    if (!liba::read_text_bytes(file, narrow, wide, limit)) liba::string_to_wstring(narrow, wide);
    return wide;
}

bool starts_with_marker(const std::u16string& text, const char16_t*& at) {
    std::u16string line;
    at = liba::read_line(line, text.data(), text.data() + text.size());
    return line == kMarker;
}

}  // namespace

ListM3U::ListM3U(std::u16string_view path) : List(u"m3u") {
    loaded_ = read(path);
}

bool ListM3U::read(std::u16string_view path) {
    if (!is_within_playlist_limit(path)) return false;
    os::File file(path, os::File::MODE_READ);
    if (!file.is_ok()) return false;

    // Most files tried here are no M3U at all: look at the head before reading the whole.
    const char16_t* at = nullptr;
    if (!starts_with_marker(read_head_or_whole(file, kHeadBytes), at) || !file.seek(0)) return false;
    const std::u16string text = read_head_or_whole(file, kMaxPlaylistBytes);
    if (!starts_with_marker(text, at)) return false;

    const char16_t* const last = text.data() + text.size();
    std::u16string info;
    std::u16string path_line;
    while (at != last) {
        at = liba::read_line(info, at, last);
        at = liba::read_line(path_line, at, last);
        const size_t colon = info.find(u':');
        if (colon == std::u16string::npos) return false;
        const size_t comma = info.find(u',', colon + 1);
        if (comma == std::u16string::npos) return false;
        if (std::u16string_view(info).substr(0, colon) != kInfo) return false;
        TrackInfo track;
        track.path = path_line;
        (void)liba::read_double(track.duration, info.data() + colon + 1, info.data() + comma);
        items_.push_back(std::move(track));
    }
    return true;
}

bool ListM3U::save(std::u16string_view path) {
    std::u16string text(kMarker);
    text += u'\n';
    for (const TrackInfo& track : items_) {
        text += kInfo;
        text += u':';
        liba::wstring_append_int(text, liba::truncate_to_int(track.duration));
        text += u",\n";
        text += track.path;
        text += u'\n';
    }
    std::string bytes;
    if (!liba::wstring_to_string(text, bytes)) return false;

    os::File file(path, os::File::MODE_WRITE);
    for (size_t done = 0; file.is_ok() && done < bytes.size();) {
        const int chunk = static_cast<int>(std::min<size_t>(bytes.size() - done, INT_MAX));
        if (file.write(bytes.data() + done, chunk) != chunk) return false;
        done += static_cast<size_t>(chunk);
    }
    return file.is_ok();
}

}  // namespace playlist

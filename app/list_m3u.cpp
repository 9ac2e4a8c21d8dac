#include "app/list_m3u.h"

#include <algorithm>
#include <climits>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// A playlist file's text: UTF-16LE after FF FE, else UTF-8 when valid, else
// Windows-1252; a UTF-8 mark (read as U+FEFF) is dropped and remembered.
struct FileText {
    std::u16string text;
    bool utf8_mark = false;
};

FileText read_whole(os::File& file) {
    std::string narrow;
    FileText out;
    if (!liba::read_text_bytes(file, narrow, out.text, kMaxPlaylistBytes)) {
        out.utf8_mark = narrow.starts_with("\xEF\xBB\xBF");
        liba::string_to_wstring(narrow, out.text);
    }
    if (!out.text.empty() && out.text[0] == u'\uFEFF') out.text.erase(0, 1);
    return out;
}

bool is_m3u_name(std::u16string_view path) {
    const std::u16string extension = os::get_extension(path);
    std::u16string lower;
    for (char16_t c : extension) lower += (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
    return lower == u"m3u" || lower == u"m3u8";
}

// An entry as written: absolute on either side's separator, a drive path or an
// address stays; any other is relative to the playlist's folder.
std::u16string resolve_entry(const std::u16string& entry, const std::u16string& folder) {
    const bool absolute = entry[0] == u'/' || entry[0] == u'\\' || (entry.size() > 1 && entry[1] == u':') ||
                          entry.find(u"://") != std::u16string::npos;
    if (absolute) return entry;
    return os::combine_path(folder, entry);
}

// A title goes on the information line: line ends in it would start a new line.
std::u16string one_line(std::u16string text) {
    std::replace(text.begin(), text.end(), u'\r', u' ');
    std::replace(text.begin(), text.end(), u'\n', u' ');
    return text;
}

// Reads the playlist at the path and hands each entry to on_entry (track, offset of
// its first line in the text, offset after its path line's end). False when the
// file is none this format reads.
template <class OnEntry>
bool parse_file(std::u16string_view path, FileText& whole, OnEntry on_entry) {
    if (!is_within_playlist_limit(path)) return false;
    os::File file(path, os::File::MODE_READ);
    if (!file.is_ok()) return false;
    whole = read_whole(file);
    const std::u16string& text = whole.text;
    const char16_t* const first = text.data();
    const char16_t* at = first;
    const char16_t* const last = first + text.size();
    std::u16string line;
    const char16_t* after_first = liba::read_line(line, at, last);
    // Without the marker only a file named as a playlist is one (the loader
    // tries this format on every file), and never one in another format's markup.
    if (line == kMarker) {
        at = after_first;
    } else {
        const size_t start = text.find_first_not_of(u" \t\r\n");
        if (!is_m3u_name(path) || (start != std::u16string::npos && text[start] == u'<') ||
            text.find(u'\0') != std::u16string::npos)
            return false;
    }

    // "#EXTINF:" + duration + "," + title describes the path line that follows;
    // other "#" lines are comments and blank lines are skipped.
    const std::u16string folder = os::get_folder_part(os::expand_path_macros(path));
    TrackInfo track;
    bool described = false;
    const char16_t* entry_start = at;
    while (at != last) {
        const char16_t* const line_start = at;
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
            entry_start = line_start;
            continue;
        }
        if (line[0] == u'#') continue;
        if (!described) entry_start = line_start;
        track.path = resolve_entry(line, folder);
        if (!described) track.tags[std::u16string(kTitleKey)] = os::get_file_name(track.path);
        on_entry(std::move(track), size_t(entry_start - first), size_t(at - first));
        track = TrackInfo();
        described = false;
    }
    return true;
}

// A track in the form this program writes: its information line and its path.
void append_entry(std::u16string& out, const TrackInfo& track, std::u16string_view line_end) {
    out += kInfo;
    liba::wstring_append_int(out, liba::truncate_to_int(track.duration));
    out += u',';
    out += one_line(get_track_tag(track.tags, kTitleKey, u""));
    out += line_end;
    out += track.path;
    out += line_end;
}

bool ends_line(std::u16string_view text) {
    return !text.empty() && (text.back() == u'\n' || text.back() == u'\r');
}

bool has_info_line(std::u16string_view text) {
    for (size_t at = 0; at < text.size(); at = text.find_first_of(u"\r\n", at)) {
        at = text.find_first_not_of(u"\r\n", at);
        if (at == std::u16string_view::npos) break;
        if (text.substr(at).starts_with(kInfo)) return true;
    }
    return false;
}

}  // namespace

ListM3U::ListM3U(std::u16string_view path) : List(u"m3u") {
    FileText whole;
    loaded_ = parse_file(path, whole,
                         [this](TrackInfo&& track, size_t, size_t) { items_.push_back(std::move(track)); });
}

bool ListM3U::save(std::u16string_view path) {
    // Each track that the file at the path holds unchanged is written back as the
    // file has it (a relative path stays relative, a plain entry plain, with the
    // comment lines before it), so a list moved with its music or kept on a card
    // still plays after an edit. Other tracks are written in the extended form.
    struct Old {
        TrackInfo track;
        size_t begin, end;
    };
    std::vector<Old> old;
    FileText whole;
    if (!parse_file(path, whole, [&old](TrackInfo&& track, size_t begin, size_t end) {
            old.push_back({std::move(track), begin, end});
        }))
        whole = FileText();
    const std::u16string& text = whole.text;
    const size_t first_end = text.find_first_of(u"\r\n");
    const std::u16string_view line_end =
        first_end != std::u16string::npos && text.compare(first_end, 2, u"\r\n") == 0 ? u"\r\n" : u"\n";
    std::unordered_map<std::u16string_view, std::vector<size_t>> by_path;
    for (size_t i = old.size(); i-- > 0;)
        by_path[old[i].track.path].push_back(i);  // taken from the back: file order

    std::u16string body;
    for (size_t n = 0; n < items_.size(); ++n) {
        const TrackInfo& track = items_[n];
        auto found = by_path.find(std::u16string_view(track.path));
        const Old* same = nullptr;
        if (found != by_path.end()) {
            std::vector<size_t>& candidates = found->second;
            for (size_t k = candidates.size(); k-- > 0;) {
                const Old& o = old[candidates[k]];
                if (o.track.duration != track.duration || o.track.tags != track.tags) continue;
                same = &o;
                candidates.erase(candidates.begin() + std::ptrdiff_t(k));
                break;
            }
        }
        if (!same) {
            append_entry(body, track, line_end);
            continue;
        }
        // The comment lines between an entry and the one before it go with it; those
        // before the first entry stay at the top.
        const size_t from = same == &old.front() ? same->begin : (same - 1)->end;
        const std::u16string_view lines = std::u16string_view(text).substr(from, same->end - from);
        body += lines;
        const bool stays_last = n + 1 == items_.size() && same == &old.back();
        if (!ends_line(lines) && !stays_last) body += line_end;
    }
    // The top of the file (the marker and the comments before the first entry)
    // stays; a file without entries is all top. The entries follow, then the lines
    // after the last entry.
    std::u16string rest(std::u16string_view(text).substr(0, old.empty() ? text.size() : old.front().begin));
    auto add_lines = [&](std::u16string_view lines) {
        if (!lines.empty() && !rest.empty() && !ends_line(rest)) rest += line_end;
        rest += lines;
    };
    add_lines(body);
    if (!old.empty()) add_lines(std::u16string_view(text).substr(old.back().end));
    std::u16string first_line;
    (void)liba::read_line(first_line, text.data(), text.data() + text.size());
    // Readers take "#EXTINF" lines only after the marker. A plain list stays plain
    // while it has entries and no information line.
    std::u16string out;
    if (first_line != kMarker && (items_.empty() || has_info_line(rest))) {
        out += kMarker;
        out += line_end;
    }
    out += rest;
    std::string bytes = whole.utf8_mark ? "\xEF\xBB\xBF" : "";
    std::string converted;
    if (!liba::wstring_to_string(out, converted)) return false;
    bytes += converted;
    return os::write_file_atomically(path, bytes);
}

}  // namespace playlist

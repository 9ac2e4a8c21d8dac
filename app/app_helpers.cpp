/*
 * Helpers that turn numbers into display text: sizes, two-digit clock fields, dates and durations.
 * They also pick free numbered file names for new recordings, check names the user types,
 * substitute placeholders and "\n" in translated messages, and build the list of sound file types.
 * The functions are independent of each other except in a few places. Make_unique_file_path builds
 * on make_unique_file_name, which also avoids names that still have leftover chunks or a bookmark
 * file from make_bookmark_path. List_names uses make_message for its trailing count.
 */
#include "app/app_helpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "audio/codecs/file_writer_wav.h"
#include "base/date_time.h"
#include "base/file_info.h"
#include "base/path.h"
#include "base/text.h"
#include "base/utf.h"
#include "platform/date_format.h"

namespace {

constexpr int kMaxUniqueNumber = 9999;
constexpr size_t kMaxNameBytes = 255;  // the file systems' limit for one name

std::u16string& append_int64(std::u16string& s, int64_t value) {
    char digits[24];
    // Twenty-four chars hold any int64 with its sign. Each ASCII digit is widened to one char16_t
    // as it is appended.
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    s.append(static_cast<const char*>(digits), end);
    return s;
}

}  // namespace

// Zero gives empty text. Sizes below 1024 are shown in bytes, such as "512B". Below 1048576 they
// are shown in truncated kilobytes, so 1536 gives "1K". Larger sizes show whole megabytes and a
// truncated tenth after a comma: 1572864 gives whole 1 and tenths 15 − 10 = 5, so "1,5M".
std::u16string format_size(int64_t bytes) {
    std::u16string text;
    if (bytes == 0) return text;
    if (bytes < 1024) return append_int64(text, bytes) += u'B';
    if (bytes < 1048576) return append_int64(text, bytes / 1024) += u'K';
    const int64_t whole = bytes / 1048576;
    const auto tenths = static_cast<int64_t>(double(bytes) * 10.0 / 1048576.0 - double(whole) * 10.0);
    append_int64(text, whole) += u',';
    return append_int64(text, tenths) += u'M';
}

std::u16string format_two_digits(int v) {
    std::u16string text;
    liba::wstring_append_int(text, v);
    // A single digit is padded, so 7 gives "07". Longer text keeps only its last two characters,
    // so 123 gives "23".
    if (text.size() == 1) return u'0' + text;
    return text.substr(text.size() - 2);
}

std::u16string format_date_time(const os::DateTime& t) {
    return format_two_digits(t.get_hour()) + u':' + format_two_digits(t.get_minute()) + u",  " +
           platform::format_short_date(t.get_system_time());
}

std::u16string format_duration(double seconds) {
    int s = 0;
    if (std::isfinite(seconds) && seconds > 0 && seconds < double(std::numeric_limits<int>::max()))
        s = static_cast<int>(seconds);
    return format_two_digits(s / 3600) + u':' + format_two_digits(s % 3600 / 60) + u':' +
           format_two_digits(s % 60);
}

std::u16string make_unique_file_name(std::u16string_view folder, std::u16string_view prefix,
                                     std::u16string_view extension) {
    // Tries prefix1, prefix2 and so on up to prefix9999. The name is returned without its
    // extension, or empty when every number is taken.
    for (int n = 1; n <= kMaxUniqueNumber; ++n) {
        std::u16string name(prefix);
        liba::wstring_append_int(name, n);
        // The handheld dropped the trailing dot of "name."; here the name
        // itself is what must be free.
        const std::u16string file = extension.empty() ? name : name + u'.' + std::u16string(extension);
        const std::u16string path = os::combine_path(folder, file);
        // Chunks kept or bookmarks beside a file of that name belong to a file
        // that was there (deleted by another program): a new file under the
        // name would be taken for it, and the user's bookmarks for its own.
        if (!os::FileInfo(path).exists() && !os::FileInfo(audio::kept_chunks_path(path)).exists() &&
            !os::FileInfo(make_bookmark_path(path)).exists())
            return name;
    }
    return {};
}

std::u16string make_unique_file_path(std::u16string_view folder, std::u16string_view prefix,
                                     std::u16string_view extension) {
    const std::u16string name = make_unique_file_name(folder, prefix, extension);
    // Without a free number there is no path: "<folder>/.wav" would be a hidden
    // file that every later recording replaces.
    if (name.empty()) return {};
    const std::u16string path = os::combine_path(folder, name);
    // The extension is set on the combined path, not appended to the name.
    return extension.empty() ? path : os::change_extension(path, extension);
}

bool is_single_name(std::u16string_view name) {
    // Rejects empty names, "." and "..", any separator, control characters and DEL, and names
    // longer than 255 bytes in UTF-8.
    if (name.empty() || name == u"." || name == u"..") return false;
    for (char16_t c : name) {
        if (os::is_separator(c) || c < 0x20 || c == 0x7F) return false;
    }
    return liba::to_utf8(name).size() <= kMaxNameBytes;
}

std::u16string make_typed_name(std::u16string_view text) {
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == u'.' || text[end - 1] == u' ')) --end;
    std::u16string name(text.substr(0, end));
    return is_single_name(name) ? name : std::u16string();
}

std::u16string make_bookmark_path(std::u16string_view path) {
    return std::u16string(path) + u".bm";
}

std::u16string replace_all(std::u16string_view text, std::u16string_view what, std::u16string_view with) {
    std::u16string out(text);
    if (what.empty()) return out;
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // is not replaced again. Replacing "a" with "aa" in "a" gives "aa". An empty search text
    // returns the input unchanged.
    for (size_t at = out.find(what); at != std::u16string::npos; at = out.find(what, at + with.size()))
        out.replace(at, what.size(), with);
    return out;
}

std::u16string make_message(
    std::u16string_view text,
    std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> names) {
    std::u16string out;
    for (size_t at = 0; at < text.size();) {
        const std::u16string_view rest = text.substr(at);
        // The two characters backslash and n become a real newline.
        if (rest.starts_with(u"\\n")) {
            out += u'\n';
            at += 2;
            continue;
        }
        // At each position the first matching name in list order wins. Empty names never match,
        // and replaced text is not scanned again.
        const auto name = std::find_if(names.begin(), names.end(), [&](const auto& n) {
            return !n.first.empty() && rest.starts_with(n.first);
        });
        if (name == names.end()) {
            out += text[at++];
        } else {
            out += name->second;
            at += name->first.size();
        }
    }
    return out;
}

std::u16string list_names(const std::vector<std::u16string>& names, std::u16string_view more) {
    std::u16string out;
    for (size_t i = 0; i < names.size() && i < kNamesListed; ++i) {
        if (i > 0) out += u", ";
        out += u'"';
        out += names[i];
        out += u'"';
    }
    // Names beyond kNamesListed are not shown. Their count is put into `more` in place of %src%,
    // after a space.
    if (names.size() > kNamesListed) {
        const std::u16string count = liba::from_utf8(std::to_string(names.size() - kNamesListed));
        out += u' ';
        out += make_message(more, {{u"%src%", count}});
    }
    return out;
}

std::u16string get_lower_extension(std::u16string_view path) {
    return liba::to_lower(os::get_extension(path));
}

std::vector<FileType> make_sound_file_types() {
    std::vector<FileType> types;
    // The first entry covers all four extensions together; the others have one extension each.
    types.emplace_back(u"Sound Files(*.mp3,*.wav,*.ogg,*.wma)");
    types.back().extensions = {u"mp3", u"wav", u"ogg", u"wma"};
    types.emplace_back(u"Mp3 files (*.mp3)", u"mp3");
    types.emplace_back(u"Wav files (*.wav)", u"wav");
    types.emplace_back(u"Ogg files (*.ogg)", u"ogg");
    types.emplace_back(u"Wma files (*.wma)", u"wma");
    return types;
}

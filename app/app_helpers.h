// Small stateless helpers that the document, the panels and the forms share:
// the texts of sizes, dates and durations, the names of new recordings and of
// bookmark files, a replace-all on texts, the language file's messages with names
// put in, the lower-case extension of a path, and the file-type filter of the
// file picker. Any thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace os {
class DateTime;
}

// One entry of a file-type filter: the label shown in the picker's type list
// and the extensions it admits (lower case, without the dot).
struct FileType {
    explicit FileType(std::u16string_view label) : name(label) {}
    FileType(std::u16string_view label, std::u16string_view extension)
        : name(label), extensions{std::u16string(extension)} {}

    std::u16string name;
    std::vector<std::u16string> extensions;
};

// "" for 0; below 1024 "<n>B"; below 1048576 "<n/1024>K" (toward zero); else
// whole mebibytes, a comma, the tenths (toward zero) and "M": 1572864 gives "1,5M".
std::u16string format_size(int64_t bytes);

// The decimal text of v with "0" before a single character, and only the last
// two characters of a longer one (2006 gives "06").
std::u16string format_two_digits(int v);

// "hh:mm,  " (two digits each) and the locale's short date ("12/31/06" in "C").
std::u16string format_date_time(const os::DateTime& t);

// "hh:mm:ss" of the seconds truncated toward zero; hours above 99 keep their
// last two digits. A value below 0, outside the int range or not finite (an
// unknown length, a remaining time over a rate of 0) shows as "00:00:00".
std::u16string format_duration(double seconds);

// prefix + the first number 1..9999 for which folder/prefixN.extension does not
// exist, nor chunks kept or bookmarks beside it (left by a file of that name
// that is gone), without the extension; empty when all 9999 are taken. With an
// empty extension the bare name is checked (a new folder's name).
std::u16string make_unique_file_name(std::u16string_view folder, std::u16string_view prefix,
                                     std::u16string_view extension);

// folder/prefixN.extension with N as above; empty when no number is free, which
// callers take as a failure.
std::u16string make_unique_file_path(std::u16string_view folder, std::u16string_view prefix,
                                     std::u16string_view extension);

// True when the text can name one entry of one folder: not empty, not "." or
// "..", no "/" or "\\", no control character, at most 255 UTF-8 bytes.
bool is_single_name(std::u16string_view name);

// A name the user typed for a new or renamed entry: its trailing dots and blanks
// dropped (as the handheld did), then checked by is_single_name; empty when what
// is left names no single entry.
std::u16string make_typed_name(std::u16string_view text);

// The bookmark file of an audio file: the path with ".bm" appended (song.mp3.bm).
std::u16string make_bookmark_path(std::u16string_view path);

// A copy of text with every occurrence of `what` replaced by `with`, searched
// left to right; inserted text is not searched again. An empty `what` changes nothing.
std::u16string replace_all(std::u16string_view text, std::u16string_view what, std::u16string_view with);

// A message of the language file as the message forms show it: each backslash and
// "n" (the file's way to write a line break) becomes a newline character, and each
// placeholder is replaced by its name or path, in one pass left to right. What is
// put in is not searched again, so a name shows as it is: no line break at a
// backslash and "n" in it, no "%dst%" in it replaced.
std::u16string make_message(
    std::u16string_view text,
    std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> names = {});

// How many names one message lists; the rest it counts.
inline constexpr size_t kNamesListed = 3;

// Names told in one message: the first kNamesListed, each in quotes and
// separated by ", ", then, for the rest, `more` (a text of the language file
// whose "%src%" stands for their count) after a blank.
std::u16string list_names(const std::vector<std::u16string>& names, std::u16string_view more);

// The extension of the path's last component, lower case; empty when none.
std::u16string get_lower_extension(std::u16string_view path);

// The sound file types of the file picker: all sound files, then mp3, wav, ogg and wma.
std::vector<FileType> make_sound_file_types();

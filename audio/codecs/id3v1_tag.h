// ID3v1 tags: the 128 bytes at the end of an MP3 file (or before other data
// there), "TAG" and then title, artist, album, year, comment, track and genre
// in fixed-width fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace os {
class File;
}

namespace audio {

struct ID3Tag {
    std::u16string title;    // up to 30 characters
    std::u16string artist;   // up to 30
    std::u16string album;    // up to 30
    std::u16string year;     // up to 4
    std::u16string comment;  // up to 30 when read, 28 when written
    int track = 0;           // 1..255; 0 = none
    int genre = 0;           // the genre byte as stored (255 when none was chosen)
    bool present = false;    // a tag was read
};

// The file offset just after "TAG" when the file's last 128 bytes start with
// it; or else, for a tag that other data follows, just after the last "TAG" in
// the final 1000 bytes that leaves room for a tag, that no MPEG frame of the
// audio reaches, and that does not lie within the 128 bytes of an earlier such
// tag (a title "STAGE FRIGHT" is text, not a tag) unless it directly follows
// an APEv2 or Lyrics3 block; -1 when there is none. The "TAG" in an APEv2
// block's "APETAGEX" is never a tag.
int64_t find_id3v1_tag(os::File& file);

// Whether an APEv2 block (its footer) or a Lyrics3 block ends the file, or
// ends it but for a last ID3v1 tag: blocks that must stay after the audio.
// False when the file cannot be read.
bool ends_in_tag_block(os::File& file);

// The record held by the 125 bytes after "TAG" (present true).
ID3Tag parse_id3v1_body(const uint8_t* body);

// The file's tag; an empty record with present false when the file cannot be
// read or has no tag. Text is read as UTF-8 when valid, else Windows-1252. Any thread.
ID3Tag read_id3v1_tag(std::u16string_view path);

// Replaces the file's tag in place, or appends one (a missing file is created
// holding only the tag); a tag that other data follows is replaced by one
// appended when, written in place, it would no longer be found there. Text is stored as Windows-1252, "?" for what does not
// map, cut to the field's width; a track outside 0..255 is stored as 0 (none).
// False when the file cannot be opened or the write is short. Any thread.
[[nodiscard]] bool write_id3v1_tag(const ID3Tag& tag, std::u16string_view path);

}  // namespace audio

// What the XML playlist formats share: loading a document within the size
// limit, the element-per-value layout of the logs, and the conversion between
// the files' whole milliseconds and the track records' seconds.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/track_info.h"
#include "base/xml_node.h"

namespace playlist {

// An element that holds the text of one tag of a track.
struct TagElement {
    std::u16string_view element;
    std::u16string_view tag;
};

// The document at the path, or an empty node when it is missing, larger than
// kMaxPlaylistBytes or not well-formed. No DTD or external entity is read.
XmlNode load_playlist_document(std::u16string_view path);

// Seconds as whole milliseconds, rounded to the nearest and held in the int
// range (NaN gives 0), so a value read as 4.007 s writes back as 4007.
int to_milliseconds(double seconds);
// Seconds in units of 100 ns, rounded and held in the 64-bit range.
int64_t to_hundred_nanoseconds(double seconds);

// The text of the first child named `name` into out; false (out unchanged) when
// there is no such child.
bool read_element_text(const XmlNode& parent, std::u16string_view name, std::u16string& out);
// The number in the text of the first child named `name` (read like
// liba::read_double over the whole text); false (out unchanged) when there is
// no such child or its text holds no number.
bool read_element_number(const XmlNode& parent, std::u16string_view name, double& out);
// Sets tags[tag] to the text of the first child named `name` when there is one.
void read_element_tag(const XmlNode& parent, std::u16string_view name, TrackTags& tags,
                      std::u16string_view tag);

// read_element_tag for each of the elements.
void read_tag_elements(const XmlNode& parent, std::span<const TagElement> elements, TrackTags& tags);

// Appends an element holding `text` (no text node when it is empty); false when
// it could not be made.
bool append_text_element(const XmlNode& parent, std::u16string_view name, std::u16string_view text);
bool append_int_element(const XmlNode& parent, std::u16string_view name, int64_t value);
// An element holding the tag's value, empty when the track has no such tag.
bool append_tag_element(const XmlNode& parent, std::u16string_view name, const TrackTags& tags,
                        std::u16string_view tag);

// append_tag_element for each of the elements, in their order; false when any failed.
bool append_tag_elements(const XmlNode& parent, std::span<const TagElement> elements, const TrackTags& tags);

}  // namespace playlist

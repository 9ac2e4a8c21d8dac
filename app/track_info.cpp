/*
 * Looks up a tag by its exact key and returns the fallback when the key is absent.
 */
#include "app/track_info.h"

std::u16string get_track_tag(const TrackTags& tags, std::u16string_view key, std::u16string_view fallback) {
    const auto it = tags.find(key);
    return std::u16string(it != tags.end() ? std::u16string_view(it->second) : fallback);
}

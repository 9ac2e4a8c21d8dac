/*
 * Reads and writes ASX playlists. The constructor loads through read, which fills items_ with one
 * track per ENTRY and records whether the ASX root was found. Save builds a new document from
 * items_, writing only the title and artist tags, and saves it only when every element and
 * attribute was set.
 */
#include "app/list_asx.h"

#include "app/playlist_xml.h"

namespace playlist {

ListASX::ListASX(std::u16string_view path) : List(u"asx") {
    loaded_ = read(path);
}

bool ListASX::read(std::u16string_view path) {
    // Without an ASX root, read returns before touching items_, so nothing is added.
    const XmlNode asx = load_playlist_document(path).get_child(u"ASX");
    if (!asx.is_valid()) return false;
    const int count = asx.get_child_count();
    for (int i = 0; i < count; ++i) {
        const XmlNode entry = asx.get_child_at(i);
        if (entry.get_name() != u"ENTRY") continue;
        TrackInfo track;
        if (!entry.get_child(u"REF").get_attribute(u"HREF", track.path)) continue;
        read_element_tag(entry, u"TITLE", track.tags, u"title");
        // Only the first PARAM counts, and only when it has both a value and a
        // name.
        const XmlNode param = entry.get_child(u"PARAM");
        std::u16string value;
        std::u16string name;
        // The PARAM's name is used as the tag key unchanged, so a PARAM named "title" replaces the
        // TITLE read just above.
        if (param.get_attribute(u"value", value) && param.get_attribute(u"name", name))
            track.tags[name] = std::move(value);
        items_.push_back(std::move(track));
    }
    return true;
}

bool ListASX::save(std::u16string_view path) {
    const XmlNode document = XmlNode::create_document();
    const XmlNode asx = document.append_child(u"ASX");
    bool ok = asx.set_attribute(u"version", u"3.0");
    for (const TrackInfo& track : items_) {
        const XmlNode entry = asx.append_child(u"ENTRY");
        // Putting "&& ok" after the call keeps every later entry built after a failure, while ok
        // stays false.
        ok = entry.append_child(u"REF").set_attribute_cstring(u"HREF", track.path.c_str()) && ok;
        if (const auto title = track.tags.find(u"title"); title != track.tags.end())
            ok = append_text_element(entry, u"TITLE", title->second) && ok;
        if (const auto artist = track.tags.find(u"artist"); artist != track.tags.end()) {
            const XmlNode param = entry.append_child(u"PARAM");
            ok = param.set_attribute_cstring(u"name", u"artist") &&
                 param.set_attribute_cstring(u"value", artist->second.c_str()) && ok;
        }
    }
    // A document that could not be built whole is not written over a good file.
    return ok && document.save_file(path);
}

}  // namespace playlist

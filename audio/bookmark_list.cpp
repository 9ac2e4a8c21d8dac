#include "audio/bookmark_list.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "audio/pcm_samples.h"
#include "base/fatal_error.h"
#include "base/file.h"
#include "base/path.h"
#include "base/xml_node.h"

BookmarkList::BookmarkList(std::u16string_view path) {
    const XmlNode root = XmlNode::load_file(path).get_child(u"Bookmarks");
    if (!root.is_valid()) return;
    int played = 0;
    const int count = root.get_child_count();
    for (int i = 0; i < count; ++i) {
        const XmlNode node = root.get_child_at(i);
        // Only bookmark elements count: not texts, comments or other elements.
        if (node.get_name() != u"Bookmark") continue;
        Bookmark bookmark;
        int position = 0;
        bool play = false;
        (void)node.get_attribute_string(u"Name", bookmark.name);
        (void)node.get_attribute_int(u"Position", position);
        (void)node.get_attribute_bool(u"Play", play);
        // The file comes from outside: a position before the start of the audio
        // is its start.
        bookmark.position = std::max(position, 0);
        bookmark.order = play ? played++ : -1;
        items.push_back(std::move(bookmark));
    }
    // Stable, so that bookmarks at one position keep their file order.
    std::stable_sort(items.begin(), items.end(),
                     [](const Bookmark& a, const Bookmark& b) { return a.position < b.position; });
    for (int i = 0; i < size(); ++i)
        if (items[size_t(i)].order != -1) play_order.push_back(i);
    std::sort(play_order.begin(), play_order.end(),
              [this](int a, int b) { return items[size_t(a)].order < items[size_t(b)].order; });
}

bool BookmarkList::save(std::u16string_view path) const {
    const XmlNode document = XmlNode::create_document();
    const XmlNode root = document.append_child(u"Bookmarks");
    auto write = [&root](const Bookmark& bookmark, bool play) {
        const XmlNode node = root.append_child(u"Bookmark");
        return node.set_attribute_string(u"Name", bookmark.name) &&
               node.set_attribute_int(u"Position", bookmark.position) &&
               node.set_attribute_bool(u"Play", play);
    };
    bool ok = root.is_valid();
    for (int i : play_order)
        ok = write(items[size_t(i)], true) && ok;
    for (const Bookmark& bookmark : items)
        if (bookmark.order == -1) ok = write(bookmark, false) && ok;
    // A save that a kill cut short leaves its temporary file, which no one
    // sees (the explorer shows sound files) and nothing else removes.
    os::remove_abandoned_saves(os::get_folder_part(path), {u".bm"});
    // A document that could not be built whole is not written over a good file.
    return ok && document.save_file(path);
}

void BookmarkList::check_item(int i, std::u16string_view where) const {
    if (i < 0 || i >= size()) liba::fatal_error(where, u"pos is invalid");
}

int BookmarkList::play_entry_item(int k, std::u16string_view where) const {
    if (k < 0 || k >= played_count()) liba::fatal_error(where, u"pos is invalid");
    return play_order[size_t(k)];
}

const Bookmark& BookmarkList::item(int i) const {
    check_item(i, u"BookmarkList::item");
    return items[size_t(i)];
}

const Bookmark& BookmarkList::played_item(int k) const {
    return items[size_t(play_entry_item(k, u"BookmarkList::played_item"))];
}

int BookmarkList::duration(int i, int total_length) const {
    check_item(i, u"BookmarkList::duration");
    const int end = i + 1 < size() ? items[size_t(i) + 1].position : total_length;
    // A bookmark file may name positions past the end of its audio: a range is
    // what lies of it inside the audio, so never a negative length.
    const int limit = std::max(total_length, 0);
    return std::min(end, limit) - std::min(items[size_t(i)].position, limit);
}

int BookmarkList::played_duration(int k, int total_length) const {
    return duration(play_entry_item(k, u"BookmarkList::played_duration"), total_length);
}

int BookmarkList::add(int position, std::u16string_view name, bool play) {
    position = std::max(position, 0);
    const auto at = std::lower_bound(items.begin(), items.end(), position,
                                     [](const Bookmark& b, int p) { return b.position < p; });
    const int index = int(at - items.begin());
    if (at != items.end() && at->position == position) return index;
    items.insert(at, Bookmark{std::u16string(name), position, -1});
    for (int& entry : play_order)
        if (entry >= index) ++entry;
    if (play) add_to_play_order(index);
    return index;
}

void BookmarkList::add_to_play_order(int i) {
    check_item(i, u"BookmarkList::add_to_play_order");
    Bookmark& bookmark = items[size_t(i)];
    if (bookmark.order != -1) return;
    bookmark.order = played_count();
    play_order.push_back(i);
}

int BookmarkList::add_and_play(int position, std::u16string_view name) {
    const int i = add(position, name, false);
    Bookmark& added = items[size_t(i)];
    if (added.order != -1) return i;
    position = added.position;
    for (size_t k = 0; k < play_order.size(); ++k) {
        const int entry = play_order[k];
        const Bookmark& played = items[size_t(entry)];
        if (played.position >= position) continue;
        // The range of the played bookmark just before the new one ends at it.
        if (entry + 1 == size() || items[size_t(entry) + 1].position >= position) {
            added.order = int(k);
            play_order.insert(play_order.begin() + std::ptrdiff_t(k) + 1, i);
            return i;
        }
    }
    return i;
}

void BookmarkList::splice(int position, int inserted_length, const BookmarkList& other) {
    position = std::max(position, 0);
    inserted_length = std::max(inserted_length, 0);
    const auto after = std::upper_bound(items.begin(), items.end(), position,
                                        [](int p, const Bookmark& b) { return p < b.position; });
    const int j = int(after - items.begin());
    const int n = other.size();
    for (int& entry : play_order)
        if (entry >= j) entry += n;
    for (auto it = after; it != items.end(); ++it)
        it->position = audio::saturate_to_int(int64_t(it->position) + inserted_length);
    std::vector<Bookmark> inserted = other.items;
    for (Bookmark& bookmark : inserted) {
        // A bookmark of the recording lies within it; one past its end would
        // land among the moved ones and break the position order.
        bookmark.position =
            audio::saturate_to_int(int64_t(std::min(bookmark.position, inserted_length)) + position);
        // The inserted bookmarks are not in this list's play order; an order
        // marker kept from the other list would make save() drop them.
        bookmark.order = -1;
    }
    items.insert(items.begin() + j, inserted.begin(), inserted.end());
}

int next_played_bookmark(const BookmarkList& list, int k) {
    for (int next = std::max(k + 1, 0); next < list.played_count(); ++next)
        if (list.played_item(next).order != -1) return next;
    return list.played_count();
}

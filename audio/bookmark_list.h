// BookmarkList: the bookmarks of one audio file and its ".bm" file beside it
// (the audio file's name with ".bm" appended). Each bookmark starts a range
// that runs to the next bookmark's position, the last one's to the end of the
// file; the play order names the bookmarks whose ranges are heard, in the
// order they are heard. A list is a plain value used by one thread at a time;
// range playback copies it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Bookmark {
    std::u16string name;  // "Bookmark" when the application made it
    // In the reader's position unit: bytes of WAV PCM data or of an MP3 file,
    // WAV ADPCM or GSM blocks, Ogg Vorbis sample frames. Never negative.
    int position = 0;
    // -1 when not in the play order; any other value when it is (after reading
    // a file: the sequence number among the played bookmarks written there).
    int order = -1;
};

class BookmarkList {
  public:
    // An empty list.
    BookmarkList() = default;
    // The bookmarks of a ".bm" file (macros expanded). A missing or malformed
    // file, or one without a "Bookmarks" element, gives an empty list. Positions
    // below 0 are read as 0.
    explicit BookmarkList(std::u16string_view path);

    // Writes the ".bm" file: the played bookmarks in play order, then the others
    // by position. False when the file could not be written (the old one stays).
    // What saves of bookmarks beside it by killed processes left half done goes.
    [[nodiscard]] bool save(std::u16string_view path) const;

    int size() const { return int(items.size()); }
    // Item i by position; an invalid index ends the process.
    const Bookmark& item(int i) const;
    int played_count() const { return int(play_order.size()); }
    // The item that play-order entry k names; an invalid k ends the process.
    const Bookmark& played_item(int k) const;
    // Length of item i's range: up to the next item's position, the last one's
    // up to total_length; only what lies before total_length counts, so never
    // negative. An invalid index ends the process.
    int duration(int i, int total_length) const;
    int played_duration(int k, int total_length) const;

    // Adds a bookmark at position in position order and returns its index; a
    // bookmark already at that position is returned unchanged (its name stays,
    // and it does not join the play order even when play is true).
    int add(int position, std::u16string_view name, bool play);
    // Appends item i to the play order unless it is in it already.
    void add_to_play_order(int i);
    // Adds a bookmark during playback: when its position lies inside a played
    // range, it joins the play order right after that range, which it splits
    // in two; otherwise it stays unplayed. Returns its index.
    int add_and_play(int position, std::u16string_view name);
    // Inserts a recording of inserted_length units at position: the bookmarks
    // after position move by inserted_length, and the other list's bookmarks
    // come in shifted by position, unplayed (and no further than the end of the
    // recording). Positions saturate at the int range.
    void splice(int position, int inserted_length, const BookmarkList& other);

  private:
    // Aborts through the fatal-error routine when i is not a valid item index.
    void check_item(int i, std::u16string_view where) const;
    int play_entry_item(int k, std::u16string_view where) const;

    std::vector<Bookmark> items;  // ascending position
    std::vector<int> play_order;  // item indices, each at most once
};

// The smallest play-order entry above k whose item is played, or
// played_count() when there is none; k = -1 gives the first entry.
int next_played_bookmark(const BookmarkList& list, int k);

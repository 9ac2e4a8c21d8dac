// Router<R>: a file reader R that serves only the played ranges of a bookmark
// list, one after the other in play order, wherever they lie in the file. It
// is the reader itself: every FileReader operation (seek, position, length,
// time) stays R's, so the time line is the file's own; only the data source
// and the end test change. Decoders and effects downstream see an ordinary
// stream, and an empty block only once every played range has been served.
//
// get_data runs on the player's thread while the user-interface thread may
// seek; R's own operations lock R. A seek into the current range plays on from
// there; a seek elsewhere makes the next request move on to the next range.
#pragma once

#include <algorithm>
#include <atomic>
#include <string_view>

#include "audio/bookmark_list.h"
#include "audio/codecs/file_reader_wav.h"
#include "audio/record_chain.h"
#include "audio/stream.h"

namespace router_detail {

template <class T>
T data_of(audio::Provider<T>*);  // names the block type only

// How much of a request fits in the remaining position units of a range, in
// the unit get_data counts.
inline int fit_request(audio::FileReaderWAVPCM& reader, int count, int remaining) {
    // Positions are bytes, counts frames.
    const int align = reader.get_wav_info().block_align;
    return align > 0 ? std::min(count, remaining / align) : 0;
}
inline int fit_request(audio::FileReaderMP3& /*reader*/, int count, int /*remaining*/) {
    // One frame per request; the last one read may run past the range's end.
    return std::min(count, 1);
}
// WAV ADPCM and GSM (blocks), Ogg Vorbis (sample frames): one unit for both.
template <class R>
int fit_request(R& /*reader*/, int count, int remaining) {
    return std::min(count, remaining);
}

}  // namespace router_detail

template <class R>
class Router : public R {
  public:
    using Data = decltype(router_detail::data_of(static_cast<R*>(nullptr)));

    // Opens R on the path and keeps a copy of the list (later changes to the
    // caller's list change nothing here); goes to the first played range.
    Router(std::u16string_view path, const BookmarkList& list)
        : R(path), bookmarks(list), play_index(next_played_bookmark(bookmarks, -1)) {
        if (play_index < bookmarks.played_count()) enter_range(play_index);
    }

    // The next data of the played ranges; empty once all have been served,
    // and the reader is then left at its end. Player's thread.
    void get_data(Data& out, int count) override {
        out = Data();
        if (count <= 0) return;
        if (read_in_range(out, count)) return;
        // Ranges that give nothing (a length of 0, past the end of the file,
        // shorter than one frame) are passed over here: an empty block would
        // tell the chain that all the data has ended.
        for (;;) {
            const int next = next_played_bookmark(bookmarks, play_index);
            play_index = next;
            if (next >= bookmarks.played_count()) break;
            // The position may already lie in the next range: no seek then.
            range_floor = range_of(next).start;
            if (read_in_range(out, count)) return;
            enter_range(next);
            if (read_in_range(out, count)) return;
        }
        R::seek(R::get_length());
    }

    // True once every played range has been served. Any thread.
    bool at_end() override { return play_index >= bookmarks.played_count(); }

  private:
    struct Range {
        int start;
        int end;
    };

    // The range of play-order entry k, kept inside the file: a bookmark file
    // comes from outside and may name positions past the end of the audio.
    Range range_of(int k) {
        const int length = std::max(R::get_length(), 0);
        const int start = std::min(bookmarks.played_item(k).position, length);
        return {start, start + bookmarks.played_duration(k, length)};
    }

    // Seeks R to the start of entry k's range. The reader aligns the position
    // to its own unit (a frame, an MP3 frame), possibly below the bookmark: the
    // range then starts where the reader landed.
    void enter_range(int k) {
        const int start = range_of(k).start;
        R::seek(start);
        range_floor = std::min(start, R::get_position());
    }

    // Reads from R when its position lies inside the current range, at most up
    // to the range's end. True when data came.
    bool read_in_range(Data& out, int count) {
        const int k = play_index;
        if (k >= bookmarks.played_count()) return false;
        const Range range = range_of(k);
        const int position = R::get_position();
        if (position < range_floor || position >= range.end) return false;
        const int n = router_detail::fit_request(static_cast<R&>(*this), count, range.end - position);
        if (n <= 0) return false;
        R::get_data(out, n);
        return out.data.size() > 0;
    }

    const BookmarkList bookmarks;
    // The play-order entry being played; played_count() when all are done.
    // Written by get_data only, read by at_end from any thread.
    std::atomic<int> play_index;
    // Where the current range begins for the reader (its start, or below it
    // when the reader aligned a seek downwards). Player's thread.
    int range_floor = 0;
};

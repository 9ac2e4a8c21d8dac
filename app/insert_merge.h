// The merge that ends a Record Into: a new file holding the target's audio
// before the split, the recording, and the target's audio after it, with all
// the target holds besides its audio where it was. An MP3 file keeps its bytes
// before the first audio frame (an ID3v2 tag, the length it tells brought up to the
// merged file's; an Info frame, its counts brought up to the merged file's) first and the
// bytes after the split (the later frames, then an APEv2 block, a Lyrics3 block
// or an ID3v1 tag) byte for byte, and the recording's frames end with the main
// data that the target's frames after the split take from the frames before
// them (in the room the recording's own data left, or in a frame without audio
// added after it); a WAV file keeps its own header and the
// chunks that follow its audio (a title list, cue points) as a Record After
// keeps them, with the sizes and the fact count brought up to date. So every
// byte of the target before the split keeps its position, and every byte after
// it moves by the recording's length: bookmarks stay on their audio.
#pragma once

#include <string>

#include "audio/bookmark_list.h"

namespace audio {
class PlayChain;
}

struct InsertMerge {
    std::u16string error;     // why the output is not complete; empty when it is
    int split = 0;            // where the recording starts in the output, in the target's position unit
    int inserted = 0;         // the recording's length there
    int recording_start = 0;  // where the recording's audio starts in its own file (its bookmarks count from 0)
};

// Writes output (an existing empty file beside the target) from the target and
// the recording, both open in play chains of the same format; position is where
// the recording goes, moved forward to the next whole frame or block, and never
// before the target's first audio frame nor after its last. The output is on the
// disk when error is empty; it is left as it is otherwise. UI thread.
[[nodiscard]] InsertMerge merge_insert_files(audio::PlayChain& target_chain, audio::PlayChain& recording_chain,
                                             const std::u16string& target, const std::u16string& recording,
                                             const std::u16string& output, int position);

// The bookmarks set during a recording whose audio starts at start in its file,
// counted from that start (one before it goes to 0).
[[nodiscard]] BookmarkList bookmarks_from(const BookmarkList& marks, int start);

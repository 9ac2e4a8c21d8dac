// The interface every file writer offers besides its consumer side.
#pragma once

#include <cstdint>
#include <mutex>

namespace audio {

struct KeptChunks;

// A point of the file that the recording's audio had reached when one of the
// writer's write-outs ended: the end of the last whole frame or block in the
// file then, and the audio frames before it (MPEG frames after an Info frame;
// a WAV file's PCM frames or codec blocks). A kill cannot take what lies before
// it. Both 0 while there is none. from: 0 when the frames count from the
// stream's first; else the byte they count from (a Record After on an MP3 file
// whose old frames no Info frame counts).
struct SyncPoint {
    int64_t bytes = 0;
    int64_t frames = 0;
    int64_t from = 0;
};

// A sync point that the writing thread sets and any thread reads whole.
class SyncedPoint {
  public:
    void set(SyncPoint point) {
        std::lock_guard<std::mutex> lock(mutex);
        value = point;
    }
    SyncPoint get() const {
        std::lock_guard<std::mutex> lock(mutex);
        return value;
    }

  private:
    mutable std::mutex mutex;
    SyncPoint value;
};

class FileWriter {
  public:
    virtual ~FileWriter() = default;
    // The file could be created or opened and every write so far was complete.
    virtual bool is_ok() = 0;
    // The length written, in the position unit of the matching reader (bytes of
    // PCM data; blocks for ADPCM and GSM). Any thread.
    virtual int get_length() = 0;
    // A file to append to was refused for what follows its audio (more than its
    // header counts, not in chunks that can be kept), not for its format.
    virtual bool refused_what_follows_audio() { return false; }
    // Of those: refused because the chunks after the audio are larger than a
    // recording keeps aside (a picture, say), though they are whole chunks.
    virtual bool refused_as_too_large() { return false; }
    // A file opened to append to whose chunks after the audio will be kept
    // beside it while the recording runs.
    virtual bool keeps_chunks_aside() { return false; }
    // For a WAV file opened to append to, before any block: where its audio
    // lies (its size in whole units, its fact count) and the chunks that follow
    // it, as a Record After keeps them. False for any other writer or state.
    virtual bool existing_layout(KeptChunks& /*out*/) { return false; }
    // The last sync point of the recording (see SyncPoint). Any thread.
    virtual SyncPoint get_synced() { return {}; }
    // For a file opened to append to, before any block: where the first new
    // audio goes (the end of the file's audio, before an ID3v1 tag); 0 for a
    // new file or another state.
    virtual int64_t get_append_offset() { return 0; }
};

}  // namespace audio

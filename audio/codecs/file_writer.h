// The interface every file writer offers besides its consumer side.
#pragma once

namespace audio {

struct KeptChunks;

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
};

}  // namespace audio

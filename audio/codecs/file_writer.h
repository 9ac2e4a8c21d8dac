// The interface every file writer offers besides its consumer side.
#pragma once

namespace audio {

class FileWriter {
  public:
    virtual ~FileWriter() = default;
    // The file could be created or opened and every write so far was complete.
    virtual bool is_ok() = 0;
    // The length written, in the position unit of the matching reader (bytes of
    // PCM data; blocks for ADPCM and GSM). Any thread.
    virtual int get_length() = 0;
};

}  // namespace audio

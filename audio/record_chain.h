// RecordChain: the tail of a recording, an encoder linked to the file writer of
// one codec. The chain of a codec also takes the blocks of an existing file of
// the same codec without re-encoding: a play chain hands its reader to
// connect_reader() below, which picks the one connect operation for the
// reader's type; the chain of the matching codec links the reader straight to
// its writer and returns true, every other chain does nothing and returns false.
#pragma once

#include <string>

#include "audio/forward.h"

namespace audio {

class Encoder;
class FileWriter;
class FileReaderMP3;
class DecoderVorbis;

class RecordChain {
  public:
    // Finishes the file (the writer rewrites its header or flushes).
    virtual ~RecordChain() = default;

    // Reports the output bit rate.
    virtual Encoder* get_encoder() = 0;
    // Where PCM is pushed.
    virtual Consumer<PCMData>* get_input() = 0;
    // For is_ok and the written length.
    virtual FileWriter* get_writer() = 0;
    virtual std::u16string get_codec_name() = 0;

    // Ends the recording: the encoder hands on what it still holds and the writer
    // completes and closes the file. True when everything given reached the
    // file. The destructor calls it when it was not called; later calls return
    // the same. The owner's thread, after the pushing has stopped. The base has
    // nothing to finish.
    [[nodiscard]] virtual bool finish() { return true; }

    // Link the reader to the writer when the chain records its codec. UI thread.
    virtual bool connect_vorbis_reader(DecoderVorbis* /*reader*/) { return false; }
    virtual bool connect_gsm_reader(FileReaderWAVGSM* /*reader*/) { return false; }
    virtual bool connect_adpcm_reader(FileReaderWAVADPCM* /*reader*/) { return false; }
    virtual bool connect_pcm_reader(FileReaderWAVPCM* /*reader*/) { return false; }
    virtual bool connect_mp3_reader(FileReaderMP3* /*reader*/) { return false; }
};

// The connect operation of chain that takes this reader type.
inline bool connect_reader(RecordChain& chain, DecoderVorbis* reader) {
    return chain.connect_vorbis_reader(reader);
}
inline bool connect_reader(RecordChain& chain, FileReaderWAVGSM* reader) {
    return chain.connect_gsm_reader(reader);
}
inline bool connect_reader(RecordChain& chain, FileReaderWAVADPCM* reader) {
    return chain.connect_adpcm_reader(reader);
}
inline bool connect_reader(RecordChain& chain, FileReaderWAVPCM* reader) {
    return chain.connect_pcm_reader(reader);
}
inline bool connect_reader(RecordChain& chain, FileReaderMP3* reader) {
    return chain.connect_mp3_reader(reader);
}

}  // namespace audio

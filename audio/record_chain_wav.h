// RecordChainWAV: the "PCM" record chain. The WAV PCM writer is at once the
// input, the encoder (it reports the bit rate) and the writer; a WAV PCM reader
// can be linked straight to it to copy a file's bytes.
#pragma once

#include <memory>
#include <string>

#include "audio/codecs/file_writer_wav.h"
#include "audio/record_chain.h"

namespace audio {

class RecordChainWAV : public RecordChain {
  public:
    // The writer makes the file with the first block, or continues the file at
    // path (append). UI thread.
    RecordChainWAV(std::u16string path, bool append);
    ~RecordChainWAV() override;

    Encoder* get_encoder() override { return writer.get(); }
    Consumer<PCMData>* get_input() override { return writer.get(); }
    FileWriter* get_writer() override { return writer.get(); }
    std::u16string get_codec_name() override { return u"PCM"; }
    bool finish() override;
    bool connect_pcm_reader(FileReaderWAVPCM* reader) override;

    FileWriterWAVPCM* get_file_writer() { return writer.get(); }

  private:
    std::unique_ptr<FileWriterWAVPCM> writer;
    bool finished = false;
};

}  // namespace audio

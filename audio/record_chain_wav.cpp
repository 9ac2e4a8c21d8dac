#include "audio/record_chain_wav.h"

#include "audio/codecs/file_reader_wav.h"

namespace audio {

RecordChainWAV::RecordChainWAV(std::u16string path, bool append)
    : writer(std::make_unique<FileWriterWAVPCM>(std::move(path), append)) {}

RecordChainWAV::~RecordChainWAV() {
    (void)finish();
}

bool RecordChainWAV::finish() {
    if (!finished) {
        finished = true;
        // Whatever still feeds the writer (the buffering stage, a reader) would keep
        // naming it after it is gone.
        if (Provider<PCMData>* reader = writer->get_source()) connect(reader, nullptr);
    }
    return writer->close();
}

bool RecordChainWAV::connect_pcm_reader(FileReaderWAVPCM* reader) {
    if (!reader || finished) return false;
    connect(static_cast<Provider<PCMData>*>(reader), writer.get());
    return true;
}

}  // namespace audio

// PlayChainMP3: an MPEG audio file's reader and decoder, shown by the title of
// its ID3v1 tag when it has one, else by its file name.
#pragma once

#include <string>
#include <string_view>

#include "audio/codecs/decoder_mp3.h"
#include "audio/codecs/file_reader_mp3.h"
#include "audio/play_chain.h"

namespace audio {

class PlayChainMP3 : public PlayChainReaderDecoder<FileReaderMP3, DecoderMP3> {
  public:
    // Takes the reader (ownership passes to the chain). UI thread.
    PlayChainMP3(FileReaderMP3* reader, std::u16string_view path, std::u16string format_name);
};

}  // namespace audio

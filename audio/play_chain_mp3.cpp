/*
 * Builds the MP3 chain through the reader-decoder base. It then replaces the file-name display
 * name with the ID3v1 title when the tag has a non-empty one.
 */
#include "audio/play_chain_mp3.h"

#include <utility>

#include "audio/codecs/id3v1_tag.h"

namespace audio {

PlayChainMP3::PlayChainMP3(FileReaderMP3* reader, std::u16string_view path, std::u16string format_name)
    : PlayChainReaderDecoder<FileReaderMP3, DecoderMP3>(reader, path, std::move(format_name)) {
    const ID3Tag tag = read_id3v1_tag(path);
    if (!tag.title.empty()) display_name = tag.title;
}

}  // namespace audio

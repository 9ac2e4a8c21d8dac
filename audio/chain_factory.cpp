/*
 * Builds record and play chains. recordable screens a codec's format before make_record_chain
 * builds the matching chain, and is_record_format_valid adds range checks on top of it. For
 * playback, open_chain tries each reader type in a fixed order, wrapping it in a Router when a
 * bookmark list is given. keep_if_open keeps the first chain whose reader opened.
 */
#include "audio/chain_factory.h"

#include <string>

#include "audio/bookmark_list.h"
#include "audio/codecs/decoder_adpcm.h"
#include "audio/codecs/decoder_gsm.h"
#include "audio/codecs/decoder_vorbis.h"
#include "audio/codecs/encoder_adpcm.h"
#include "audio/codecs/encoder_gsm.h"
#include "audio/codecs/encoder_mp3.h"
#include "audio/codecs/file_reader_mp3.h"
#include "audio/codecs/file_reader_wav.h"
#include "audio/codecs/file_writer_mp3.h"
#include "audio/codecs/file_writer_wav.h"
#include "audio/play_chain_mp3.h"
#include "audio/record_chain_base.h"
#include "audio/record_chain_wav.h"
#include "audio/router.h"
#include "base/file.h"

namespace audio {

namespace {

using RecordChainMP3 = RecordChainBase<EncoderMP3, FileWriterMP3, FileReaderMP3>;
using RecordChainADPCM = RecordChainBase<EncoderADPCM, FileWriterWAVADPCM, FileReaderWAVADPCM>;
using RecordChainGSM = RecordChainBase<EncoderGSM, FileWriterWAVGSM, FileReaderWAVGSM>;

// Whether the codec's chain can record PCM of this format; true when the format
// is not given. The encoders would otherwise drop every block of it, and the
// recording would end as an empty file that looked like a success.
bool recordable(std::u16string_view codec, int channels, int bits, int rate, int bitrate, int mp3_rate = 0) {
    // An unset format passes here because the writers take their format from the first PCM block.
    if (channels <= 0 || bits <= 0 || rate <= 0) return true;
    const bool stereo_or_mono = channels == 1 || channels == 2;
    if (codec == u"PCM") return stereo_or_mono && (bits == 8 || bits == 16);
    // Channels, rate and bit rate, and mp3_rate when joining, are left to EncoderMP3::accepts.
    if (codec == u"mp3") return (bits == 8 || bits == 16) && EncoderMP3::accepts(rate, channels, bitrate, mp3_rate);
    if (codec == u"ADPCM") return stereo_or_mono && bits == 16;
    // GSM records only 16-bit mono at 8000 Hz, so a 16-bit stereo format at 8000 Hz gives false.
    if (codec == u"GSM") return channels == 1 && bits == 16 && rate == 8000;
    // Unknown names pass here; make_record_chain returns null for them after this check.
    return true;
}

// The reader R on path, serving only the played ranges when there is a list.
template <class R>
R* make_reader(std::u16string_view path, const BookmarkList* bookmarks) {
    // With a list, the reader is wrapped in a Router built from that list, which serves only the
    // played ranges.
    if (bookmarks) return new Router<R>(path, *bookmarks);
    return new R(path);
}

template <class Chain>
std::unique_ptr<PlayChain> keep_if_open(std::unique_ptr<Chain> chain) {
    // A chain whose reader is missing or not open is destroyed when its unique_ptr leaves scope
    // here, so the next reader can be tried.
    if (chain->get_reader() && chain->get_reader()->is_open()) return chain;
    return nullptr;
}

std::unique_ptr<PlayChain> open_chain(std::u16string_view path, const BookmarkList* bookmarks) {
    std::unique_ptr<PlayChain> chain = keep_if_open(std::make_unique<PlayChainReaderOnly<FileReaderWAVPCM>>(
        make_reader<FileReaderWAVPCM>(path, bookmarks), path, u"PCM"));
    // Each attempt runs only while no earlier reader has opened the file.
    if (!chain)
        chain = keep_if_open(std::make_unique<PlayChainReaderDecoder<FileReaderWAVADPCM, DecoderADPCM>>(
            make_reader<FileReaderWAVADPCM>(path, bookmarks), path, u"ADPCM"));
    if (!chain)
        chain = keep_if_open(std::make_unique<PlayChainReaderDecoder<FileReaderWAVGSM, DecoderGSM>>(
            make_reader<FileReaderWAVGSM>(path, bookmarks), path, u"GSM"));
    if (!chain)
        chain = keep_if_open(std::make_unique<PlayChainReaderOnly<DecoderVorbis>>(
            make_reader<DecoderVorbis>(path, bookmarks), path, u"Vorbis"));
    // The MP3 reader finds frames by scanning the bytes, so it comes last.
    if (!chain)
        chain = keep_if_open(
            std::make_unique<PlayChainMP3>(make_reader<FileReaderMP3>(path, bookmarks), path, u"mp3"));
    // Null when all five readers failed.
    return chain;
}

}  // namespace

bool is_record_format_valid(std::u16string_view codec, int channels, int bits, int rate, int bitrate) {
    const bool known = codec == u"PCM" || codec == u"mp3" || codec == u"ADPCM" || codec == u"GSM";
    // For example, "mp3" at 44100 Hz with bitrate 0 is false before the encoder is asked, and
    // stereo "GSM" passes the range tests but fails recordable.
    return known && (channels == 1 || channels == 2) && (bits == 8 || bits == 16) && rate >= 1000 &&
           rate <= 192000 && (codec != u"mp3" || bitrate > 0) && recordable(codec, channels, bits, rate, bitrate);
}

std::unique_ptr<RecordChain> make_record_chain(std::u16string_view path, std::u16string_view codec,
                                               int channels, int bits, int rate, int bitrate, bool append,
                                               bool joins) {
    // Frames of another rate in a file's stream are skipped by its readers.
    const int mp3_rate = append || joins ? rate : 0;
    // mp3_rate is the given rate only for append or joins, so a new MP3 file is checked with 0 and
    // encoded with 0 as well.
    if (!recordable(codec, channels, bits, rate, bitrate, mp3_rate)) return nullptr;
    const std::u16string file(path);
    if (codec == u"PCM") return std::make_unique<RecordChainWAV>(file, append);
    if (codec == u"mp3")
        return std::make_unique<RecordChainMP3>(new EncoderMP3(bitrate, mp3_rate), file, u"mp3", append);
    if (codec == u"ADPCM") {
        // Appended blocks take the size of the file's own.
        int block_align = 0;
        // block_align stays 0 for a new file, or for an existing one whose ADPCM header cannot be
        // read.
        if (append) {
            WAVInfoADPCM info;
            os::File existing(file, os::File::MODE_READ);
            if (info.read_header(existing)) block_align = info.block_align;
        }
        return std::make_unique<RecordChainADPCM>(new EncoderADPCM(block_align), file, u"ADPCM", append);
    }
    if (codec == u"GSM") return std::make_unique<RecordChainGSM>(new EncoderGSM, file, u"GSM", append);
    // Reached by names that recordable lets through, such as "Vorbis".
    return nullptr;
}

std::unique_ptr<PlayChain> open_play_chain(std::u16string_view path) {
    // No list, so plain readers are used with no Router.
    return open_chain(path, nullptr);
}

std::unique_ptr<PlayChain> open_play_chain_with_bookmarks(std::u16string_view path,
                                                          const BookmarkList* bookmarks) {
    return open_chain(path, bookmarks);
}

}  // namespace audio

// The chain factories: a record chain from a codec name, and a play chain for a
// file chosen by the file's content (every reader is tried in turn; the name
// and extension play no part).
//
// Codec names, compared exactly: "PCM", "ADPCM", "GSM", "mp3" record and play;
// "Vorbis" only plays. A play chain's format name is one of them, so a file can
// be appended to or copied by passing that name to make_record_chain.
#pragma once

#include <memory>
#include <string_view>

#include "audio/play_chain.h"
#include "audio/record_chain.h"

class BookmarkList;

namespace audio {

// A record chain writing path in the named codec; append continues an existing
// file. The writers take the format from the first PCM they receive. When the
// format is given (channels, bits and rate all above 0) it is checked first: a
// format the codec cannot record, such as a rate and bit rate the MP3 encoder
// does not code, gives null, as does an unknown name ("Vorbis" too). bitrate
// (bit/s) is used by "mp3" only. A recording that joins an existing file's
// audio (append, or joins: one to be merged into it) keeps the file's format,
// given: its MP3 frames have the rate given, never one the encoder would
// choose, and a rate and bit rate it cannot code so give null. UI thread.
[[nodiscard]] std::unique_ptr<RecordChain> make_record_chain(std::u16string_view path,
                                                             std::u16string_view codec, int channels,
                                                             int bits, int rate, int bitrate, bool append,
                                                             bool joins = false);

// True when a recording in this format can be made: a known codec, 1 or 2
// channels, 8 or 16 bits, a sample rate a sound card gives (1000 to 192000 Hz)
// that the codec takes, and for "mp3" a bit rate its encoder codes. Any thread.
[[nodiscard]] bool is_record_format_valid(std::u16string_view codec, int channels, int bits, int rate,
                                          int bitrate);

// A play chain for the file whose reader opens it, trying WAV PCM, WAV ADPCM,
// WAV GSM, Ogg Vorbis and MP3 in that order; null when none does. UI thread.
[[nodiscard]] std::unique_ptr<PlayChain> open_play_chain(std::u16string_view path);

// As open_play_chain, but with a list the reader serves only the played
// ranges of the bookmarks, in play order (the list is copied). With null, the
// same as open_play_chain. UI thread.
[[nodiscard]] std::unique_ptr<PlayChain> open_play_chain_with_bookmarks(std::u16string_view path,
                                                                        const BookmarkList* bookmarks);

}  // namespace audio

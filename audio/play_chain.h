// PlayChain: one opened file packaged for playback. It owns the reader and, for
// compressed formats, the decoder linked behind it, and offers the PCM source to
// connect to the playback effects, the reader for time and position, and the
// texts for the display. Built, used and destroyed on the user-interface thread
// (the player's thread pulls through get_provider()); the caller unlinks
// get_provider() from its consumer before destroying the chain.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "audio/data.h"
#include "audio/file_reader.h"
#include "audio/record_chain.h"
#include "audio/stream.h"
#include "base/path.h"

namespace audio {

class PlayChain {
  public:
    virtual ~PlayChain() = default;

    // The chain's PCM source.
    virtual Provider<PCMData>* get_provider() = 0;
    // The reader's FileReader part; null when there is no reader.
    virtual FileReader* get_reader() = 0;
    // For chains that play by themselves; none of this system's do, so these
    // return false and every chain goes through the waveform player.
    virtual bool set_paused(bool /*paused*/) { return false; }
    virtual bool is_paused() { return false; }
    virtual bool uses_player() { return true; }
    // The codec name: "PCM", "ADPCM", "GSM", "Vorbis" or "mp3".
    virtual std::u16string get_format_name() { return format_name; }
    // What the display shows for the file.
    virtual std::u16string get_display_name() { return display_name; }
    // Hands the reader to the record chain's connect operation for its type:
    // true when the record chain (of the same codec) linked it to its writer.
    virtual bool connect_reader_to(RecordChain* record_chain) = 0;

  protected:
    PlayChain(std::u16string format_name, std::u16string display_name)
        : format_name(std::move(format_name)), display_name(std::move(display_name)) {}

    std::u16string format_name;
    std::u16string display_name;
};

// A chain that owns a reader R (a FileReader and a data provider). The display
// name is the file name of the path, extension included.
template <class R>
class PlayChainReaderOnlyBase : public PlayChain {
  public:
    PlayChainReaderOnlyBase(R* reader, std::u16string_view path, std::u16string format_name)
        : PlayChain(std::move(format_name), os::get_file_name(path)), reader(reader) {}

    FileReader* get_reader() override { return reader.get(); }
    bool connect_reader_to(RecordChain* record_chain) override {
        return record_chain && connect_reader(*record_chain, reader.get());
    }

  protected:
    std::unique_ptr<R> reader;
};

// A reader that serves PCM itself (WAV PCM, Ogg Vorbis).
template <class R>
class PlayChainReaderOnly : public PlayChainReaderOnlyBase<R> {
  public:
    using PlayChainReaderOnlyBase<R>::PlayChainReaderOnlyBase;

    Provider<PCMData>* get_provider() override { return this->reader.get(); }
};

// A reader of codec blocks linked to the decoder D that turns them into PCM.
template <class R, class D>
class PlayChainReaderDecoder : public PlayChainReaderOnlyBase<R> {
  public:
    PlayChainReaderDecoder(R* reader, std::u16string_view path, std::u16string format_name)
        : PlayChainReaderOnlyBase<R>(reader, path, std::move(format_name)), decoder(new D) {
        connect(this->reader.get(), decoder.get());
    }
    // The decoder goes first, the reader after it (in the base); the link
    // between them is cut before either goes.
    ~PlayChainReaderDecoder() override { connect(this->reader.get(), nullptr); }

    Provider<PCMData>* get_provider() override { return decoder.get(); }

  protected:
    std::unique_ptr<D> decoder;
};

}  // namespace audio

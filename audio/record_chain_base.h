// RecordChainBase<E, W, R>: the record chain of a compressed codec: the encoder E
// linked to the file writer W, taking PCM at the encoder. The file reader R of
// the same codec can be linked straight to the writer, so the blocks of an
// existing file are copied without re-encoding. Instances: "mp3" (EncoderMP3,
// FileWriterMP3), "ADPCM" and "GSM" (their encoders and WAV writers).
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "audio/record_chain.h"
#include "audio/stream.h"

namespace audio {

// The block type a consumer stage takes.
template <class T>
T consumed_data(Consumer<T>*);
template <class W>
using ConsumedData = decltype(consumed_data(std::declval<W*>()));

template <class E, class W, class R>
class RecordChainBase : public RecordChain {
    using Data = ConsumedData<W>;

  public:
    // Takes the encoder, makes the writer for path (append: continue the file)
    // and links the encoder to it. UI thread.
    RecordChainBase(E* encoder, std::u16string path, std::u16string codec_name, bool append)
        : writer(std::make_unique<W>(std::move(path), append)),
          encoder(encoder),
          codec_name(std::move(codec_name)),
          status(*this) {
        connect(static_cast<Provider<Data>*>(this->encoder.get()), writer.get());
    }

    // The encoder goes first: it may still push its last block into the writer,
    // which then completes the file.
    ~RecordChainBase() override { (void)finish(); }

    Encoder* get_encoder() override { return encoder.get(); }
    Consumer<PCMData>* get_input() override { return encoder.get(); }
    // The writer's state, also not ok once the encoder refused the PCM it was given.
    FileWriter* get_writer() override { return &status; }
    std::u16string get_codec_name() override { return codec_name; }

    bool finish() override {
        if (!finished) {
            finished = true;
            if constexpr (requires(E & e) { e.flush(); }) encoder->flush();
            connect(static_cast<Provider<Data>*>(encoder.get()), nullptr);
            // A reader still linked would keep naming the writer after it is gone.
            if (Provider<Data>* reader = writer->get_source()) connect(reader, nullptr);
            finished_ok = writer->close() && encoder_ok();
        }
        return finished_ok;
    }

    bool connect_vorbis_reader(DecoderVorbis* reader) override { return link(reader); }
    bool connect_gsm_reader(FileReaderWAVGSM* reader) override { return link(reader); }
    bool connect_adpcm_reader(FileReaderWAVADPCM* reader) override { return link(reader); }
    bool connect_pcm_reader(FileReaderWAVPCM* reader) override { return link(reader); }
    bool connect_mp3_reader(FileReaderMP3* reader) override { return link(reader); }

    // The stages themselves, for their own reports.
    E* get_encoder_stage() { return encoder.get(); }
    W* get_file_writer() { return writer.get(); }

  private:
    // The FileWriter the owner sees: the writer's state and the encoder's.
    class Status final : public FileWriter {
      public:
        explicit Status(RecordChainBase& chain) : chain(chain) {}
        bool is_ok() override { return chain.writer->is_ok() && chain.encoder_ok(); }
        int get_length() override { return chain.writer->get_length(); }
        bool refused_what_follows_audio() override { return chain.writer->refused_what_follows_audio(); }
        bool refused_as_too_large() override { return chain.writer->refused_as_too_large(); }
        bool keeps_chunks_aside() override { return chain.writer->keeps_chunks_aside(); }
        bool existing_layout(KeptChunks& out) override { return chain.writer->existing_layout(out); }
        SyncPoint get_synced() override { return chain.writer->get_synced(); }
        int64_t get_append_offset() override { return chain.writer->get_append_offset(); }

      private:
        RecordChainBase& chain;
    };

    bool encoder_ok() {
        if constexpr (requires(E & e) { e.is_ok(); })
            return encoder->is_ok();
        else
            return true;
    }

    // Only the reader of this chain's codec is linked, and only while recording
    // goes on.
    template <class Other>
    bool link(Other* reader) {
        if constexpr (std::is_same_v<Other, R>) {
            if (!reader || finished) return false;
            connect(static_cast<Provider<Data>*>(reader), writer.get());
            return true;
        } else {
            return false;
        }
    }

    std::unique_ptr<W> writer;
    std::unique_ptr<E> encoder;  // declared after the writer: destroyed first
    std::u16string codec_name;
    Status status;
    bool finished = false;
    bool finished_ok = false;
};

}  // namespace audio

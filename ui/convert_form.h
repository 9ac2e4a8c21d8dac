// Converts one audio file of any readable format into an MP3 file at 64000 bit/s
// and carries its bookmarks over. The explorer's "WavToMp3" command makes the form
// for (source, destination), asks has_enough_space and then calls exec (or shows
// its storage message); destroying the form deletes an unfinished destination.
//
// Threads: the worker (this object's thread part, below normal priority) pumps the
// source reader, and with it the encoder and the writer, 5000 reader units at a
// time; the interface thread only reads the reader's position, length and end
// (under the reader's own lock) and the worker's outcome (an atomic) from the form's
// 0.1 s timer. The encoder and the writer belong to the worker while it runs and to
// the interface thread once it has been joined. The destructor joins the worker
// before anything is released.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/chain_factory.h"
#include "audio/codecs/encoder_mp3.h"
#include "audio/codecs/file_writer_mp3.h"
#include "base/thread.h"
#include "skinner/controls/frame.h"
#include "skinner/controls/progress.h"
#include "skinner/form.h"

class ConvertForm : public skinner::Form, public liba::Thread {
  public:
    static constexpr int kBitrate = 64000;  // bit/s of the MP3 file
    static constexpr int kPumpUnits = 5000;  // reader units per step of the worker

    // What the worker has come to.
    enum Outcome : int {
        NOT_STARTED,  // exec has not run (or refused an unreadable source)
        RUNNING,
        DONE,     // the MP3 file and its ".bm" file are complete
        FAILED,   // the source could not be read or the output not written; it is deleted
        STOPPED,  // closed before the end; the output is deleted
    };

    // The form "Convert": the source's reader, the encoder and a writer creating
    // the destination; the 0.1 s timer starts. A source that no reader opens leaves
    // the chain missing, which exec then reports instead of running.
    ConvertForm(skinner::Form* parent, skinner::Properties* properties, const std::u16string& source,
                const std::u16string& destination);
    // Stops and joins the worker; unless the conversion is DONE, deletes the
    // destination file when this form's writer created it.
    ~ConvertForm() override;

    // True when the free bytes of the destination's volume are more than the
    // encoder's bit rate x the source's seconds / 8. True for an unreadable
    // source, whose error exec shows.
    [[nodiscard]] bool has_enough_space();

    // Starts the worker at below-normal priority and runs the form modally until it
    // closes itself at the end (after the error form when the conversion failed) or
    // the user closes it. An unreadable source shows the error form at once and
    // runs nothing.
    virtual void exec();

    // The progress bar follows the reader; an ended worker closes the form.
    void on_timer(int32_t id) override;
    bool on_close_query() override { return true; }

    // A reader opened the source.
    bool is_source_open() const { return chain != nullptr; }
    Outcome get_outcome() const { return outcome.load(std::memory_order_acquire); }

  private:
    // The worker's body (see the header comment).
    void run() override;
    // Converts; false at the first failure to read, encode or write.
    bool convert();
    // Carries the source's bookmarks into the destination's ".bm" file; false when
    // it cannot be written.
    bool carry_bookmarks();
    // Unlinks and deletes the writer, then deletes the destination file when this
    // form's writer created it. The worker's, or the interface thread's once the
    // worker has been joined.
    void discard_output();
    // The error form on this form's skin, this form hidden.
    void show_error();

    skinner::ControlFrame frmFileName;
    skinner::ControlProgress pbProgress;
    std::unique_ptr<audio::PlayChain> chain;  // null when no reader opens the source
    std::unique_ptr<audio::EncoderMP3> encoder;
    std::unique_ptr<audio::FileWriterMP3> writer;  // null once the worker has completed the file
    std::u16string source;
    std::u16string destination;
    bool output_created = false;  // the writer created the destination
    std::atomic<Outcome> outcome{NOT_STARTED};
    int32_t timer = 0;
    bool in_tick = false;  // a tick runs (the error form's loop would nest another)
};

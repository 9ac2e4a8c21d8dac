/*
 * Converts a source file to MP3 on a worker thread while a modal form shows the progress. The
 * constructor links the chain's provider to the encoder and the encoder to the writer. exec starts
 * the worker, whose run pumps the reader to the end, closes the file and writes the moved
 * bookmarks. A timer polls the atomic outcome and closes the form once the worker ends, and any
 * outcome other than DONE loses the destination file.
 */
#include "ui/convert_form.h"

#include <cstdio>

#include "app/app_helpers.h"
#include "audio/bookmark_list.h"
#include "audio/codecs/file_reader_mp3.h"
#include "base/file_info.h"
#include "base/log.h"
#include "base/path.h"
#include "skinner/properties.h"
#include "ui/dialogs/error_form.h"

ConvertForm::ConvertForm(skinner::Form* parent, skinner::Properties* properties, const std::u16string& source_,
                         const std::u16string& destination_)
    : Form(parent, properties, u"Convert", nullptr),
      frmFileName(this, u"frmFileName"),
      pbProgress(this, u"pbProgress"),
      chain(audio::open_play_chain_with_bookmarks(source_, nullptr)),
      encoder(std::make_unique<audio::EncoderMP3>(kBitrate)),
      source(source_),
      destination(destination_) {
    // Without a source nothing is written, so no destination is created either.
    if (chain) {
        // Creating the writer creates the destination, so output_created records whether there is
        // a file to delete after a failure.
        writer = std::make_unique<audio::FileWriterMP3>(destination, false);
        output_created = writer->is_ok();
        audio::connect(chain->get_provider(), encoder.get());
        audio::connect(static_cast<audio::Provider<audio::MP3Data>*>(encoder.get()), writer.get());
    }
    frmFileName.set_text(os::get_file_name(source));
    timer = start_timer(0.1);
}

ConvertForm::~ConvertForm() {
    // The worker is stopped and joined first, so it no longer touches the writer or the encoder
    // while the output is discarded and the links are cut.
    request_stop();
    join();
    stop_timer(timer);
    // NOT_STARTED counts too: a form destroyed without exec still deletes the destination that its
    // writer created.
    if (get_outcome() != DONE) discard_output();
    if (chain) audio::connect(chain->get_provider(), nullptr);
    audio::connect(static_cast<audio::Provider<audio::MP3Data>*>(encoder.get()), nullptr);
}

bool ConvertForm::has_enough_space() {
    if (!chain) return true;
    // Bit rate x seconds / 8 gives bytes: at 64000 bit/s, a 60 s source needs 480000 bytes.
    const double needed = double(encoder->get_bitrate()) * chain->get_reader()->get_duration() * 0.125;
    return os::get_free_space(os::get_folder_or_current(destination)) > needed;
}

void ConvertForm::exec() {
    if (!chain) {
        show_error();
        return;
    }
    // Stored before the worker starts, so a worker that ends at once cannot have its final outcome
    // overwritten by RUNNING.
    outcome.store(RUNNING, std::memory_order_release);
    if (start()) {
        (void)set_priority(-1);
    } else {
        os::get_log() << "ConvertForm: the worker thread could not be started\n";
        discard_output();
        // FAILED lets the first timer tick of the Form::run loop below show the error and close
        // the form.
        outcome.store(FAILED, std::memory_order_release);
    }
    Form::run();
}

void ConvertForm::run() {
    // Bookmarks are carried only after the MP3 file is complete, since carry_bookmarks reads the
    // destination back.
    const bool done = convert() && carry_bookmarks();
    if (!done) discard_output();
    // A false result while a stop is requested counts as STOPPED; any other false result counts as
    // FAILED.
    outcome.store(done ? DONE : is_stop_requested() ? STOPPED : FAILED, std::memory_order_release);
}

bool ConvertForm::convert() {
    audio::FileReader* reader = chain->get_reader();
    while (!reader->at_end()) {
        if (is_stop_requested()) return false;
        const bool pumped = reader->pump(kPumpUnits);
        if (!writer->is_ok() || !encoder->is_ok()) {
            os::get_log() << "ConvertForm: " << writer->get_error() << encoder->get_error() << "\n";
            return false;
        }
        // Short of data but not at the end: the source cannot be read any further.
        if (!pumped && !reader->at_end()) {
            os::get_log() << "ConvertForm: the source cannot be read\n";
            return false;
        }
    }
    // Flushed while the encoder is still linked, so its last data reaches the writer before the
    // link is cut and the file is closed.
    encoder->flush();
    audio::connect(static_cast<audio::Provider<audio::MP3Data>*>(encoder.get()), nullptr);
    const bool closed = writer->close() && encoder->is_ok();
    if (!closed) {
        os::get_log() << "ConvertForm: " << writer->get_error() << encoder->get_error() << "\n";
        return false;
    }
    // A null writer tells discard_output there is nothing left to unlink; the file can still be
    // deleted through output_created.
    writer.reset();
    return true;
}

bool ConvertForm::carry_bookmarks() {
    audio::FileReader* reader = chain->get_reader();
    const BookmarkList from(make_bookmark_path(source));
    BookmarkList to;
    audio::FileReaderMP3 mp3(destination);
    // Maps a source position to the destination position for the same time, read from the finished
    // MP3 file.
    auto moved = [&](const Bookmark& b) { return mp3.time_to_position(reader->position_to_time(b.position)); };
    // The played ones in play order keep that order; the others follow by
    // position, joining the play order only inside a played range.
    for (int k = 0; k < from.played_count(); ++k) {
        const Bookmark& b = from.played_item(k);
        to.add_to_play_order(to.add_and_play(moved(b), b.name));
    }
    for (int i = 0; i < from.size(); ++i) {
        const Bookmark& b = from.item(i);
        if (b.order < 0) (void)to.add_and_play(moved(b), b.name);
    }
    if (to.save(make_bookmark_path(destination))) return true;
    os::get_log() << "ConvertForm: the bookmarks cannot be written\n";
    return false;
}

void ConvertForm::discard_output() {
    if (writer) {
        audio::connect(static_cast<audio::Provider<audio::MP3Data>*>(encoder.get()), nullptr);
        writer.reset();
    }
    if (output_created) {
        // Cleared first, so a second call, such as the destructor's after a failed worker, does
        // not try to delete the file again.
        output_created = false;
        os::FileInfo file(destination);
        if (file.exists() && !file.remove()) os::get_log() << "ConvertForm: the output cannot be deleted\n";
    }
}

void ConvertForm::show_error() {
    set_visible(false);
    ErrorForm error(this, properties);
    error.set_texts(properties->translate(u"on_convert_error_caption"),
                    make_message(properties->translate(u"on_convert_error")));
    error.run();
}

void ConvertForm::on_timer(int32_t id) {
    if (id != timer) {
        Form::on_timer(id);
        return;
    }
    // The error form's own loop delivers timer ticks too; in_tick keeps them from showing a second
    // error or closing the form twice.
    if (in_tick || !chain) return;
    audio::FileReader* reader = chain->get_reader();
    pbProgress.set_value_in_range(0, reader->get_length(), reader->get_position());
    const Outcome now = get_outcome();
    if (now == NOT_STARTED || now == RUNNING) return;
    in_tick = true;
    if (now == FAILED) show_error();
    close();
    in_tick = false;
}

/*
 * Maps the caller's format index to a platform format number through kFormats. A reader or writer
 * opens the clipboard when it is created and closes it in its destructor only if that open
 * succeeded. A writer publishes its block at destruction, so the caller fills get_data() before
 * releasing it.
 */
#include "base/clipboard.h"

#include <iterator>
#include <optional>

namespace os {

namespace {

// CF_DIB, CF_RIFF, CF_TEXT, CF_UNICODETEXT.
constexpr uint32_t kFormats[] = {8, 11, 1, 13};

// Any index outside 0..3 (4 or -1, say) gives nullopt, so create returns an object that has no
// data or is not valid.
std::optional<uint32_t> format_of(int index) {
    if (index < 0 || index >= static_cast<int>(std::size(kFormats))) return std::nullopt;
    return kFormats[index];
}

}  // namespace

std::unique_ptr<ClipboardReader> ClipboardReader::create(int format_index) {
    std::unique_ptr<ClipboardReader> reader(new ClipboardReader);
    auto format = format_of(format_index);
    // opened_ stays false here, so the destructor does not close a clipboard that was never
    // opened.
    if (!format) return reader;
    reader->opened_ = platform::open_clipboard();
    if (reader->opened_) reader->data_ = platform::get_clipboard_data(*format);
    return reader;
}

ClipboardReader::~ClipboardReader() {
    if (opened_) platform::close_clipboard();
}

std::unique_ptr<ClipboardWriter> ClipboardWriter::create(int format_index, size_t size, bool empty_first) {
    std::unique_ptr<ClipboardWriter> writer(new ClipboardWriter);
    auto format = format_of(format_index);
    if (!format) return writer;
    writer->opened_ = platform::open_clipboard();
    if (!writer->opened_) return writer;
    if (empty_first) platform::empty_clipboard();
    writer->format_ = *format;
    writer->block_.assign(size, 0);
    writer->valid_ = true;
    return writer;
}

ClipboardWriter::~ClipboardWriter() {
    // valid_ is set only after a successful open, so the block is published while the clipboard is
    // still open, just before it is closed.
    if (valid_) platform::set_clipboard_data(format_, std::move(block_));
    if (opened_) platform::close_clipboard();
}

}  // namespace os

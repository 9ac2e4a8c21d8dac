// Typed access to the clipboard for one copy or paste: a reader or writer keeps
// the clipboard open from creation to destruction. UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/clipboard.h"

namespace os {

// Indexes of the formats callers name: 0 DIB, 1 RIFF, 2 ANSI text, 3 UTF-16 text.
enum ClipboardFormat {
    CLIPBOARD_DIB = 0,
    CLIPBOARD_RIFF = 1,
    CLIPBOARD_TEXT = 2,
    CLIPBOARD_UNICODE_TEXT = 3
};

class ClipboardReader {
  public:
    // Opens the clipboard and takes the format's data; a clipboard that cannot be
    // opened (or an unknown index) gives a reader without data.
    static std::unique_ptr<ClipboardReader> create(int format_index);
    ~ClipboardReader();
    ClipboardReader(const ClipboardReader&) = delete;
    ClipboardReader& operator=(const ClipboardReader&) = delete;

    bool has_data() const { return data_ != nullptr; }
    // Exactly the bytes the writer published; 0 and null without data.
    size_t get_size() const { return data_ ? data_->size() : 0; }
    const void* get_data() const { return data_ ? data_->data() : nullptr; }

  private:
    ClipboardReader() = default;
    bool opened_ = false;
    platform::ClipboardBlock data_;
};

class ClipboardWriter {
  public:
    // Opens the clipboard, empties it when asked and makes a zero-filled block of
    // `size` bytes for the caller to fill; not valid when the clipboard cannot be
    // opened (or the index is unknown).
    static std::unique_ptr<ClipboardWriter> create(int format_index, size_t size, bool empty_first);
    // Publishes the block (when valid) and closes the clipboard.
    ~ClipboardWriter();
    ClipboardWriter(const ClipboardWriter&) = delete;
    ClipboardWriter& operator=(const ClipboardWriter&) = delete;

    bool is_valid() const { return valid_; }
    void* get_data() { return valid_ ? block_.data() : nullptr; }

  private:
    ClipboardWriter() = default;
    bool opened_ = false;
    bool valid_ = false;
    std::vector<uint8_t> block_;
    uint32_t format_ = 0;
};

}  // namespace os

// File-backed text streams and the process log sink: an optional UTF-16LE trace
// log "%app_full_name%.txt", switched on and off while the program runs by the
// registry value "Log" under "HKEY_CURRENT_USER\Software\Brask".
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/file.h"
#include "base/mutex.h"
#include "base/stopwatch.h"
#include "base/text_stream.h"

namespace os {

template <class Char>
class TextOStreamFile;

// A UTF-16LE text file: created or truncated, starting with the mark FF FE; every
// write goes straight to the file. When the file cannot be created, errors() holds
// "can't open file" and writes do nothing. One thread at a time.
template <>
class TextOStreamFile<char16_t> : public liba::TextOStream<char16_t> {
  public:
    explicit TextOStreamFile(std::u16string_view path);
    void write(const char16_t* first, const char16_t* last) override;
    void flush() override;

    bool is_ok() const { return file_ && file_->is_ok(); }
    const std::vector<std::u16string>& errors() const;

  protected:
    // Closes the file; later writes do nothing.
    void close() { file_.reset(); }

  private:
    std::optional<File> file_;
};

// An 8-bit text file (playlists): created or truncated, no byte-order mark.
template <>
class TextOStreamFile<char> : public liba::TextOStream<char> {
  public:
    explicit TextOStreamFile(std::u16string_view path);
    void write(const char* first, const char* last) override;
    void flush() override;

    bool is_ok() const { return file_.is_ok(); }
    const std::vector<std::u16string>& errors() const { return file_.errors(); }

  private:
    File file_;
};

template <class Char>
class Log;

// The log file: a wide file stream whose every write and flush holds its lock, so
// that each write() lands whole (a chained line is several writes). Any thread.
template <>
class Log<char16_t> : public TextOStreamFile<char16_t> {
  public:
    explicit Log(std::u16string_view path) : TextOStreamFile<char16_t>(path) {}
    void write(const char16_t* first, const char16_t* last) override;
    void flush() override;
    // Closes the file under the lock; a writer still holding this stream then
    // writes nothing.
    void close();

  private:
    liba::Mutex lock_;
};

// The process log stream: a Log on "%app_full_name%.txt" while the registry value
// "Log" is non-zero, else a stream that discards. A switch takes effect at the next
// call: on truncates the file afresh, off closes it. Use the result within one
// statement. Any thread.
liba::TextOStream<char16_t>& get_log();

}  // namespace os

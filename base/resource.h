// The reader and writer interfaces behind all byte-level input and output:
// plain files (os::File) and entries of a stored zip both implement them, so a
// reader of text, pictures or audio does not care where its bytes come from.
// Failures are not thrown: an object that failed carries error texts and every
// later operation on it does nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace liba {

// The error list of a reader or writer; the object is usable while it is empty.
// One list per object, shared by its reader and writer sides (a virtual base), so
// a writer sees the failure of the file it writes to.
class ErrorBase {
  public:
    virtual ~ErrorBase() = default;

    virtual void add_error(const std::u16string& text) { errors_.push_back(text); }

    const std::vector<std::u16string>& errors() const { return errors_; }
    bool is_ok() const { return errors_.empty(); }

  private:
    std::vector<std::u16string> errors_;
};

class StreamReader : public virtual ErrorBase {
  public:
    // Reads up to n bytes; returns the count read (0 at the end, on failure, or for n <= 0).
    virtual int read(void* buffer, int n) = 0;
    // Moves forward by n bytes; returns the distance moved (0 on failure or for n <= 0).
    virtual int64_t skip(int64_t n) = 0;
};

class ResourceReader : public StreamReader {
  public:
    // Total bytes; 0 on failure.
    virtual int64_t get_size() = 0;
    // Moves to an absolute position from the start; false on failure or when negative.
    virtual bool seek(int64_t position) = 0;
    // The current position; 0 on failure.
    virtual int64_t tell() = 0;
};

class StreamWriter : public virtual ErrorBase {
  public:
    // Writes n bytes; returns the count written (short on failure, 0 for n <= 0).
    virtual int write(const void* buffer, int n) = 0;
};

class ResourceWriter : public StreamWriter {
  public:
    virtual int64_t get_size() = 0;
    virtual bool seek(int64_t position) = 0;
    virtual int64_t tell() = 0;
};

class ResourceReaderWriterBase : public ResourceReader, public ResourceWriter {
  public:
    // One implementation serves both sides.
    int64_t get_size() override = 0;
    bool seek(int64_t position) override = 0;
    int64_t tell() override = 0;
};

// A temporary array freed with the array form of delete.
template <class T>
using ScopedArray = std::unique_ptr<T[]>;

}  // namespace liba

// The link's data channel: one last-in-first-out byte stack (the clipboard) in a
// named block of shared memory that the home-screen plug-in and the program both
// map. Block layout, all little-endian:
//   0      4 bytes  used length L (bytes on the stack)
//   4      L bytes  the stack, oldest byte first; the top ends at 4 + L
//   4 + L  the free space, capacity - L bytes (popped bytes are not cleared)
// No types or record boundaries are stored: each side pops exactly what the other
// pushed, in reverse order. The first process to open the block finds it empty;
// it lives while one process holds it.
//
// The clipboard has no lock: the client's request mutex and the server's running
// inside the client's sent message give one party at a time. One thread per
// process uses the current clipboard.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class SharedMemory;
}

// Name of the shared block, and its data capacity in both programs.
inline constexpr const char16_t* kCommClipboardName = u"564A6D24-5140-482B-A1B3-7F6961E881A9";
inline constexpr unsigned kCommClipboardCapacity = 1024;

// The base clipboard is inert: every operation fails.
class CCommClipboard {
  public:
    // `size`: the total size (for the shared kind, the data capacity + 4).
    explicit CCommClipboard(unsigned size) : size_(size) {}
    virtual ~CCommClipboard() = default;
    CCommClipboard(const CCommClipboard&) = delete;
    CCommClipboard& operator=(const CCommClipboard&) = delete;

    // Empties the stack; false when there is none.
    virtual bool clear() { return false; }
    // Puts n bytes on top; false (nothing changes) when they do not fit.
    virtual bool push(const void* /*data*/, unsigned /*n*/) { return false; }
    // Takes the top n bytes into data; false (nothing changes) when fewer are held.
    virtual bool pop(void* /*data*/, unsigned /*n*/) { return false; }
    // The number of bytes on the stack; false when there is no stack.
    virtual bool get_used(unsigned* /*length*/) { return false; }
    // Copies the top n bytes into data and leaves them on the stack; false (nothing
    // copied) when fewer are held.
    virtual bool peek(void* /*data*/, unsigned /*n*/) { return false; }

    unsigned get_size() const { return size_; }
    // How many times this process has changed the stack through this clipboard.
    uint64_t get_change_count() const { return changes_; }

  protected:
    void note_change() { ++changes_; }

  private:
    unsigned size_;
    uint64_t changes_ = 0;
};

// The clipboard over the shared block. A length word above the capacity can only
// come from a corrupt block: push and pop then fail, and the block is reset to
// empty (and logged), so the link works again from the next request.
class CCommMemoryMappedFilesClipboard : public CCommClipboard {
  public:
    // Opens (or creates, empty) the block of `size` bytes under the name. Without
    // the block every operation fails.
    CCommMemoryMappedFilesClipboard(unsigned size, const char16_t* name);
    ~CCommMemoryMappedFilesClipboard() override;

    bool clear() override;
    bool push(const void* data, unsigned n) override;
    bool pop(void* data, unsigned n) override;
    bool get_used(unsigned* length) override;
    bool peek(void* data, unsigned n) override;

    bool is_open() const { return view_ != nullptr; }

  private:
    // The used length when it is sane; resets a corrupt block and answers false.
    bool read_used(unsigned* length);
    void write_used(unsigned length);

    std::u16string name_;
    std::unique_ptr<platform::SharedMemory> mapping_;
    uint8_t* view_ = nullptr;
    unsigned capacity_ = 0;
};

// ---- the current clipboard of the process (owned by the library) ----------------

// Makes the shared clipboard of capacity + 4 bytes under the name and installs it;
// the new block is opened before the old clipboard goes, so the stack survives.
CCommClipboard* comm_create_mmf_clipboard(unsigned capacity, const char16_t* name);
// Installs an inert clipboard of that size.
CCommClipboard* comm_create_clipboard(unsigned size);
// The current clipboard; when none is set, an inert one of size 0 is installed.
CCommClipboard* comm_get_clipboard();
// Deletes the current clipboard and installs `clipboard` (ownership passes to the
// library); null does nothing.
void comm_set_clipboard(CCommClipboard* clipboard);
// Deletes the current clipboard; none is current afterwards.
void comm_delete_clipboard();

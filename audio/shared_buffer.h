// SharedBuffer: a view into a reference-counted byte block, shared on copy and
// copied only when a holder asks to write into a block that others still see.
#pragma once

#include <cstdint>

// A value type: copies, assignments and ranges share the block (one atomic
// operation); get_writable() copies the view's bytes only when the block is
// shared. One value is used by one thread at a time; values sharing a block may
// live on different threads.
class SharedBuffer {
  public:
    // An empty view of a new zero-length block.
    SharedBuffer();
    // A view of a new block of n bytes, not initialised.
    explicit SharedBuffer(int n);
    // A view of a new block holding a copy of the n bytes at source.
    SharedBuffer(int n, const void* source);
    SharedBuffer(const SharedBuffer& other);
    // The bytes [start, start + length) of other's view, sharing its block. A range
    // outside other's view ends the program (a read past the block otherwise).
    SharedBuffer(const SharedBuffer& other, int start, int length);
    SharedBuffer& operator=(const SharedBuffer& other);
    ~SharedBuffer();

    // The view's first byte, in a block no other value refers to (copied first
    // when shared). Any thread that owns this value.
    uint8_t* get_writable();
    // Sets every byte of the view to value (through get_writable()).
    void fill(uint8_t value);

    // Read access never copies.
    const uint8_t* data() const;
    int size() const { return size_; }

    // True when another value refers to the same block (for tests and checks).
    bool is_shared() const;

  private:
    struct Block;
    static Block* allocate(int n);
    static void release(Block* block);

    Block* block_;
    int offset_ = 0;
    int size_ = 0;
};

#include "audio/shared_buffer.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/fatal_error.h"

// Header and bytes in one allocation; the bytes start right after the header,
// which is padded to the strictest alignment so any sample type may live there.
struct alignas(alignof(std::max_align_t)) SharedBuffer::Block {
    std::atomic<int> refcount;
    int length;

    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
};

SharedBuffer::Block* SharedBuffer::allocate(int n) {
    if (n < 0) liba::fatal_error(u"SharedBuffer::SharedBuffer", u"size < 0");
    void* memory = std::malloc(sizeof(Block) + static_cast<size_t>(n));
    if (!memory) liba::fatal_error(u"SharedBuffer::SharedBuffer", u"out of memory");
    Block* block = static_cast<Block*>(memory);
    new (&block->refcount) std::atomic<int>(1);
    block->length = n;
    return block;
}

void SharedBuffer::release(Block* block) {
    // acq_rel: the last holder must see every write the other holders made
    // before they let go, and nobody touches the block after its count hits 0.
    if (block->refcount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        block->refcount.~atomic();
        std::free(block);
    }
}

SharedBuffer::SharedBuffer() : block_(allocate(0)) {}

SharedBuffer::SharedBuffer(int n) : block_(allocate(n)), size_(n) {}

SharedBuffer::SharedBuffer(int n, const void* source) : block_(allocate(n)), size_(n) {
    if (n > 0) std::memcpy(block_->bytes(), source, static_cast<size_t>(n));
}

SharedBuffer::SharedBuffer(const SharedBuffer& other)
    : block_(other.block_), offset_(other.offset_), size_(other.size_) {
    block_->refcount.fetch_add(1, std::memory_order_relaxed);
}

SharedBuffer::SharedBuffer(const SharedBuffer& other, int start, int length)
    : block_(other.block_), offset_(other.offset_ + start), size_(length) {
    // Unsigned compares catch negative values and the sum's overflow alike.
    if (start < 0 || length < 0 || static_cast<unsigned>(start) > static_cast<unsigned>(other.size_) ||
        static_cast<unsigned>(length) > static_cast<unsigned>(other.size_ - start)) {
        liba::fatal_error(u"SharedBuffer::SharedBuffer", u"range outside the buffer");
    }
    block_->refcount.fetch_add(1, std::memory_order_relaxed);
}

SharedBuffer& SharedBuffer::operator=(const SharedBuffer& other) {
    // Take the new reference before dropping the old one, so self-assignment and
    // assignment between sharers never free the block in between.
    other.block_->refcount.fetch_add(1, std::memory_order_relaxed);
    release(block_);
    block_ = other.block_;
    offset_ = other.offset_;
    size_ = other.size_;
    return *this;
}

SharedBuffer::~SharedBuffer() {
    release(block_);
}

uint8_t* SharedBuffer::get_writable() {
    // acquire pairs with the release in other holders' release(): once we see
    // count 1 their reads of the bytes are over.
    if (block_->refcount.load(std::memory_order_acquire) == 1) return block_->bytes() + offset_;
    Block* fresh = allocate(size_);
    if (size_ > 0) std::memcpy(fresh->bytes(), block_->bytes() + offset_, static_cast<size_t>(size_));
    release(block_);
    block_ = fresh;
    offset_ = 0;
    return fresh->bytes();
}

void SharedBuffer::fill(uint8_t value) {
    uint8_t* bytes = get_writable();
    if (size_ > 0) std::memset(bytes, value, static_cast<size_t>(size_));
}

const uint8_t* SharedBuffer::data() const {
    return block_->bytes() + offset_;
}

bool SharedBuffer::is_shared() const {
    return block_->refcount.load(std::memory_order_acquire) > 1;
}

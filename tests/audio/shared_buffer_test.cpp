#include "audio/shared_buffer.h"
#include "audio/data.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string bytes_of(const SharedBuffer& b) {
    return std::string(reinterpret_cast<const char*>(b.data()), size_t(b.size()));
}

SharedBuffer buffer_of(const std::string& text) {
    return SharedBuffer(int(text.size()), text.data());
}

TEST(SharedBuffer, CopiesAndRangesShareTheBlock) {
    SharedBuffer a = buffer_of("abcdefgh");
    EXPECT_FALSE(a.is_shared());
    SharedBuffer copy(a);
    SharedBuffer tail(a, 5, 3);
    EXPECT_EQ(copy.data(), a.data());
    EXPECT_EQ(tail.data(), a.data() + 5);
    EXPECT_EQ(bytes_of(tail), "fgh");
    // A range of a range counts from the inner view's start.
    EXPECT_EQ(bytes_of(SharedBuffer(tail, 1, 2)), "gh");
    EXPECT_TRUE(a.is_shared());
}

TEST(SharedBuffer, EmptyRangeKeepsItsBlockAlive) {
    SharedBuffer tail;
    {
        SharedBuffer block = buffer_of("abcd");
        tail = SharedBuffer(block, 4, 0);
    }
    EXPECT_EQ(tail.size(), 0);
    EXPECT_FALSE(tail.is_shared());  // the last holder; ASan sees any early free
    EXPECT_EQ(SharedBuffer().size(), 0);
}

// Copy-on-write: each case writes through one view and checks every view.
TEST(SharedBuffer, WritableCopiesOnlyWhenShared) {
    {  // shared range: a fresh block with exactly the range's bytes
        SharedBuffer whole = buffer_of("abcdefgh");
        SharedBuffer other(whole, 0, 4);
        SharedBuffer range(whole, 2, 4);
        uint8_t* w = range.get_writable();
        EXPECT_NE(w, whole.data() + 2);
        EXPECT_FALSE(range.is_shared());
        w[0] = 'X';
        EXPECT_EQ(bytes_of(range), "Xdef");
        EXPECT_EQ(bytes_of(whole), "abcdefgh");
        EXPECT_EQ(bytes_of(other), "abcd");
    }
    {  // last holder with an offset: its own first byte, nothing copied
        SharedBuffer range(buffer_of("abcdefgh"), 3, 2);
        const uint8_t* before = range.data();
        EXPECT_EQ(range.get_writable(), before);
        EXPECT_EQ(bytes_of(range), "de");
    }
    {  // fill on a shared buffer leaves the sharers alone
        SharedBuffer a = buffer_of("abc");
        SharedBuffer b = a;
        b.fill('z');
        EXPECT_EQ(bytes_of(a), "abc");
        EXPECT_EQ(bytes_of(b), "zzz");
    }
    {  // writable on an empty shared view
        SharedBuffer a;
        SharedBuffer b = a;
        b.get_writable();
        EXPECT_EQ(b.size(), 0);
        EXPECT_FALSE(a.is_shared());
    }
}

TEST(SharedBuffer, AssignmentKeepsTheBlockWhileSwitching) {
    SharedBuffer a = buffer_of("abcd");
    SharedBuffer* alias = &a;  // self-assignment without the compiler's warning
    a = *alias;
    EXPECT_EQ(bytes_of(a), "abcd");
    SharedBuffer range(a, 1, 2);
    a = range;  // the only other holder of the block is the value being assigned
    EXPECT_EQ(bytes_of(a), "bc");
    range = SharedBuffer();
    EXPECT_EQ(bytes_of(a), "bc");
    EXPECT_FALSE(a.is_shared());
}

TEST(SharedBufferDeathTest, RangeOutsideTheViewEndsTheProgram) {
    SharedBuffer a = buffer_of("abcd");
    const struct { int start, length; } bad[] = {{-1, 2}, {0, 5}, {3, 2}, {5, 0}, {1, -1}, {2, 0x7FFFFFFF}};
    for (const auto& c : bad) {
        EXPECT_DEATH(SharedBuffer(a, c.start, c.length), "Varir: range outside the buffer @ SharedBuffer")
            << c.start << "," << c.length;
    }
}

TEST(PCMFormat, EqualityAndFrames) {
    using audio::PCMData;
    using audio::PCMFormat;
    EXPECT_EQ(PCMFormat(2, 16, 44100), PCMFormat(2, 16, 44100));
    EXPECT_NE(PCMFormat(2, 16, 44100), PCMFormat(2, 16, 22050));
    EXPECT_EQ(PCMFormat(), PCMFormat(0, 0, 0));

    const struct {
        PCMFormat format;
        int size;
        int frames;
    } cases[] = {
        {{2, 16, 8000}, 10, 2},  // a partial frame is not counted
        {{1, 16, 8000}, 10, 5}, {{1, 8, 8000}, 7, 7},  {{2, 8, 8000}, 7, 3},
        {{2, 16, 8000}, 0, 0},  {{0, 16, 8000}, 8, 0}, {{2, 0, 8000}, 8, 0},  // no division by 0
        {{-1, 16, 8000}, 8, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PCMData(SharedBuffer(c.size), c.format).get_frames(), c.frames)
            << c.format.channels << "x" << c.format.bits << " " << c.size;
    }
    EXPECT_EQ(PCMData().get_frames(), 0);
    EXPECT_EQ(PCMData().format, PCMFormat());
}

}  // namespace

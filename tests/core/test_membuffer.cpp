/*
 * Exercises the growable byte buffer MemBuffer through its public calls: how its capacity is
 * chosen and grown, which offsets the appends return, and what becomes of the block when it is
 * shrunk, detached, swapped, copied or filled from a file. The helper zeroFrom checks the rule
 * that the bytes past the used size read as zero, after growth, resize, clear and assignment. The
 * tests share no buffers, so they can run in any order. LoadFile also writes a scratch file under
 * QUENMAR_BINARY_DIR and removes it at the end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/membuffer.h"

namespace {

// The argument from has to be the buffer's current data size. The scan starts at the end of the
// used bytes and runs capacity minus from bytes, so a smaller value would read past the block.
// With capacity 20 and from 2, it looks at 18 bytes.
bool zeroFrom(const MemBuffer& b, int from)
{
    // Bytes beyond the used size are zero up to the capacity.
    const unsigned char* end = const_cast<MemBuffer&>(b).ensureSpace(0);
    // Without a block there is no tail to check, so null counts as success.
    if (!end) return true;
    for (int i = 0; i < b.getCapacity() - from; ++i) {
        if (end[i] != 0) return false;
    }
    return true;
}

TEST(MemBufferTest, InitialBlocks)
{
    // An initial size of -1 asks for the standard 256-byte block, while 0 gives no block until
    // something is appended.
    MemBuffer standard(-1);
    EXPECT_EQ(standard.getCapacity(), 256);
    EXPECT_EQ(standard.getDataSize(), 0);
    EXPECT_EQ(standard.getData(), nullptr) << "null while nothing is used";
    EXPECT_TRUE(zeroFrom(standard, 0));

    MemBuffer none(0);
    EXPECT_EQ(none.getCapacity(), 0);
    EXPECT_EQ(none.getData(), nullptr);
    EXPECT_EQ(none.getDataAt(0), nullptr);

    MemBuffer exact(10);
    EXPECT_EQ(exact.getCapacity(), 10);
}

TEST(MemBufferTest, GrowthDoublesFromWhatIsNeeded)
{
    struct Case {
        const char* what;
        int initial;
        int before; // bytes appended first
        int more;
        int capacity;
    };
    // Capacity doubles from its present value until the total fits. In the third row 100 + 600 =
    // 700 bytes are needed, so 256 goes to 512 and then 1024; in the fourth, 100 + 156 fills 256
    // exactly and nothing grows.
    const Case cases[] = {
        {"first block is exactly the need", 0, 0, 10, 10},
        {"one more byte doubles", 0, 10, 1, 20},
        {"doubling until it fits", -1, 100, 600, 1024},
        {"fits without growing", -1, 100, 156, 256},
        {"one past the capacity", -1, 256, 1, 512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemBuffer b(c.initial);
        const std::string first(size_t(c.before), 'a');
        const std::string second(size_t(c.more), 'b');
        EXPECT_EQ(b.append(first.data(), c.before), 0);
        // An append returns where its bytes start, which is the data size before the call.
        EXPECT_EQ(b.append(second.data(), c.more), c.before);
        EXPECT_EQ(b.getCapacity(), c.capacity);
        EXPECT_EQ(b.getDataSize(), c.before + c.more);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(b.getData()), size_t(b.getDataSize())), first + second);
        EXPECT_TRUE(zeroFrom(b, b.getDataSize()));
    }
}

TEST(MemBufferTest, AppendsReturnTheirOffsets)
{
    MemBuffer b(0);
    // A null source adds nothing even with a length of 5, and the returned offset is the unchanged
    // size.
    EXPECT_EQ(b.append(nullptr, 5), 0);
    EXPECT_EQ(b.appendString(nullptr), 0);
    EXPECT_EQ(b.getDataSize(), 0);

    // Length -1 measures the string and the true flag stores its terminator too, so "abc" takes 4
    // bytes. The next offsets follow from that: 4 + 2 = 6, 6 + 1 = 7, and 7 + 4 = 11 after the
    // int.
    EXPECT_EQ(b.appendString("abc", -1, true), 0);
    EXPECT_EQ(b.getDataSize(), 4);
    EXPECT_EQ(b.appendString("xyz", 2), 4);
    EXPECT_EQ(b.appendChar('!'), 6);
    EXPECT_EQ(b.appendInt(0x01020304), 7);
    int marker = 0;
    EXPECT_EQ(b.appendPointer(&marker), 11);
    EXPECT_EQ(b.getDataSize(), 11 + int(sizeof(void*)));

    EXPECT_STREQ(reinterpret_cast<char*>(b.getDataAt(0)), "abc");
    EXPECT_EQ(std::memcmp(b.getDataAt(4), "xy!", 3), 0);
    int v;
    // Offset 7 is not aligned for an int, so the value is copied out instead of read through a
    // cast pointer.
    std::memcpy(&v, b.getDataAt(7), 4);
    EXPECT_EQ(v, 0x01020304);
    void* p;
    std::memcpy(&p, b.getDataAt(11), sizeof(p));
    EXPECT_EQ(p, &marker);
    EXPECT_EQ(b.getDataAt(-1), nullptr);
    EXPECT_EQ(b.getDataAt(b.getDataSize() + 1), nullptr);
}

TEST(MemBufferTest, ResizeClearAndReserveKeepTheTailZero)
{
    MemBuffer b(0);
    b.append("12345", 5);
    b.resize(2);
    EXPECT_EQ(b.getDataSize(), 2);
    EXPECT_EQ(b.getCapacity(), 5);
    // The dropped "345" must be wiped, or a later growth in size would bring the old bytes back.
    EXPECT_TRUE(zeroFrom(b, 2));
    EXPECT_EQ(std::memcmp(b.getData(), "12", 2), 0);

    // Growing past the capacity: doubling computed from the start, content kept.
    b.resize(12);
    // Twelve bytes do not fit in 5, so the capacity goes 5, 10, 20.
    EXPECT_EQ(b.getCapacity(), 20);
    EXPECT_EQ(std::memcmp(b.getData(), "12\0\0\0\0\0\0\0\0\0\0", 12), 0);

    // reserve returns the old size as the offset of the new room; asking for 0 only reports that
    // offset.
    EXPECT_EQ(b.reserve(0), 12);
    EXPECT_EQ(b.reserve(3), 12);
    EXPECT_EQ(b.getDataSize(), 15);
    EXPECT_EQ(b.getDataAt(12)[2], 0);

    b.clear();
    EXPECT_EQ(b.getDataSize(), 0);
    EXPECT_EQ(b.getCapacity(), 20);
    EXPECT_EQ(b.getData(), nullptr);
    // Offset 3 still lies inside the 20-byte block, but the limit is the used size, which is now
    // 0.
    EXPECT_EQ(b.getDataAt(3), nullptr);
    EXPECT_TRUE(zeroFrom(b, 0));
}

TEST(MemBufferTest, ShrinkReleaseDetachSwap)
{
    MemBuffer empty(-1);
    empty.resize(0);
    MemBuffer grown(0);
    grown.append("abc", 3);
    grown.append("d", 1); // capacity 6
    grown.shrinkToFit();
    EXPECT_EQ(grown.getCapacity(), 4);

    MemBuffer used(-1);
    used.append("x", 1);
    used.clear();
    used.shrinkToFit();
    EXPECT_EQ(used.getCapacity(), 256) << "an empty buffer keeps a 256-byte block";

    MemBuffer none(0);
    none.shrinkToFit();
    EXPECT_EQ(none.getCapacity(), 0);

    // The contents change places along with their blocks: used now holds "abcd" and grown the
    // empty 256-byte block.
    grown.swap(used);
    EXPECT_EQ(used.getDataSize(), 4);
    EXPECT_EQ(grown.getDataSize(), 0);
    EXPECT_EQ(grown.getCapacity(), 256);

    // detach hands the block to the caller, who must release it with std::free, and leaves the
    // buffer without one.
    unsigned char* block = used.detach(true);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block, "abcd", 4), 0);
    std::free(block);
    EXPECT_EQ(used.getCapacity(), 0);
    EXPECT_EQ(used.getDataSize(), 0);
    EXPECT_EQ(grown.detach(false), nullptr) << "a block without data is freed";
    EXPECT_EQ(grown.getCapacity(), 0);

    MemBuffer released(-1);
    released.append("q", 1);
    released.release();
    EXPECT_EQ(released.getCapacity(), 0);
    // A released buffer can be used again and starts like one built with 0: its first block is
    // exactly the need.
    EXPECT_EQ(released.append("r", 1), 0);
    EXPECT_EQ(released.getCapacity(), 1);
}

TEST(MemBufferTest, CopiesHoldTheUsedBytes)
{
    MemBuffer a(-1);
    a.append("hello", 5);
    MemBuffer copy(a);
    EXPECT_EQ(copy.getDataSize(), 5);
    EXPECT_EQ(std::memcmp(copy.getData(), "hello", 5), 0);
    EXPECT_NE(copy.getData(), a.getData());

    MemBuffer other(0);
    other.append("longer text", 11);
    other = a;
    EXPECT_EQ(other.getDataSize(), 5);
    // The old text was 11 bytes long, so whatever remains of it after the 5 copied bytes must not
    // show in the tail.
    EXPECT_TRUE(zeroFrom(other, 5));
    auto& self = other;
    // Self-assignment has to keep the content; freeing the old block before copying would lose it.
    other = self;
    EXPECT_EQ(other.getDataSize(), 5);
}

TEST(MemBufferTest, LoadFile)
{
    const std::string path = std::string(QUENMAR_BINARY_DIR) + "/membuffer_load.bin";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite("ab\0cd", 1, 5, f);
        std::fclose(f);
    }
    MemBuffer b(0);
    b.append("old", 3);
    int count = -1;
    // The false flag replaces "old" instead of appending, and the true flag adds a zero byte. The
    // count covers only the file's 5 bytes, so the size is 6.
    EXPECT_TRUE(b.loadFile(path.c_str(), false, true, &count));
    EXPECT_EQ(count, 5);
    EXPECT_EQ(b.getDataSize(), 6);
    EXPECT_EQ(std::memcmp(b.getData(), "ab\0cd\0", 6), 0);

    // Appending puts the 5 bytes after the 6 already held, terminator included, which gives 11.
    EXPECT_TRUE(b.loadFile(path.c_str(), true, false, &count));
    EXPECT_EQ(b.getDataSize(), 11);

    EXPECT_FALSE(b.loadFile((path + ".missing").c_str(), false, false, &count));
    // A failed load overwrites the count with 0, and without appending it also drops the 11 bytes
    // held before.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(b.getDataSize(), 0);
    EXPECT_FALSE(b.loadFile(nullptr, true, false, &count));
    std::remove(path.c_str());
}

} // namespace

/*
 * Checks who owns the bytes in Data: copies get their own block, moves hand it over and leave the
 * source null, and fastSet and takeBuffer pass a malloc'ed block in and out without copying.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "cocos2d.h"

using namespace cocos2d;

TEST(Data, CopyOwnsItsBytes)
{
    const unsigned char bytes[] = {1, 2, 3};
    Data a;
    EXPECT_TRUE(a.isNull());
    a.copy(bytes, 3);
    Data b(a);
    ASSERT_EQ(b.getSize(), 3);
    EXPECT_NE(b.getBytes(), a.getBytes());
    EXPECT_EQ(std::memcmp(b.getBytes(), bytes, 3), 0);

    Data c(std::move(a));
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(c.getSize(), 3);
    c.clear();
    EXPECT_TRUE(c.isNull());
    EXPECT_EQ(c.getSize(), 0);
}

TEST(Data, TakeBufferAndFastSet)
{
    Data data;
    auto* block = static_cast<unsigned char*>(std::malloc(4));
    std::memcpy(block, "abcd", 4);
    data.fastSet(block, 4);
    EXPECT_EQ(data.getBytes(), block);

    // Taking the bytes the way callers do it: read them, then disown them.
    unsigned char* taken = data.getBytes();
    // fastSet drops the old pointer without freeing it. If it freed the block, the comparison
    // below would read released memory.
    data.fastSet(nullptr, 0);
    EXPECT_TRUE(data.isNull());
    EXPECT_EQ(std::memcmp(taken, "abcd", 4), 0);

    data.fastSet(taken, 4);
    ssize_t size = 0;
    unsigned char* again = data.takeBuffer(&size);
    EXPECT_EQ(again, taken);
    EXPECT_EQ(size, 4);
    EXPECT_TRUE(data.isNull());
    // After takeBuffer the caller owns the block and has to free it.
    std::free(again);
}

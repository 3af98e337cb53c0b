/*
 * Checks ByteArray, a message buffer with one cursor shared by its reads and writes, through its
 * public calls alone. The tests build arrays with build or buildFromBytes, move the cursor with
 * setPos, and compare values, length, position and the overflow flag. Refusals are quiet: a read
 * that cannot be met gives 0 or an empty string and leaves the cursor, while a refused write
 * leaves the content and raises hasOverflow. Because a write advances the cursor, reading data
 * back needs setPos(0) first. The later tests cover the text reads, including zlib-compressed
 * text, and the framing of a finished message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <zlib.h>

#include "core/bytearray.h"
#include "logcapture.h"

namespace {

using Bytes = std::vector<unsigned char>;

// buildFromBytes gives null for a length of 0, so callers must pass at least one byte before using
// the result.
std::unique_ptr<ByteArray> fromBytes(const Bytes& bytes)
{
    return ByteArray::buildFromBytes(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), false);
}

// Rewinds, reads up to the length and puts the cursor back, so a test can take a snapshot between
// two writes without changing where the next one lands. The reference is not const because reading
// moves the cursor.
Bytes contentOf(ByteArray& array)
{
    const int pos = array.getPos();
    Bytes out;
    array.setPos(0);
    while (array.getAvailable() > 0) out.push_back(array.readUByte());
    array.setPos(pos);
    return out;
}

// size is the capacity and len the number of bytes written. Byte i holds the low 8 bits of i, and
// the cursor is left at len, ready to append. Keep len within both size and MAX_LEN, or the array
// starts out with its overflow flag set.
std::unique_ptr<ByteArray> filledTo(int size, int len)
{
    auto array = ByteArray::build(size);
    for (int i = 0; i < len; ++i) array->writeUByte(i);
    return array;
}

// One numeric read. width is the number of bytes it needs, and results are widened to double so
// that a single table can hold reads of different types; 32-bit integers fit a double exactly.
struct Read {
    const char* name;
    int width;
    std::function<double(ByteArray&)> read;
};

const std::vector<Read> kReads = {
    {"readByte", 1, [](ByteArray& a) { return double(a.readByte()); }},
    {"readUByte", 1, [](ByteArray& a) { return double(a.readUByte()); }},
    {"readShort", 2, [](ByteArray& a) { return double(a.readShort()); }},
    {"readUShort", 2, [](ByteArray& a) { return double(a.readUShort()); }},
    {"readInt", 4, [](ByteArray& a) { return double(a.readInt()); }},
    {"readUInt", 4, [](ByteArray& a) { return double(a.readUInt()); }},
    {"readInt64", 8, [](ByteArray& a) { return a.readInt64(); }},
    {"readFloat", 4, [](ByteArray& a) { return double(a.readFloat()); }},
    {"readDouble", 8, [](ByteArray& a) { return a.readDouble(); }},
};

TEST(ByteArrayTest, ReadsPastTheEndGiveZeroAndKeepTheCursor)
{
    for (const auto& r : kReads) {
        SCOPED_TRACE(r.name);
        ByteArray plain;
        EXPECT_EQ(r.read(plain), 0.0);
        EXPECT_EQ(plain.getPos(), 0);

        // Two leading bytes consumed, then one byte fewer than the width left.
        auto array = fromBytes(Bytes(size_t(2 + r.width - 1), 0xFF));
        // For a width of 4 the array has 5 bytes, so 3 are left here; for a width of 1 none are
        // left. The 0xFF filling would make a value assembled from the remaining bytes differ from
        // 0.
        array->setPos(2);
        EXPECT_EQ(r.read(*array), 0.0);
        EXPECT_EQ(array->getPos(), 2);
        EXPECT_EQ(array->getAvailable(), r.width - 1);
    }
    // A default-constructed array has nothing to read, and the text reads must cope with that too,
    // including a length of 0.
    ByteArray plain;
    EXPECT_EQ(plain.readString(), "");
    EXPECT_EQ(plain.readStringByLen(0), "");
    EXPECT_EQ(plain.readStringByZip(4), "");
    EXPECT_EQ(plain.getLen(), 0);
}

TEST(ByteArrayTest, ReadsAreLittleEndianWithTheirSigns)
{
    // The reads below take 1 + 2 + 4 + 1 + 2 + 8 + 8 = 26 bytes, the whole array, so their order
    // must match this layout. A read of the wrong width would shift the values after it and the
    // final getAvailable.
    auto array = fromBytes({0xFF, 0xFE, 0xFF, 0x01, 0x02, 0x03, 0x04, 0xFE, 0xFF, 0xFF,
                            0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                            0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00});
    EXPECT_EQ(array->readByte(), -1);
    EXPECT_EQ(array->readShort(), -2);
    EXPECT_EQ(array->readInt(), 0x04030201);
    EXPECT_EQ(array->readUByte(), 0xFE);
    EXPECT_EQ(array->readUShort(), 0xFFFF);
    EXPECT_EQ(array->readInt64(), -2.0);
    // 2^53 + 1 as a double rounds to 2^53.
    EXPECT_EQ(array->readInt64(), 9007199254740992.0);
    EXPECT_EQ(array->getAvailable(), 0);

    // The same bytes read as a signed int would be -2.
    auto unsignedInt = fromBytes({0xFE, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(unsignedInt->readUInt(), 0xFFFFFFFEu);
}

TEST(ByteArrayTest, WrittenValuesReadBack)
{
    auto array = ByteArray::build(64);
    // Values too wide for their field keep their low bits: 0x1FF is stored as 0xFF and 0x1FFFF as
    // 0xFFFF.
    array->writeByte(-3).writeUByte(0x1FF).writeShort(-300).writeUShort(0x1FFFF).writeInt(-70000)
        .writeUInt(4000000000u).writeInt64(-5000000000LL).writeFloat(1.5f).writeDouble(-2.25);
    EXPECT_EQ(array->getLen(), 1 + 1 + 2 + 2 + 4 + 4 + 8 + 4 + 8);
    array->setPos(0);
    EXPECT_EQ(array->readByte(), -3);
    EXPECT_EQ(array->readUByte(), 0xFF);
    EXPECT_EQ(array->readShort(), -300);
    EXPECT_EQ(array->readUShort(), 0xFFFF);
    EXPECT_EQ(array->readInt(), -70000);
    EXPECT_EQ(array->readUInt(), 4000000000u);
    EXPECT_EQ(array->readInt64(), -5000000000.0);
    EXPECT_EQ(array->readFloat(), 1.5f);
    EXPECT_EQ(array->readDouble(), -2.25);
    // The raw bytes are little-endian.
    auto bytes = contentOf(*array);
    // Offset 2 follows the two one-byte values. -300 is 0xFED4 in 16 bits, so D4 comes first.
    EXPECT_EQ(Bytes(bytes.begin() + 2, bytes.begin() + 4), (Bytes{0xD4, 0xFE}));
}

TEST(ByteArrayTest, CursorStaysWithinTheData)
{
    auto array = filledTo(64, 10);
    // setPos clamps to the range from 0 to the length, not to the capacity: with 10 bytes in a
    // capacity of 64, 20 becomes 10. It returns the array, which allows chaining.
    EXPECT_EQ(array->setPos(-5).getPos(), 0);
    EXPECT_EQ(array->setPos(20).getPos(), 10);
    EXPECT_EQ(array->getAvailable(), 0);
    EXPECT_EQ(array->setPos(4).getAvailable(), 6);

    // After writeInt(1) and setPos(0): readInt gives 1, then 0 with the cursor at 4.
    auto one = ByteArray::build(ByteArray::MAX_LEN);
    one->writeInt(1).setPos(0);
    EXPECT_EQ(one->readInt(), 1);
    EXPECT_EQ(one->getAvailable(), 0);
    EXPECT_EQ(one->readInt(), 0);
    EXPECT_EQ(one->getPos(), 4);
}

TEST(ByteArrayTest, LengthGrowsOnlyForWritesAtTheEnd)
{
    auto array = filledTo(64, 8);
    array->setPos(0).writeShort(0x7777);
    EXPECT_EQ(array->getLen(), 8);
    EXPECT_EQ(array->getPos(), 2);

    // Starting 2 bytes before the end: written in place, 2 bytes past the
    // length, which stays.
    array->setPos(6).writeInt(0x11223344);
    EXPECT_EQ(array->getLen(), 8);
    EXPECT_EQ(array->getPos(), 8);
    // Of the bytes 44 33 22 11 only the first two fall inside the length of 8, so the content ends
    // in 0x44, 0x33.
    EXPECT_EQ(contentOf(*array), (Bytes{0x77, 0x77, 2, 3, 4, 5, 0x44, 0x33}));

    // The cursor is exactly at the length, so this write counts as an append and the length grows
    // by one.
    array->setPos(8).writeByte(9);
    EXPECT_EQ(array->getLen(), 9);
}

// Two bounds apply. The capacity is measured from the cursor: a short at 8 fits in 10 bytes of
// storage, an int does not. MAX_LEN, 24576, is measured from the current length, so a full array
// refuses even a write at position 0.
TEST(ByteArrayTest, WritesStayWithinTheLimitAndTheCapacity)
{
    struct Case {
        const char* what;
        std::function<std::unique_ptr<ByteArray>()> make;
        int startPos; // -1: where make() left it
        std::function<void(ByteArray&)> write;
        bool accepted;
    };
    // An int at 24572 ends exactly at 24576 and passes, while a double would end at 24580. Strings
    // need one byte more than their text for the NUL: 24575 letters fit and 24576 do not, and even
    // an empty string fails without storage. build(0) and build(-1) still have to return an array,
    // since the loop dereferences it.
    const std::vector<Case> cases = {
        {"writeInt at length 24572", [] { return filledTo(ByteArray::MAX_LEN, 24572); },
         -1, [](ByteArray& a) { a.writeInt(1); }, true},
        {"writeDouble at length 24572", [] { return filledTo(ByteArray::MAX_LEN, 24572); },
         -1, [](ByteArray& a) { a.writeDouble(1); }, false},
        {"writeByte at length 24576", [] { return filledTo(ByteArray::MAX_LEN, 24576); },
         -1, [](ByteArray& a) { a.writeByte(1); }, false},
        {"in-place writeShort at length 24576", [] { return filledTo(ByteArray::MAX_LEN, 24576); },
         0, [](ByteArray& a) { a.writeShort(1); }, false},
        {"17th byte of build(16)", [] { return filledTo(16, 16); }, -1, [](ByteArray& a) { a.writeByte(1); }, false},
        {"writeInt at 14 of build(16)", [] { return filledTo(16, 14); }, -1, [](ByteArray& a) { a.writeInt(1); }, false},
        {"writeShort at 14 of build(16)", [] { return filledTo(16, 14); }, -1, [](ByteArray& a) { a.writeShort(1); }, true},
        {"a large build is still held to 24576", [] { return filledTo(30000, 24576); },
         -1, [](ByteArray& a) { a.writeByte(1); }, false},
        {"build(0)", [] { return ByteArray::build(0); }, -1, [](ByteArray& a) { a.writeByte(1); }, false},
        {"build(-1)", [] { return ByteArray::build(-1); }, -1, [](ByteArray& a) { a.writeString(""); }, false},
        {"plain constructor", [] { return std::make_unique<ByteArray>(); }, -1, [](ByteArray& a) { a.writeInt(1); }, false},
        {"in place inside bytes read from a file", [] { return fromBytes(Bytes(10, 0)); },
         8, [](ByteArray& a) { a.writeShort(1); }, true},
        {"past the storage of bytes read from a file", [] { return fromBytes(Bytes(10, 0)); },
         8, [](ByteArray& a) { a.writeInt(1); }, false},
        {"writeString filling 24576 exactly", [] { return ByteArray::build(ByteArray::MAX_LEN); },
         -1, [](ByteArray& a) { a.writeString(std::string(24575, 'a')); }, true},
        {"writeString one byte too long", [] { return ByteArray::build(ByteArray::MAX_LEN); },
         -1, [](ByteArray& a) { a.writeString(std::string(24576, 'a')); }, false},
        {"writeString of 24577 bytes", [] { return ByteArray::build(ByteArray::MAX_LEN); },
         -1, [](ByteArray& a) { a.writeString(std::string(24577, 'a')); }, false},
    };
    testsupport::LogCapture log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto array = c.make();
        if (c.startPos >= 0) array->setPos(c.startPos);
        // Taken after setPos, so the snapshot and the saved position describe the state just
        // before the write.
        const Bytes before = contentOf(*array);
        const int pos = array->getPos();
        c.write(*array);
        EXPECT_EQ(!array->hasOverflow(), c.accepted);
        // A refused write must be all or nothing: no leading bytes stored and the cursor not
        // moved.
        if (!c.accepted) {
            EXPECT_EQ(contentOf(*array), before);
            EXPECT_EQ(array->getPos(), pos);
        }
    }
    EXPECT_TRUE(log.contains("ByteArray::write"));
}

TEST(ByteArrayTest, ManyOneByteWritesStopAtTheLimit)
{
    auto array = ByteArray::build(ByteArray::MAX_LEN);
    // The loop makes one write more than fits; the last one is refused and sets the flag, and the
    // length stays at the limit.
    for (int i = 0; i < ByteArray::MAX_LEN + 1; ++i) array->writeByte(i);
    EXPECT_EQ(array->getLen(), ByteArray::MAX_LEN);
    EXPECT_TRUE(array->hasOverflow());
}

TEST(ByteArrayTest, EncodeFrameItselfRefusesAnArrayThatWentPastItsLimit)
{
    // A full array frames whole; one write more and encodeFrame, called
    // directly, refuses it and leaves the destination alone.
    auto array = ByteArray::build(ByteArray::MAX_LEN);
    for (int i = 0; i < ByteArray::MAX_LEN; ++i) array->writeByte(i);
    std::vector<char> frame(ByteArray::MAX_LEN + 64, 'x');
    // The frame is 4 bytes longer than the content; the 64 spare bytes in the destination leave
    // room for that.
    EXPECT_EQ(array->encodeFrame(frame.data(), int(frame.size())), ByteArray::MAX_LEN + 4);

    array->writeByte(1);
    ASSERT_TRUE(array->hasOverflow());
    // The successful call above wrote into the buffer, so it is filled again. After the refusal, a
    // count of 'x' equal to the buffer size shows that no byte was replaced by another value.
    std::fill(frame.begin(), frame.end(), 'x');
    // Created after the overflowing write, so that write's own log line is not captured, only what
    // encodeFrame logs.
    testsupport::LogCapture log;
    EXPECT_EQ(array->encodeFrame(frame.data(), int(frame.size())), 0);
    EXPECT_TRUE(log.contains("ByteArray::encodeFrame: refused, the message overflowed its array"));
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 'x'), long(frame.size()));
}

TEST(ByteArrayTest, OverflowFlagIsStickyUntilClean)
{
    auto array = ByteArray::build(8);
    testsupport::LogCapture log;
    // The int takes 4 of the 8 bytes, so each double would end at 12 and is refused. The second
    // refusal adds no log line.
    array->writeInt(1).writeDouble(2).writeDouble(3);
    EXPECT_TRUE(array->hasOverflow());
    EXPECT_EQ(log.lines().size(), 1u) << "logged once per message";
    array->writeShort(4); // fits, the message is still missing its double
    EXPECT_TRUE(array->hasOverflow());
    EXPECT_EQ(array->getLen(), 6);

    // clean resets length, cursor and flag but keeps the storage: the double that was refused
    // before now fills all 8 bytes.
    array->clean();
    EXPECT_FALSE(array->hasOverflow());
    EXPECT_EQ(array->getLen(), 0);
    EXPECT_EQ(array->getPos(), 0);
    array->writeDouble(5);
    EXPECT_FALSE(array->hasOverflow());
    EXPECT_EQ(array->getLen(), 8);
}

TEST(ByteArrayTest, StringsEndInANul)
{
    auto array = ByteArray::build(64);
    array->writeString("abc");
    EXPECT_EQ(array->getLen(), 4);
    array->writeString("");
    EXPECT_EQ(array->getLen(), 5);
    // The explicit length of 5 keeps the embedded NUL in the std::string; a plain literal would
    // already end at "de".
    array->writeString(std::string("de\0fg", 5)); // up to its first NUL
    // A null pointer writes nothing, not even a NUL, unlike the empty string above. The total
    // therefore stays at 4 + 1 + 3 = 8 bytes.
    array->writeString(static_cast<const char*>(nullptr));
    EXPECT_EQ(contentOf(*array), (Bytes{'a', 'b', 'c', 0, 0, 'd', 'e', 0}));
    EXPECT_FALSE(array->hasOverflow());

    array->setPos(0);
    EXPECT_EQ(array->readString(), "abc");
    EXPECT_EQ(array->getPos(), 4);
    EXPECT_EQ(array->readString(), "");
    EXPECT_EQ(array->getPos(), 5);
    EXPECT_EQ(array->readString(), "de");
    EXPECT_EQ(array->getPos(), 8);

    // Without a closing NUL the text is not returned in part: the result is empty and the cursor
    // stays at 0.
    auto noNul = fromBytes({'a', 'b', 'c'});
    EXPECT_EQ(noNul->readString(), "");
    EXPECT_EQ(noNul->getPos(), 0);
}

// The read consumes n bytes whatever the text holds, but the text ends at the first NUL: n of 4 on
// 'a', 0, 'b', 'c' gives "a" and position 4. The largest n accepted is 511.
TEST(ByteArrayTest, ReadStringByLen)
{
    struct Case {
        int n;
        std::string text;
        int posAfter;
    };
    Bytes data = {'a', 0, 'b', 'c'};
    // With 600 bytes present, 512 and 600 are refused for their size and not for lack of data;
    // only 601 asks for more than there is.
    data.resize(600, 'z');
    const std::vector<Case> cases = {
        {4, "a", 4}, {1, "a", 1}, {0, "", 0}, {511, std::string("a"), 511},
        {512, "", 0}, {600, "", 0}, {-1, "", 0}, {601, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        auto array = fromBytes(data);
        EXPECT_EQ(array->readStringByLen(c.n), c.text);
        EXPECT_EQ(array->getPos(), c.posAfter);
    }
    auto text = fromBytes({'x', 'y', 'z', 'w'});
    text->setPos(1);
    EXPECT_EQ(text->readStringByLen(3), "yzw");
    EXPECT_EQ(text->getPos(), 4);
    EXPECT_EQ(text->setPos(2).readStringByLen(3), "") << "only 2 bytes left";
    EXPECT_EQ(text->getPos(), 2);
}

// Each known letter of the format performs one read and adds one value. An unknown letter, such as
// q or x, adds no value and consumes no byte, so the result can be shorter than the format.
TEST(ByteArrayTest, GetValues)
{
    // b, B and z on FF FF 'x' 00, with an unknown letter in between.
    auto array = fromBytes({0xFF, 0xFF, 'x', 0});
    auto values = array->getValues("bBqz");
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].asInt(), -1);
    EXPECT_EQ(values[1].asInt(), 255);
    EXPECT_EQ(values[1].getType(), cocos2d::Value::Type::BYTE);
    EXPECT_EQ(values[2].asString(), "x");

    auto shortData = fromBytes({0xFF, 0xFE, 0xFF});
    values = shortData->getValues("Bsx");
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].asInt(), 255);
    EXPECT_EQ(values[1].asInt(), -2);

    auto all = ByteArray::build(64);
    all->writeUShort(65535).writeShort(-7).writeInt(-8).writeInt(9).writeInt64(-1000000000000LL)
        .writeFloat(0.5f).writeDouble(0.25).writeString("end");
    all->setPos(0);
    values = all->getValues("SsIilfdz");
    ASSERT_EQ(values.size(), 8u);
    EXPECT_EQ(values[0].asInt(), 65535);
    EXPECT_EQ(values[1].asInt(), -7);
    EXPECT_EQ(values[2].asInt(), -8);
    EXPECT_EQ(values[3].asInt(), 9);
    // The 64-bit integer read by 'l' arrives as a DOUBLE value, so integers beyond 2^53 may lose
    // precision.
    EXPECT_EQ(values[4].getType(), cocos2d::Value::Type::DOUBLE);
    EXPECT_EQ(values[4].asDouble(), -1000000000000.0);
    EXPECT_EQ(values[5].getType(), cocos2d::Value::Type::FLOAT);
    EXPECT_EQ(values[5].asFloat(), 0.5f);
    EXPECT_EQ(values[6].getType(), cocos2d::Value::Type::DOUBLE);
    EXPECT_EQ(values[6].asDouble(), 0.25);
    EXPECT_EQ(values[7].asString(), "end");

    // Reads that find nothing still add their 0 or "".
    values = all->getValues("Biz");
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].asInt(), 0);
    EXPECT_EQ(values[1].asInt(), 0);
    EXPECT_EQ(values[2].asString(), "");
}

// compressBound gives the largest size the result can need; compress then sets size to the bytes
// really used, and the vector is cut to that. EXPECT is used because ASSERT cannot return from a
// function with a result.
Bytes compressed(const std::string& text)
{
    uLongf size = compressBound(uLong(text.size()));
    Bytes out(size);
    EXPECT_EQ(compress(out.data(), &size, reinterpret_cast<const Bytes::value_type*>(text.data()), uLong(text.size())), Z_OK);
    out.resize(size);
    return out;
}

// A compressed field is n bytes followed by one extra byte, which n does not count but the read
// skips. If the n bytes do not inflate, the field is read as ordinary NUL-terminated text, and the
// cursor then follows that text and not n.
TEST(ByteArrayTest, ReadStringByZip)
{
    struct Case {
        const char* what;
        Bytes data;
        int n;
        std::string text;
        int posAfter;
    };
    const Bytes hello = compressed("hello, world");
    Bytes helloField = hello;
    helloField.push_back(0); // the extra byte after the compressed bytes
    helloField.insert(helloField.end(), {'n', 'e', 'x', 't', 0});
    const int helloN = int(hello.size());

    // Inflates to 5 bytes, of which only "ab" is returned; the cursor still moves past the whole
    // compressed field.
    Bytes cutAtNul = compressed(std::string("ab\0cd", 5));
    const int cutN = int(cutAtNul.size());
    cutAtNul.push_back(0);

    // Inflating to the whole area counts as a failure: the compressed bytes
    // are then read as a NUL-terminated text.
    Bytes tooLong = compressed(std::string(ByteArray::MAX_LEN, 'q'));
    const int tooLongN = int(tooLong.size());
    tooLong.push_back(0);
    // Built from a char pointer, so it stops at the first NUL among the compressed bytes, just as
    // readString does. The NUL appended above guarantees an end.
    const std::string tooLongText(reinterpret_cast<const char*>(tooLong.data()));

    const std::vector<Case> cases = {
        {"compressed text", helloField, helloN, "hello, world", helloN + 1},
        {"inflated text cut at its NUL", cutAtNul, cutN, "ab", cutN + 1},
        {"plain text falls back to readString", {'p', 'l', 'a', 'i', 'n', 0, 'x'}, 5, "plain", 6},
        {"n of 0 falls back to readString", {'p', 0}, 0, "p", 2},
        {"inflating to 24576 bytes falls back", tooLong, tooLongN, tooLongText, int(tooLongText.size()) + 1},
        {"fewer than n bytes", {'p', 0}, 3, "", 0},
        {"negative n", {'p', 0}, -1, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto array = fromBytes(c.data);
        EXPECT_EQ(array->readStringByZip(c.n), c.text);
        EXPECT_EQ(array->getPos(), std::min(c.posAfter, array->getLen()));
    }
    // Reads the following field to show that the skip is exactly one byte: one too few would give
    // an empty string, one too many "ext".
    auto array = fromBytes(helloField);
    array->readStringByZip(helloN);
    EXPECT_EQ(array->readString(), "next");
}

TEST(ByteArrayTest, ReadStringByZipAtTheEndSkipsPastTheData)
{
    // The skipped byte is missing: the cursor passes the length and the array
    // then reads as empty.
    auto array = fromBytes(compressed("tail"));
    EXPECT_EQ(array->readStringByZip(array->getLen()), "tail");
    // The position is reported as the length, not one more, and the available count as 0, not -1.
    EXPECT_EQ(array->getPos(), array->getLen());
    EXPECT_EQ(array->getAvailable(), 0);
    EXPECT_EQ(array->readByte(), 0);
    EXPECT_EQ(array->readString(), "");
}

TEST(ByteArrayTest, BuildFromBytes)
{
    const char data[] = {1, 2, 3};
    // An empty or negative length or a null pointer gives no array at all, unlike build(0), and
    // for length 0 the last argument makes no difference.
    EXPECT_EQ(ByteArray::buildFromBytes(data, 0, false), nullptr);
    EXPECT_EQ(ByteArray::buildFromBytes(data, 0, true), nullptr);
    EXPECT_EQ(ByteArray::buildFromBytes(data, -1, false), nullptr);
    EXPECT_EQ(ByteArray::buildFromBytes(nullptr, 3, false), nullptr);
    auto array = ByteArray::buildFromBytes(data, 3, false);
    ASSERT_TRUE(array);
    EXPECT_EQ(array->getLen(), 3);
    EXPECT_EQ(array->getPos(), 0);
    EXPECT_EQ(contentOf(*array), (Bytes{1, 2, 3}));

    // A file larger than any message is held whole, and refuses writes.
    auto big = fromBytes(Bytes(ByteArray::MAX_LEN + 100, 7));
    EXPECT_EQ(big->getLen(), ByteArray::MAX_LEN + 100);
    // The length is already above MAX_LEN, so even overwriting the first byte is refused, and the
    // 7 read back below shows it was left alone.
    big->setPos(0).writeByte(1);
    EXPECT_TRUE(big->hasOverflow());
    EXPECT_EQ(big->setPos(0).readByte(), 7);
}

} // namespace

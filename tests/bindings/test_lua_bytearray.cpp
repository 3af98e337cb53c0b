// ByteArray and DataBase64 as the scripts use them: chaining, the number
// words of the writers, the edge cases of reads and writes, binary data kept
// whole, who owns which array, and the arrays' collection.
#include <memory>
#include <string>

#include "bindingsfixture.h"
#include "core/bytearray.h"
#include "logcapture.h"

namespace {

using cocos2d::LuaBindingCatalog;

// Adds a reader for binary globals to the bindings fixture, since a text that stops at a zero byte
// could not prove that data crossed whole.
class LuaByteArrayTest : public BindingsTest
{
protected:
    // The string a global holds, zero bytes included.
    std::string globalBytes(const char* name)
    {
        lua_getglobal(L, name);
        size_t length = 0;
        // The length comes from Lua and not from a zero byte. The bytes are copied before the pop,
        // after which Lua may free them. A global without a string gives an empty result.
        const char* bytes = lua_tolstring(L, -1, &length);
        std::string out = bytes ? std::string(bytes, length) : std::string();
        lua_pop(L, 1);
        return out;
    }
};

TEST_F(LuaByteArrayTest, WritersChainAndEachNumberWordReadsBackAsWritten)
{
    // The comparison with ba shows that a writer returns the array itself and not a copy. Two ints
    // fill 8 bytes.
    run("local ba = cc.ByteArray:build(); assert(ba:writeInt(1):writeInt(2) == ba); ba:setPos(0);"
        "assert(ba:readInt() == 1 and ba:readInt() == 2 and ba:getLen() == 8)");

    struct Case {
        const char* write;
        const char* read;
        const char* expected;
    };
    // Small words keep the low bits: 70000 - 65536 is 4464 and 300 - 256 is 44. The read decides
    // the sign, so -1 written as a short reads back as 65535 unsigned. A 64-bit read takes the low
    // int first: 0 then 1 is 2^32, and 0 then -2147483648 is -2^63, shown with Lua's 14 digits.
    const Case cases[] = {
        {"writeUInt(-1)", "readUInt()", "4294967295"},
        {"writeUInt(4294967295)", "readUInt()", "4294967295"},
        {"writeInt(-1)", "readUInt()", "4294967295"},
        {"writeShort(70000)", "readShort()", "4464"},
        {"writeShort(-1)", "readUShort()", "65535"},
        {"writeUShort(70000)", "readUShort()", "4464"},
        {"writeByte(300)", "readUByte()", "44"},
        {"writeByte(-1)", "readByte()", "-1"},
        {"writeUByte(257)", "readUByte()", "1"},
        {"writeUByte(-1)", "readUByte()", "255"},
        {"writeFloat(0.1)", "readFloat()", "0.10000000149012"},
        {"writeDouble(0.1)", "readDouble()", "0.1"},
        {"writeInt(2^31)", "readInt()", "2147483647"},
        {"writeInt(-2.9)", "readInt()", "-2"},
        {"writeInt(0):writeInt(1)", "readInt64()", "4294967296"},
        {"writeInt(0):writeInt(-2147483648)", "readInt64()", "-9.2233720368548e+18"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, eval(std::string("(function() local ba = cc.ByteArray:build(); ba:") + c.write +
                                   "; ba:setPos(0); return ba:" + c.read + " end)()"))
            << c.write;
    }
}

TEST_F(LuaByteArrayTest, ReadsAndWritesKeepToTheData)
{
    // A write past the capacity is dropped: build() holds 24576 bytes and build(16) holds 16. A
    // read past the data gives 0 or an empty text and leaves the cursor. A string takes one byte
    // more than its letters, so 'abc' makes 4. setPos is held between 0 and the length. The four
    // letters of 'bBzx' give three values, as x adds none. An array from new() has no room, so
    // writes to it leave it empty.
    run(R"(
        local ba = cc.ByteArray:build()
        for i = 1, 24577 do ba:writeByte(1) end
        assert(ba:getLen() == 24576, 'full array')

        ba = cc.ByteArray:build(16)
        for i = 1, 17 do ba:writeByte(i) end
        assert(ba:getLen() == 16, 'build(16) keeps 16')

        ba = cc.ByteArray:build()
        ba:writeInt(1):setPos(0)
        assert(ba:readInt() == 1 and ba:getAvailable() == 0)
        assert(ba:readInt() == 0 and ba:getPos() == 4, 'a failed read leaves the cursor')

        ba:clean():writeString('abc')
        assert(ba:getLen() == 4)
        ba:setPos(0)
        assert(ba:readString() == 'abc' and ba:getPos() == 4)
        ba:setPos(-5)
        assert(ba:getPos() == 0)
        ba:setPos(100)
        assert(ba:getPos() == 4)
        ba:setPos(0)
        assert(ba:readStringByLen(600) == '' and ba:getPos() == 0)

        ba:clean():writeUByte(255):writeUByte(255):writeString('x'):setPos(0)
        local v = ba:getValues('bBzx')
        assert(#v == 3 and v[1] == -1 and v[2] == 255 and v[3] == 'x')
        assert(type(v[2]) == 'number', 'B gives a number')

        ba:clean():writeString(12):setPos(0)
        assert(ba:readString() == '12')

        local empty = cc.ByteArray:new()
        empty:writeInt(5):writeString('abc')
        assert(empty:getLen() == 0 and empty:readInt() == 0 and empty:readString() == '')
    )");
    // The count in the text is right and still refused: no form of the row takes a boolean, and
    // the error names the count in that case too.
    EXPECT_EQ("ByteArray:writeString has wrong number of arguments: 1, was expecting 1 \n",
              raised("cc.ByteArray:build():writeString(true)"));
}

TEST_F(LuaByteArrayTest, BinaryDataCrossesWhole)
{
    // The payload starts with a zero byte and has another inside, so a step that treated it as a C
    // text would lose nearly all of it.
    run(R"(
        local ba = cc.ByteArray:build()
        ba:writeInt(0):writeByte(7):writeInt(0)
        framed = ba:product()
        payload = '\0\1\2\0\255'
        encoded = cc.DataBase64:EncodeData(payload)
        decoded = cc.DataBase64:DecodeData(encoded)
    )");
    const std::string framed = globalBytes("framed");
    // product() puts 4 bytes before the data, which is 4 + 1 + 4 bytes long. Built again from the
    // 13 bytes, the array holds the 9 data bytes.
    ASSERT_EQ(4u + 9u, framed.size());
    std::unique_ptr<ByteArray> back = ByteArray::buildFromBytes(framed.data(), static_cast<int>(framed.size()), true);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(9, back->getLen());
    EXPECT_EQ(0, back->readInt());
    EXPECT_EQ(7, back->readByte());
    // The length 5 is given because the literal's first byte is zero and would otherwise end the
    // string at once.
    EXPECT_EQ(std::string("\0\1\2\0\xff", 5), globalBytes("decoded"));
    // Three bytes make AAEC, and the two that are left make AP8 with one = to fill up.
    EXPECT_EQ("AAECAP8=", globalString("encoded"));

    run("assert(cc.DataBase64:EncodeData('a') == 'YQ==')");
    // Decoding ends at the padding, so the text after it is ignored. The next line shows that
    // missing padding is accepted.
    run("assert(cc.DataBase64:DecodeData('YQ==YWJj') == 'a')");
    run("assert(cc.DataBase64:DecodeData('YQ') == 'a')");
    // A real text stays a C text.
    run("local ba = cc.ByteArray:build(); ba:writeString('a\\0b'):setPos(0); assert(ba:readString() == 'a')");
}

TEST_F(LuaByteArrayTest, BuiltAndNewArraysAreTheScriptsAndAreCollected)
{
    const long long before = LuaBindingCatalog::liveObjects("ByteArray");
    const long long utilBefore = LuaBindingCatalog::liveObjects("SystemUtil");
    // Three from build and three from new, held by one table so that none can be collected before
    // the count.
    run("keep = {}; for i = 1, 3 do keep[i] = cc.ByteArray:build(16); keep[i + 3] = cc.ByteArray:new() end");
    EXPECT_EQ(before + 6, LuaBindingCatalog::liveObjects("ByteArray"));
    // The table goes first, then 100000 rounds of garbage. The counts below come back to the start
    // only if each kind of object made here is deleted by the collector.
    run(R"(
        keep = nil
        for i = 1, 100000 do
            local a = cc.ByteArray:new()
            local b = cc.ByteArray:build(16)
            b:writeInt(i)
            local u = cc.SystemUtil:new()
        end
    )");
    collectGarbage();
    EXPECT_EQ(before, LuaBindingCatalog::liveObjects("ByteArray"));
    EXPECT_EQ(utilBefore, LuaBindingCatalog::liveObjects("SystemUtil"));
}

TEST_F(LuaByteArrayTest, ABorrowedArrayIsNeverCollectedAndReadsInvalidOnceGone)
{
    // The native side stays the owner for the whole test; the script only sees the array through a
    // borrowed pointer.
    auto owned = ByteArray::build(8);
    owned->writeInt(5);
    ByteArray* borrowed = owned.get();
    cocos2d::pushNativeObject(L, "ByteArray", borrowed);
    lua_setglobal(L, "recv");
    run("assert(recv:getLen() == 4)");
    // Dropping and collecting the script's value must not delete the array, which the native call
    // below still reads.
    run("recv = nil");
    collectGarbage();
    EXPECT_EQ(4, borrowed->getLen()); // still alive: the script never owned it

    // Pushed again, as the first value was collected. This time the script's value outlives the
    // array.
    cocos2d::pushNativeObject(L, "ByteArray", borrowed);
    lua_setglobal(L, "recv");
    // The array is destroyed while recv still refers to it. The call then raises an error and does
    // not read freed memory.
    owned.reset();
    EXPECT_EQ("invalid 'cobj' in function 'lua_cocos2dx_orvane_ByteArray_getLen'", raised("recv:getLen()"));
}

} // namespace

#include <memory>
#include <string>

#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "core/bytearray.h"
#include "scripting/lua/cclua.h"

using cocos2d::LuaBytes;
using cocos2d::LuaCandidate;
using cocos2d::LuaClass;
using cocos2d::LuaDefaults;
using cocos2d::LuaOverload;

// The byte buffer. The writers return the array natively; as rows they return
// nothing, so the script gets its object back and can chain. `build` hands the
// new array to the script's collector; a framed array is binary and reaches
// the script whole.
int lua_register_cocos2dx_orvane_ByteArray(lua_State* L)
{
    LuaClass<ByteArray>(L, "ByteArray")
        .method("readInt64", &ByteArray::readInt64)
        .constructor<>()
        .method("getPos", &ByteArray::getPos)
        .method("writeString",
                LuaOverload(LuaCandidate([](ByteArray* a, const std::string& text) { a->writeString(text); }),
                            LuaCandidate([](ByteArray* a, const char* text) { a->writeString(text); })))
        .method("getLen", &ByteArray::getLen)
        .method("getValues", &ByteArray::getValues)
        .method("readByte", &ByteArray::readByte)
        .method("readStringByLen", &ByteArray::readStringByLen)
        .method("readStringByZip", &ByteArray::readStringByZip)
        .method("readUShort", &ByteArray::readUShort)
        .method("readUInt", &ByteArray::readUInt)
        .method("writeShort", [](ByteArray* a, int v) { a->writeShort(v); })
        .method("readFloat", &ByteArray::readFloat)
        .method("writeDouble", [](ByteArray* a, double v) { a->writeDouble(v); })
        .method("writeFloat", [](ByteArray* a, float v) { a->writeFloat(v); })
        .method("writeUInt", [](ByteArray* a, unsigned v) { a->writeUInt(v); })
        .method("product", [](ByteArray* a) { return LuaBytes{a->product()}; })
        .method("readShort", &ByteArray::readShort)
        .method("writeUByte", [](ByteArray* a, unsigned char v) { a->writeUByte(v); })
        .method("readInt", &ByteArray::readInt)
        .method("readUByte", &ByteArray::readUByte)
        .method("writeByte", [](ByteArray* a, int v) { a->writeByte(v); })
        .method("readDouble", &ByteArray::readDouble)
        .method("readString", &ByteArray::readString)
        .method("writeUShort", [](ByteArray* a, unsigned short v) { a->writeUShort(v); })
        .method("setPos", [](ByteArray* a, int p) { a->setPos(p); })
        .method("clean", &ByteArray::clean)
        .method("writeInt", [](ByteArray* a, int v) { a->writeInt(v); })
        .method("getAvailable", &ByteArray::getAvailable)
        .function(
            "build", [](int size) { return ByteArray::build(size); }, LuaDefaults(ByteArray::MAX_LEN));
    return 1;
}

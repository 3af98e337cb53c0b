/*
 * Exposes the byte buffer to scripts as the class ByteArray. Readers are mostly bound directly and
 * hand back their value, while writers go through lambdas that drop the native result. Reading and
 * writing share one cursor, so a script that has just written has to move back with setPos before
 * it can read the same bytes. An array that can hold data comes from build, because the plain
 * constructor gives one without storage. product turns the content into the frame for the wire.
 */
#include <memory>
#include <string>

#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "core/bytearray.h"
#include "scripting/lua/cclua.h"

using cocos2d::LuaBytes;
using cocos2d::LuaCandidate;
using cocos2d::LuaClass;
using cocos2d::LuaDefaults;
using cocos2d::LuaDoc;
using cocos2d::LuaOverload;

// The byte buffer. The writers return the array natively; as rows they return
// nothing, so the script gets its object back and can chain. `build` hands the
// new array to the script's collector; a framed array is binary and reaches
// the script whole.
int lua_register_cocos2dx_orvane_ByteArray(lua_State* L)
{
    // Example: after build(), writeShort(5) and writeInt(7), getLen and getPos are 6 and
    // getAvailable is 0. setPos(2) then lets readInt return 7, setPos(99) lands on 6, and product
    // gives 6 + 4 = 10 bytes. A frame may contain zero bytes, which is why product wraps it in
    // LuaBytes instead of returning a plain text. writeString stops at a zero byte, so "a", zero,
    // "b" is stored as two bytes: "a" and the end mark. Past 2^53 readInt64 loses precision: 2^53
    // + 1 arrives as 2^53.
    LuaClass<ByteArray>(L, "ByteArray")
        .describe(
            "A byte buffer with one read/write cursor: little-endian values, NUL-ended strings, the wire frame of a "
            "message; reads past the end give 0 or \"\" and leave the cursor, writes past the capacity write nothing.")
        .method("readInt64", &ByteArray::readInt64,
                LuaDoc("Reads 8 bytes as a signed 64-bit integer (a number: exact up to 2^53)."))
        .constructor<>(
            LuaDoc("Makes an array without storage: every write is refused, every read finds nothing (use build)."))
        .method("getPos", &ByteArray::getPos, LuaDoc("The cursor, in bytes from the start."))
        .method("writeString",
                LuaOverload(LuaCandidate([](ByteArray* a, const std::string& text) { a->writeString(text); }),
                            LuaCandidate([](ByteArray* a, const char* text) { a->writeString(text); })),
                LuaDoc("Writes the text up to its first zero byte, then one zero byte."))
        .method("getLen", &ByteArray::getLen, LuaDoc("Bytes held."))
        .method("getValues", &ByteArray::getValues,
                LuaDoc("Reads one value per letter: B ubyte, b byte, S ushort, s short, I/i int, l int64, f float, d "
                       "double, z string; other letters read nothing."))
        .method("readByte", &ByteArray::readByte, LuaDoc("Reads 1 byte, signed."))
        .method("readStringByLen", &ByteArray::readStringByLen,
                LuaDoc("Reads n bytes as a text; \"\" (cursor kept) for n outside 0..511 or too few bytes."))
        .method("readStringByZip", &ByteArray::readStringByZip,
                LuaDoc("Reads n zlib bytes inflated to a text and skips one more byte; reads a plain string when they "
                       "do not inflate."))
        .method("readUShort", &ByteArray::readUShort, LuaDoc("Reads 2 bytes, unsigned."))
        .method("readUInt", &ByteArray::readUInt, LuaDoc("Reads 4 bytes, unsigned."))
        .method(
            "writeShort", [](ByteArray* a, int v) { a->writeShort(v); }, LuaDoc("Writes 2 bytes."))
        .method("readFloat", &ByteArray::readFloat, LuaDoc("Reads a 4-byte float."))
        .method(
            "writeDouble", [](ByteArray* a, double v) { a->writeDouble(v); }, LuaDoc("Writes an 8-byte double."))
        .method(
            "writeFloat", [](ByteArray* a, float v) { a->writeFloat(v); }, LuaDoc("Writes a 4-byte float."))
        .method(
            "writeUInt", [](ByteArray* a, unsigned v) { a->writeUInt(v); }, LuaDoc("Writes 4 bytes, unsigned."))
        .method(
            "product", [](ByteArray* a) { return LuaBytes{a->product()}; },
            LuaDoc("The array as one wire frame (length + 4 bytes); \"\" when a write overflowed."))
        .method("readShort", &ByteArray::readShort, LuaDoc("Reads 2 bytes, signed."))
        .method(
            "writeUByte", [](ByteArray* a, unsigned char v) { a->writeUByte(v); }, LuaDoc("Writes 1 byte, unsigned."))
        .method("readInt", &ByteArray::readInt, LuaDoc("Reads 4 bytes, signed."))
        .method("readUByte", &ByteArray::readUByte, LuaDoc("Reads 1 byte, unsigned."))
        .method(
            "writeByte", [](ByteArray* a, int v) { a->writeByte(v); }, LuaDoc("Writes 1 byte."))
        .method("readDouble", &ByteArray::readDouble, LuaDoc("Reads an 8-byte double."))
        .method("readString", &ByteArray::readString, LuaDoc("Reads a text up to and past its zero byte."))
        .method(
            "writeUShort", [](ByteArray* a, unsigned short v) { a->writeUShort(v); },
            LuaDoc("Writes 2 bytes, unsigned."))
        .method(
            "setPos", [](ByteArray* a, int p) { a->setPos(p); }, LuaDoc("Moves the cursor, clamped to 0..getLen()."))
        .method("clean", &ByteArray::clean, LuaDoc("Empties the array and clears the overflow flag."))
        .method(
            "writeInt", [](ByteArray* a, int v) { a->writeInt(v); }, LuaDoc("Writes 4 bytes, signed."))
        .method("getAvailable", &ByteArray::getAvailable, LuaDoc("Bytes left to read after the cursor."))
        .function(
            "build", [](int size) { return ByteArray::build(size); }, LuaDefaults(ByteArray::MAX_LEN),
            LuaDoc(
                "Makes an array with size bytes of storage (at most 24576 writable); size <= 0 refuses every write."));
    // The lambdas above capture nothing, so the rows can be called long after this function has
    // returned without referring to its locals. A new row should keep to that: a captured
    // reference to L or to another local would dangle by the time a script calls it.
    return 1;
}

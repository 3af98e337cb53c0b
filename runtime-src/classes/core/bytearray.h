#pragma once
// The byte buffer of every game message and of the binary data files: bytes
// with a length and one read/write cursor, little-endian fixed-width values,
// NUL-terminated strings, one zlib-compressed string form, and the framing of
// a whole array for the wire (see FrameCodec).
//
// Reads that find too few bytes give 0 or "" and leave the cursor. Writes are
// limited to the array's capacity (its storage, at most MAX_LEN bytes); a
// write that does not fit writes nothing and sets the sticky overflow flag,
// which clean() clears: an overflowed message is missing its tail and must
// not be framed (product() and encodeFrame() refuse it).
//
// Arrays reach the scripts both owned by them and borrowed (the send and
// receive buffers); as a tracked object a dead borrowed array is seen by a
// script as invalid, never as freed memory.

#include <cstdint>
#include <memory>
#include <string>

#include "cocos2d.h"
#include "scripting/lua/luatrackedobject.h"

class ByteArray : public cocos2d::LuaTrackedObject
{
public:
    static constexpr int MAX_LEN = 24576;

    // No storage: every write is refused and every read finds no data.
    ByteArray();
    virtual ~ByteArray();
    ByteArray(const ByteArray&) = delete;
    ByteArray& operator=(const ByteArray&) = delete;

    // An array with size bytes of storage; size <= 0 gives one that refuses
    // every write.
    static std::unique_ptr<ByteArray> build(int size);
    // Null when length is 0 or less or data is null. decode false: a copy of
    // the bytes. decode true: the unscrambled payload of the frame in data
    // (empty when the head is bad or claims more than length bytes).
    static std::unique_ptr<ByteArray> buildFromBytes(const char* data, int length, bool decode);

    void clean();
    virtual int getLen() const;
    int getPos() const;
    ByteArray& setPos(int p);
    int getAvailable() const;
    // Bytes a write may reach: the storage size, at most MAX_LEN.
    int getCapacity() const { return _capacity; }
    bool hasOverflow() const { return _overflow; }

    int8_t readByte();
    uint8_t readUByte();
    int16_t readShort();
    uint16_t readUShort();
    int32_t readInt();
    uint32_t readUInt();
    double readInt64();
    float readFloat();
    double readDouble();

    std::string readString();
    // n outside 0..511 gives "" and leaves the cursor.
    std::string readStringByLen(int n);
    // The n bytes at the cursor inflated as a text; the cursor then skips them
    // and one more byte. When they do not inflate to 1..MAX_LEN-1 bytes the
    // field is read with readString instead.
    std::string readStringByZip(int n);

    ByteArray& writeByte(int v);
    ByteArray& writeUByte(int v);
    ByteArray& writeShort(int v);
    ByteArray& writeUShort(int v);
    ByteArray& writeInt(int v);
    ByteArray& writeUInt(unsigned v);
    ByteArray& writeInt64(int64_t v);
    ByteArray& writeFloat(float v);
    ByteArray& writeDouble(double v);
    // The text up to its first NUL, then one NUL; a null text writes nothing.
    ByteArray& writeString(const std::string& text);
    ByteArray& writeString(const char* text);

    // One value per letter of B b S s I i l f d z, in order; other letters
    // read nothing and add nothing.
    cocos2d::ValueVector getValues(const std::string& format);

    // The array as one frame (getLen() + 4 bytes); "" when it has overflowed.
    std::string product() const;
    // Writes the frame of the array to dst and returns its length; 0 when it
    // has overflowed or the frame does not fit capacity bytes.
    int encodeFrame(char* dst, int capacity) const;
    // Replaces the content with the payload of the one frame in src; returns
    // the payload length, 0 when nothing was decoded (the array is then empty).
    int decodeFrame(const char* src, unsigned srcLen);

private:
    explicit ByteArray(int storageSize);

    bool canRead(int width) const { return _pos >= 0 && _len - _pos >= width; }
    template <typename T> T readValue();
    ByteArray& writeBytes(const void* bytes, int width);
    bool fillFromFrame(const unsigned char* frame, unsigned frameBytes);

    std::unique_ptr<unsigned char[]> _buffer;
    int _storage = 0;
    int _capacity = 0;
    int _len = 0;
    int _pos = 0;
    bool _overflow = false;
};

/*
 * Builds a message in one growing byte buffer: the constructor puts the code first, each field
 * call appends behind it and returns the writer, so the order of the chained calls is the order on
 * the wire.
 */
#include "loopbackgame/messagewriter.h"

#include <cstring>

namespace loopback {

MessageWriter::MessageWriter(int16_t code) { i16(code); }

void MessageWriter::putLittle(uint64_t v, int width)
{
    // Shifting picks the lowest byte first whatever the host's byte order: 0x1234 with width 2
    // appends 0x34, then 0x12.
    for (int i = 0; i < width; ++i) _bytes.push_back(uint8_t(v >> (8 * i)));
}

MessageWriter& MessageWriter::i8(int8_t v) { return u8(uint8_t(v)); }

MessageWriter& MessageWriter::u8(uint8_t v)
{
    _bytes.push_back(v);
    return *this;
}

MessageWriter& MessageWriter::i16(int16_t v) { return u16(uint16_t(v)); }

MessageWriter& MessageWriter::u16(uint16_t v)
{
    putLittle(v, 2);
    return *this;
}

MessageWriter& MessageWriter::i32(int32_t v) { return u32(uint32_t(v)); }

MessageWriter& MessageWriter::u32(uint32_t v)
{
    putLittle(v, 4);
    return *this;
}

MessageWriter& MessageWriter::i64(int64_t v)
{
    putLittle(uint64_t(v), 8);
    return *this;
}

MessageWriter& MessageWriter::f32(float v)
{
    uint32_t bits = 0;
    // Copies the bit pattern; a cast would convert the value and turn 1.5 into 1.
    std::memcpy(&bits, &v, sizeof bits);
    return u32(bits);
}

MessageWriter& MessageWriter::f64(double v)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    putLittle(bits, 8);
    return *this;
}

MessageWriter& MessageWriter::str(const std::string& v)
{
    for (const char c : v) {
        if (c == '\0') break;
        _bytes.push_back(uint8_t(c));
    }
    _bytes.push_back(0);
    return *this;
}

Bytes MessageWriter::bytes(bool endTag) const
{
    // The tag goes into a copy, so fields can still be added after this call.
    Bytes out = _bytes;
    if (endTag) {
        out.push_back(0x03);
        out.push_back(0x03);
    }
    return out;
}

} // namespace loopback

#pragma once
// Writes the fields of one game message as the server puts them on the wire:
// little-endian integers and floats, NUL-terminated texts. Written apart from
// the client's ByteArray so that each checks the other.

#include <cstdint>
#include <string>

#include "loopbackgame/wirecodec.h"

namespace loopback {

class MessageWriter {
public:
    // Starts the message with its 16-bit code.
    explicit MessageWriter(int16_t code);

    MessageWriter& i8(int8_t v);
    MessageWriter& u8(uint8_t v);
    MessageWriter& i16(int16_t v);
    MessageWriter& u16(uint16_t v);
    MessageWriter& i32(int32_t v);
    MessageWriter& u32(uint32_t v);
    MessageWriter& i64(int64_t v);
    MessageWriter& f32(float v);
    MessageWriter& f64(double v);
    // The text up to its first NUL, then a NUL.
    MessageWriter& str(const std::string& v);

    // The bytes so far, with the end tag 0x0303 when asked.
    Bytes bytes(bool endTag = false) const;

private:
    void putLittle(uint64_t v, int width);
    Bytes _bytes;
};

} // namespace loopback

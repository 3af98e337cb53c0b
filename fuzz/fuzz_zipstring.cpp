// Compressed text fields of game messages: readStringByZip on arbitrary bytes.
// Input: a 16-bit little-endian signed field length n, then the array's bytes.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "cocos2d.h"
#include "core/bytearray.h"
#include "fuzzsupport.h"

using fuzzsupport::require;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cocos2d::Log::setConsoleEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > 65536) return 0;
    const int n = int16_t(uint16_t(data[0] | data[1] << 8));
    auto array = ByteArray::buildFromBytes(reinterpret_cast<const char*>(data + 2), int(size - 2), false);
    require(array != nullptr);

    const int len = array->getLen();
    const std::string text = array->readStringByZip(n);
    require(text.find('\0') == std::string::npos);
    require(text.size() < size_t(ByteArray::MAX_LEN));
    require(array->getPos() >= 0 && array->getPos() <= len);
    if (n < 0 || n > len) require(text.empty() && array->getPos() == 0);

    // The rest of the message still reads without leaving the data.
    while (array->getAvailable() > 0) {
        const int before = array->getPos();
        array->readStringByZip(array->readUByte());
        array->readString();
        array->readShort();
        require(array->getPos() > before);
    }
    require(array->getAvailable() == 0);
    return 0;
}

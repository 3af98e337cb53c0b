// Frames from the network: decodeFrame and buildFromBytes on arbitrary bytes,
// then reads driven by a format chosen by the input.
// Input: one byte k, then k % 16 format letters, then the frame bytes.
// Letters B b S s I i l f d z read as getValues does; L reads a length byte
// and readStringByLen, Z a length byte and readStringByZip, P a byte and setPos.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "cocos2d.h"
#include "core/bytearray.h"
#include "core/framecodec.h"
#include "core/frameconfig.h"
#include "fuzzsupport.h"

using fuzzsupport::require;

namespace {

// The seed corpus was made with these values.
constexpr uint32_t kKey = 0xA1B2C3D4u;
constexpr std::array<int, 4> kPerm = {2, 0, 3, 1};

void checkCursor(const ByteArray& array)
{
    require(array.getPos() >= 0 && array.getPos() <= array.getLen());
    require(array.getAvailable() >= 0 && array.getAvailable() <= array.getLen() - array.getPos());
}

void readWith(ByteArray& array, const std::string& format)
{
    for (char letter : format) {
        switch (letter) {
        case 'L': array.readStringByLen(array.readUByte() * 2); break;
        case 'Z': array.readStringByZip(array.readUByte()); break;
        case 'P': array.setPos(array.readUByte()); break;
        default: require(array.getValues(std::string(1, letter)).size() <= 1); break;
        }
        checkCursor(array);
    }
    array.setPos(0);
    require(array.getValues(format).size() <= format.size());
    while (array.getAvailable() > 0) {
        const int before = array.getPos();
        array.readString();
        array.readUByte();
        require(array.getPos() > before);
    }
    checkCursor(array);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cocos2d::Log::setConsoleEcho(false);
    FrameConfig::setKey(kKey);
    FrameConfig::setHeadPerm(kPerm);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const size_t k = data[0] % 16;
    if (1 + k > size) return 0;
    const std::string format(reinterpret_cast<const char*>(data + 1), k);
    const char* frame = reinterpret_cast<const char*>(data + 1 + k);
    const size_t frameSize = size - 1 - k;

    // Like the connection manager: one receive array, decoded over and over.
    static std::unique_ptr<ByteArray> array = ByteArray::build(ByteArray::MAX_LEN);
    array->writeInt(0x5A5A5A5A);
    const int payload = array->decodeFrame(frame, unsigned(frameSize));

    const int claimed = frameSize >= 4 ? FrameCodec::decodeHead(reinterpret_cast<const unsigned char*>(frame)) : 0;
    const bool valid = claimed >= 4 && size_t(claimed) <= frameSize && frameSize <= size_t(ByteArray::MAX_LEN);
    require(payload == (valid ? claimed - 4 : 0));
    require(array->getLen() == payload && array->getPos() == 0);

    if (valid) {
        // Encoding the payload again gives back the frame's bytes.
        std::unique_ptr<char[]> again(new char[size_t(claimed)]);
        require(array->encodeFrame(again.get(), claimed) == claimed);
        require(std::memcmp(again.get(), frame, size_t(claimed)) == 0);
        require(array->product() == std::string(frame, size_t(claimed)));
    }

    if (frameSize > 0 && frameSize <= size_t(1) << 20) {
        auto built = ByteArray::buildFromBytes(frame, int(frameSize), true);
        require(built != nullptr);
        const bool whole = claimed >= 4 && size_t(claimed) <= frameSize;
        require(built->getLen() == (whole ? claimed - 4 : 0));
        readWith(*built, format);
    }
    readWith(*array, format);
    return 0;
}

/*
 * Keeps a message or file as raw bytes and moves one cursor, _pos, through them for both reading
 * and writing, with _len marking the end of the valid bytes. Fixed-width reads go through
 * readValue and writes through writeBytes, so the bounds checks for them sit in those two places.
 * Going out, product allocates a frame and encodeFrame fills it; coming in, decodeFrame and
 * buildFromBytes share fillFromFrame. An array that was just written has its cursor at the end, so
 * it needs setPos(0) before it can be read back.
 */
#include "core/bytearray.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

#include "core/framecodec.h"

// Values are stored as their raw in-memory bytes, which are the wire's
// little-endian bytes only on a little-endian host.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "ByteArray assumes a little-endian host");

namespace {

constexpr int kMaxStringByLen = 511;

} // namespace

ByteArray::ByteArray() = default;

// _storage is what was allocated, _capacity what writes may reach. For 30000 bytes they are 30000
// and 24576: a large file can be held and read whole, while writes stop at MAX_LEN.
ByteArray::ByteArray(int storageSize)
{
    if (storageSize > 0) {
        _buffer = std::make_unique<unsigned char[]>(size_t(storageSize));
        _storage = storageSize;
        _capacity = std::min(storageSize, MAX_LEN);
    }
}

ByteArray::~ByteArray() = default;

std::unique_ptr<ByteArray> ByteArray::build(int size)
{
    if (size <= 0) cocos2d::log("ByteArray::build: size %d gives an array without storage", size);
    return std::unique_ptr<ByteArray>(new ByteArray(size));
}

// A bad frame still gives an array, not null, so a caller that decodes has to look at getLen() as
// well. Storage of length bytes is always enough for the payload, which is shorter by the frame
// head.
std::unique_ptr<ByteArray> ByteArray::buildFromBytes(const char* data, int length, bool decode)
{
    if (length == 0) return nullptr;
    if (!data || length < 0) {
        cocos2d::log("ByteArray::buildFromBytes: no data (length %d)", length);
        return nullptr;
    }
    std::unique_ptr<ByteArray> array(new ByteArray(length));
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    if (!decode) {
        std::memcpy(array->_buffer.get(), bytes, size_t(length));
        array->_len = length;
    } else if (!array->fillFromFrame(bytes, unsigned(length))) {
        cocos2d::log("ByteArray::buildFromBytes: bad frame of %d bytes, the array stays empty", length);
    }
    return array;
}

// The storage is kept and its old bytes are not wiped; with _len at 0 the reads cannot reach them.
void ByteArray::clean()
{
    _len = 0;
    _pos = 0;
    _overflow = false;
}

int ByteArray::getLen() const { return _len; }

// The cursor can stand past the end, for example after readStringByZip skips a trailing byte that
// is not there. Callers then see the end itself, and getAvailable gives 0.
int ByteArray::getPos() const { return std::min(_pos, _len); }

ByteArray& ByteArray::setPos(int p)
{
    _pos = p <= 0 ? 0 : std::min(p, _len);
    return *this;
}

int ByteArray::getAvailable() const { return _pos > _len ? 0 : _len - _pos; }

// Copies with memcpy because the cursor may stand at an address not aligned for T. A 0 may be a
// real value or missing data; only an unmoved cursor tells them apart.
template <typename T> T ByteArray::readValue()
{
    if (!canRead(int(sizeof(T)))) return T(0);
    T value;
    std::memcpy(&value, _buffer.get() + _pos, sizeof(T));
    _pos += int(sizeof(T));
    return value;
}

int8_t ByteArray::readByte() { return readValue<int8_t>(); }
uint8_t ByteArray::readUByte() { return readValue<uint8_t>(); }
int16_t ByteArray::readShort() { return readValue<int16_t>(); }
uint16_t ByteArray::readUShort() { return readValue<uint16_t>(); }
int32_t ByteArray::readInt() { return readValue<int32_t>(); }
uint32_t ByteArray::readUInt() { return readValue<uint32_t>(); }
// A double holds whole numbers exactly up to 2^53, so a stored 9007199254740993 comes back as
// 9007199254740992.
double ByteArray::readInt64() { return double(readValue<int64_t>()); }
float ByteArray::readFloat() { return readValue<float>(); }
double ByteArray::readDouble() { return readValue<double>(); }

std::string ByteArray::readString()
{
    const int available = getAvailable();
    if (available <= 0) return "";
    const unsigned char* start = _buffer.get() + _pos;
    const auto* nul = static_cast<const unsigned char*>(std::memchr(start, 0, size_t(available)));
    // Without a NUL in the remaining bytes the cursor stays put. With one, it moves past it: "ab"
    // and its NUL advance it by 3.
    if (!nul) return "";
    std::string text(reinterpret_cast<const char*>(start), size_t(nul - start));
    _pos += int(nul - start) + 1;
    return text;
}

std::string ByteArray::readStringByLen(int n)
{
    if (n < 0 || n > kMaxStringByLen) {
        cocos2d::log("ByteArray::readStringByLen: length %d outside 0..%d", n, kMaxStringByLen);
        return "";
    }
    if (!canRead(n)) return "";
    // An array without storage passes canRead(0) too, and its _buffer is null.
    if (n == 0) return "";
    const char* start = reinterpret_cast<const char*>(_buffer.get() + _pos);
    std::string text(start, strnlen(start, size_t(n)));
    // The cursor moves over the whole field, not just the text: "abc" padded with NULs to 8 bytes
    // gives "abc" and advances by 8.
    _pos += n;
    return text;
}

std::string ByteArray::readStringByZip(int n)
{
    if (n < 0) {
        cocos2d::log("ByteArray::readStringByZip: negative length %d", n);
        return "";
    }
    if (!canRead(n)) return "";
    if (n > 0) {
        // One output area per thread: loaders may read files off the main thread.
        thread_local unsigned char inflated[MAX_LEN];
        // Goes in as the room in the output area and comes back as the number of bytes produced.
        uLongf produced = MAX_LEN;
        // Only the produced length decides, not zlib's status: that is how the
        // server's compressed fields have always been read.
        uncompress(inflated, &produced, _buffer.get() + _pos, uLong(n));
        // Exactly MAX_LEN bytes are turned down too, because a text cut off by a full output area
        // gives the same count. The cursor has not moved yet, so readString below starts at the
        // same byte.
        if (produced >= 1 && produced < uLongf(MAX_LEN)) {
            const char* text = reinterpret_cast<const char*>(inflated);
            std::string result(text, strnlen(text, produced));
            // The field is followed by one byte that is not part of it.
            _pos += n + 1;
            return result;
        }
    }
    return readString();
}

// Every write method ends up here, and a value is written whole or not at all. After a refusal a
// narrower value may still fit and be written, so _overflow, not the length, tells that the
// message is incomplete. The log line appears once until clean() resets the flag.
ByteArray& ByteArray::writeBytes(const void* bytes, int width)
{
    // Summed in 64 bits, since _len plus width could pass the range of int.
    if (int64_t(_len) + width > MAX_LEN || int64_t(_pos) + width > _capacity) {
        if (!_overflow) {
            cocos2d::log("ByteArray::write: %d bytes do not fit (length %d, cursor %d, capacity %d), message marked overflowed",
                         width, _len, _pos, _capacity);
        }
        _overflow = true;
        return *this;
    }
    std::memcpy(_buffer.get() + _pos, bytes, size_t(width));
    // Only a write at the end makes the array longer. With 10 bytes and the cursor set to 2,
    // writeShort replaces bytes 2 and 3 and the length stays 10.
    if (_pos == _len) _len += width;
    _pos += width;
    return *this;
}

ByteArray& ByteArray::writeByte(int v)
{
    // Keeps the low 8 bits without a range check: 300 is stored as 44, and 200 gives the same byte
    // as writeUByte(200).
    const int8_t b = int8_t(v);
    return writeBytes(&b, 1);
}

ByteArray& ByteArray::writeUByte(int v)
{
    const uint8_t b = uint8_t(v);
    return writeBytes(&b, 1);
}

ByteArray& ByteArray::writeShort(int v)
{
    const int16_t s = int16_t(v);
    return writeBytes(&s, 2);
}

ByteArray& ByteArray::writeUShort(int v)
{
    const uint16_t s = uint16_t(v);
    return writeBytes(&s, 2);
}

ByteArray& ByteArray::writeInt(int v) { return writeBytes(&v, 4); }
ByteArray& ByteArray::writeUInt(unsigned v) { return writeBytes(&v, 4); }
ByteArray& ByteArray::writeInt64(int64_t v) { return writeBytes(&v, 8); }
ByteArray& ByteArray::writeFloat(float v) { return writeBytes(&v, 4); }
ByteArray& ByteArray::writeDouble(double v) { return writeBytes(&v, 8); }

ByteArray& ByteArray::writeString(const std::string& text) { return writeString(text.c_str()); }

ByteArray& ByteArray::writeString(const char* text)
{
    if (!text) return *this;
    // Bounded search: a text that cannot fit is refused without scanning it all.
    const size_t length = strnlen(text, size_t(MAX_LEN) + 1);
    // The NUL needs a byte of its own, so the longest text that can pass is 24575 bytes.
    if (length >= size_t(MAX_LEN)) {
        if (!_overflow) cocos2d::log("ByteArray::writeString: text of %zu bytes or more does not fit, message marked overflowed", length);
        _overflow = true;
        return *this;
    }
    return writeBytes(text, int(length) + 1);
}

// A letter whose data has run out still adds its 0 or empty string, so the result has one value
// for each known letter whatever the array holds.
cocos2d::ValueVector ByteArray::getValues(const std::string& format)
{
    cocos2d::ValueVector values;
    values.reserve(format.size());
    for (char letter : format) {
        switch (letter) {
        case 'B': values.emplace_back(static_cast<unsigned char>(readUByte())); break;
        case 'b': values.emplace_back(int(readByte())); break;
        case 'S': values.emplace_back(int(readUShort())); break;
        case 's': values.emplace_back(int(readShort())); break;
        // Both letters read a signed value: four bytes of 0xFF give -1 for 'I' as well.
        case 'I':
        case 'i': values.emplace_back(int(readInt())); break;
        case 'l': values.emplace_back(readInt64()); break;
        case 'f': values.emplace_back(readFloat()); break;
        case 'd': values.emplace_back(readDouble()); break;
        case 'z': values.emplace_back(readString()); break;
        default: break;
        }
    }
    return values;
}

std::string ByteArray::product() const
{
    // encodeFrame makes the same checks, but its refusal would leave the string below full of zero
    // bytes instead of empty.
    if (_overflow) {
        cocos2d::log("ByteArray::product: refused, the message overflowed its array");
        return "";
    }
    if (_len > MAX_LEN) {
        cocos2d::log("ByteArray::product: refused, %d bytes are more than a frame holds", _len);
        return "";
    }
    std::string frame(size_t(_len) + FrameCodec::HEAD_SIZE, '\0');
    encodeFrame(&frame[0], int(frame.size()));
    return frame;
}

int ByteArray::encodeFrame(char* dst, int capacity) const
{
    if (_overflow) {
        cocos2d::log("ByteArray::encodeFrame: refused, the message overflowed its array");
        return 0;
    }
    // Writes cannot get this far, but buildFromBytes can fill an array beyond MAX_LEN. The limit
    // also keeps the frame length within the 16 bits given to encodeHead.
    if (_len > MAX_LEN) {
        cocos2d::log("ByteArray::encodeFrame: refused, %d bytes are more than a frame holds", _len);
        return 0;
    }
    const int frameLength = _len + FrameCodec::HEAD_SIZE;
    if (!dst || capacity < frameLength) {
        cocos2d::log("ByteArray::encodeFrame: a frame of %d bytes does not fit %d bytes", frameLength, dst ? capacity : 0);
        return 0;
    }
    auto* out = reinterpret_cast<unsigned char*>(dst);
    FrameCodec::encodeHead(out, uint16_t(frameLength));
    // fillFromFrame uses the same call and key for the way back, so the two must change together.
    // The head is not passed through it, which lets a receiver learn the length first.
    if (_len > 0) FrameCodec::mirrorCopy(out + FrameCodec::HEAD_SIZE, _buffer.get(), _len, FrameConfig::key());
    return frameLength;
}

int ByteArray::decodeFrame(const char* src, unsigned srcLen)
{
    // Comes before the checks, so a refused source leaves an empty array rather than the previous
    // message.
    clean();
    if (!src || srcLen > unsigned(MAX_LEN)) {
        cocos2d::log("ByteArray::decodeFrame: refused a source of %u bytes", src ? srcLen : 0u);
        return 0;
    }
    if (!fillFromFrame(reinterpret_cast<const unsigned char*>(src), srcLen)) {
        cocos2d::log("ByteArray::decodeFrame: bad frame head or length (source %u bytes)", srcLen);
        return 0;
    }
    return _len;
}

// The length in the head counts the head itself, so anything below HEAD_SIZE is refused before it
// could make a negative payload. Bytes after the frame are ignored: with 20 bytes given and a head
// that says 12, the payload is 8. Members change only once all checks have passed. _overflow is
// left alone; the callers come with a new or cleaned array.
bool ByteArray::fillFromFrame(const unsigned char* frame, unsigned frameBytes)
{
    if (frameBytes < unsigned(FrameCodec::HEAD_SIZE)) return false;
    const unsigned frameLength = FrameCodec::decodeHead(frame);
    if (frameLength < unsigned(FrameCodec::HEAD_SIZE) || frameLength > frameBytes) return false;
    const int payload = int(frameLength) - FrameCodec::HEAD_SIZE;
    if (payload > _storage) return false;
    if (payload > 0) FrameCodec::mirrorCopy(_buffer.get(), frame + FrameCodec::HEAD_SIZE, payload, FrameConfig::key());
    _len = payload;
    _pos = 0;
    return true;
}

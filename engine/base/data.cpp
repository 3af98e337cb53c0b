/*
 * Implements an owning byte buffer on malloc and free. Copies duplicate the block, while moves and
 * takeBuffer hand over the pointer and empty the source, so one block is not freed twice.
 */
#include "base/data.h"

#include <cstdlib>
#include <cstring>

#include "base/log.h"

namespace cocos2d {

const Data Data::Null;

Data::Data(const Data& other) { copy(other._bytes, other._size); }

Data::Data(Data&& other) noexcept : _bytes(other._bytes), _size(other._size)
{
    other._bytes = nullptr;
    other._size = 0;
}

Data::~Data() { clear(); }

Data& Data::operator=(const Data& other)
{
    // copy frees the current block first, so a self-assignment would lose its own source.
    if (this != &other) copy(other._bytes, other._size);
    return *this;
}

Data& Data::operator=(Data&& other) noexcept
{
    if (this != &other) {
        clear();
        _bytes = other._bytes;
        _size = other._size;
        other._bytes = nullptr;
        other._size = 0;
    }
    return *this;
}

void Data::copy(const unsigned char* bytes, ssize_t size)
{
    clear();
    if (bytes == nullptr || size <= 0) return;
    auto* block = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size)));
    // The old block is already gone here, so a failed allocation leaves the record null.
    if (block == nullptr) {
        log("Data::copy: cannot allocate %zd bytes", size);
        return;
    }
    std::memcpy(block, bytes, static_cast<size_t>(size));
    _bytes = block;
    _size = size;
}

void Data::fastSet(unsigned char* bytes, ssize_t size)
{
    _bytes = bytes;
    // A size of 0 or less makes isNull true, but the pointer is kept and clear still frees it.
    _size = bytes != nullptr && size > 0 ? size : 0;
}

void Data::clear()
{
    std::free(_bytes);
    _bytes = nullptr;
    _size = 0;
}

unsigned char* Data::takeBuffer(ssize_t* size)
{
    unsigned char* block = _bytes;
    if (size != nullptr) *size = _size;
    _bytes = nullptr;
    _size = 0;
    return block;
}

} // namespace cocos2d

/*
 * Manages one growable byte block from the C heap, with a data size kept apart from its capacity.
 * Appending asks ensureSpace() for room behind the data, writes there and then raises the size.
 * Growth may move the block, so offsets stay meaningful while pointers obtained earlier do not.
 * Fresh capacity is zeroed and shrinking clears the bytes given up. The block is freed by
 * release() or handed to the caller by detach().
 */
#include "core/membuffer.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "cocos2d.h"

namespace {

constexpr int kDefaultCapacity = 256;

} // namespace

MemBuffer::MemBuffer(int initial)
{
    // -1 asks for the default capacity; other negative sizes are logged and start without a block.
    if (initial == -1) initial = kDefaultCapacity;
    if (initial < 0) {
        cocos2d::log("MemBuffer::MemBuffer: initial size %d taken as 0", initial);
        initial = 0;
    }
    if (initial > 0) {
        m_pData = static_cast<unsigned char*>(std::calloc(size_t(initial), 1));
        // After a failed allocation the buffer is empty but usable, and a later append tries
        // again.
        if (m_pData) {
            m_nBufferSize = initial;
        } else {
            cocos2d::log("MemBuffer::MemBuffer: cannot allocate %d bytes", initial);
        }
    }
}

// Starts without a block, so the assignment has valid members to work on and allocates just the
// copied size.
MemBuffer::MemBuffer(const MemBuffer& other) : MemBuffer(0) { *this = other; }

MemBuffer& MemBuffer::operator=(const MemBuffer& other)
{
    if (this != &other) {
        // Keeps the capacity for reuse by the append. An empty source returns null from getData(),
        // which append() ignores.
        resize(0);
        append(other.getData(), other.getDataSize());
    }
    return *this;
}

MemBuffer::~MemBuffer() { release(); }

unsigned char* MemBuffer::ensureSpace(int n)
{
    if (n < 0) {
        cocos2d::log("MemBuffer::ensureSpace: negative size %d", n);
        return nullptr;
    }
    // For n = 0 without a block the result is null although nothing failed.
    if (n == 0 || m_nBufferSize - m_nDataSize >= n) return m_pData ? m_pData + m_nDataSize : nullptr;
    if (int64_t(m_nDataSize) + n > INT_MAX) {
        cocos2d::log("MemBuffer::ensureSpace: %d more bytes exceed the largest block", n);
        return nullptr;
    }
    int64_t capacity = m_nBufferSize;
    if (capacity == 0) {
        capacity = n;
    } else {
        // With capacity 256, 200 bytes used and 400 wanted, 512 leaves only 312 free, so it
        // doubles again to 1024.
        do {
            capacity *= 2;
        } while (capacity - m_nDataSize < n);
        // Doubling can pass the int range; the check above ensures that INT_MAX still holds the
        // request.
        if (capacity > INT_MAX) capacity = INT_MAX;
    }
    auto* block = static_cast<unsigned char*>(std::realloc(m_pData, size_t(capacity)));
    // A failed realloc leaves the old block valid, so the members are changed only after this
    // test.
    if (!block) {
        cocos2d::log("MemBuffer::ensureSpace: cannot grow the block to %lld bytes", static_cast<long long>(capacity));
        return nullptr;
    }
    std::memset(block + m_nBufferSize, 0, size_t(capacity - m_nBufferSize));
    m_pData = block;
    m_nBufferSize = int(capacity);
    return m_pData + m_nDataSize;
}

int MemBuffer::append(const void* bytes, int n)
{
    if (!bytes || n <= 0) {
        if (n < 0) cocos2d::log("MemBuffer::append: negative size %d", n);
        return m_nDataSize;
    }
    unsigned char* end = ensureSpace(n);
    if (!end) return -1;
    std::memcpy(end, bytes, size_t(n));
    // The result is where the bytes begin, an offset that survives later growth.
    const int offset = m_nDataSize;
    m_nDataSize += n;
    return offset;
}

int MemBuffer::appendString(const char* text, int n, bool addNul)
{
    if (!text) return m_nDataSize;
    if (n == -1) {
        const size_t length = std::strlen(text);
        if (length > size_t(INT_MAX)) {
            cocos2d::log("MemBuffer::appendString: text too long");
            return -1;
        }
        n = int(length);
    }
    // INT_MAX is refused because adding the NUL would overflow the total.
    if (n < 0 || n == INT_MAX) {
        cocos2d::log("MemBuffer::appendString: bad size %d", n);
        return n < 0 ? m_nDataSize : -1;
    }
    // Room for the text and its NUL at once, so a failure adds neither.
    const int total = n + (addNul ? 1 : 0);
    // An empty text without NUL must not ask for room, as null would then look like a failure.
    if (total > 0 && !ensureSpace(total)) return -1;
    // For an empty text this returns the current size, which is where the NUL goes.
    const int offset = append(text, n);
    if (addNul) appendChar(0);
    return offset;
}

int MemBuffer::appendChar(int c)
{
    const unsigned char byte = static_cast<unsigned char>(c);
    return append(&byte, 1);
}

// Stores the bytes in the host's own order and size.
int MemBuffer::appendInt(int v) { return append(&v, int(sizeof(v))); }

// Stores the address itself, not what it points to; ownership does not change.
int MemBuffer::appendPointer(const void* p) { return append(&p, int(sizeof(p))); }

void MemBuffer::clear() { resize(0); }

void MemBuffer::resize(int n)
{
    if (n < 0) {
        cocos2d::log("MemBuffer::resize: negative size %d", n);
        return;
    }
    const int oldSize = m_nDataSize;
    if (m_nBufferSize < n) {
        // Growth is computed for n bytes from the start; realloc keeps the content.
        m_nDataSize = 0;
        // On failure the old size comes back and the content is unchanged, so callers detect it by
        // the size.
        if (!ensureSpace(n)) {
            m_nDataSize = oldSize;
            return;
        }
    }
    m_nDataSize = n;
    // Going from 10 bytes to 4 clears bytes 4 to 9, so old content does not reappear when the size
    // grows again.
    if (n < oldSize) std::memset(m_pData + n, 0, size_t(oldSize - n));
}

void MemBuffer::shrinkToFit()
{
    if (!m_pData || m_nBufferSize == m_nDataSize) return;
    // An empty buffer keeps a default block, because realloc to zero bytes has no portable result.
    const int capacity = m_nDataSize > 0 ? m_nDataSize : kDefaultCapacity;
    auto* block = static_cast<unsigned char*>(std::realloc(m_pData, size_t(capacity)));
    if (!block) {
        cocos2d::log("MemBuffer::shrinkToFit: cannot reallocate to %d bytes", capacity);
        return;
    }
    // Only reached when growing an empty buffer's block to 256 bytes.
    if (capacity > m_nBufferSize) std::memset(block + m_nBufferSize, 0, size_t(capacity - m_nBufferSize));
    m_pData = block;
    m_nBufferSize = capacity;
}

void MemBuffer::release()
{
    std::free(m_pData);
    m_pData = nullptr;
    m_nDataSize = 0;
    m_nBufferSize = 0;
}

// Null means no data, even when a block is allocated.
unsigned char* MemBuffer::getData() const { return m_nDataSize > 0 ? m_pData : nullptr; }

unsigned char* MemBuffer::getDataAt(int offset) const
{
    if (m_nDataSize <= 0) return nullptr;
    // An offset equal to the size is accepted and gives the end position, which must not be read.
    if (offset < 0 || offset > m_nDataSize) {
        cocos2d::log("MemBuffer::getDataAt: offset %d outside 0..%d", offset, m_nDataSize);
        return nullptr;
    }
    return m_pData + offset;
}

int MemBuffer::reserve(int n)
{
    if (n <= 0) return m_nDataSize;
    const int offset = m_nDataSize;
    if (int64_t(offset) + n > INT_MAX) {
        cocos2d::log("MemBuffer::reserve: %d more bytes exceed the largest block", n);
        return -1;
    }
    // This moves the data size too, unlike a vector's reserve: with 10 bytes held, reserve(4)
    // returns 10 and the size becomes 14.
    resize(offset + n);
    return m_nDataSize == offset + n ? offset : -1;
}

unsigned char* MemBuffer::detach(bool shrink)
{
    // Has to come before the pointer is taken, since realloc may move the block.
    if (shrink) shrinkToFit();
    unsigned char* block = m_pData;
    const bool hasData = m_nDataSize > 0;
    m_pData = nullptr;
    m_nDataSize = 0;
    m_nBufferSize = 0;
    if (!hasData) {
        std::free(block);
        return nullptr;
    }
    // The caller now owns the block and must release it with free().
    return block;
}

void MemBuffer::swap(MemBuffer& other)
{
    std::swap(m_pData, other.m_pData);
    std::swap(m_nDataSize, other.m_nDataSize);
    std::swap(m_nBufferSize, other.m_nBufferSize);
}

bool MemBuffer::loadFile(const char* path, bool keep, bool addNul, int* count)
{
    if (count) *count = 0;
    if (!keep) clear();
    if (!path) return false;
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        cocos2d::log("MemBuffer::loadFile: cannot open %s", path);
        return false;
    }
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
    // The limit leaves one byte spare for the optional NUL.
    if (length < 0 || std::fseek(file, 0, SEEK_SET) != 0 || length > long(INT_MAX - 1) - m_nDataSize) {
        cocos2d::log("MemBuffer::loadFile: cannot size %s", path);
        std::fclose(file);
        return false;
    }
    size_t read = 0;
    if (length > 0) {
        unsigned char* end = ensureSpace(int(length));
        if (!end) {
            std::fclose(file);
            return false;
        }
        read = std::fread(end, 1, size_t(length), file);
        // Counts what was really read, so a short read adds no unread bytes.
        m_nDataSize += int(read);
    }
    std::fclose(file);
    if (addNul) appendChar(0);
    if (count) *count = int(read);
    // A short read returns false, yet its bytes stay in the buffer and in count, which leaves out
    // the NUL.
    return read == size_t(length);
}

#pragma once
// A block of bytes allocated with malloc and owned by the record: freed when
// the record is cleared or destroyed, unless taken out first.

#include <sys/types.h>

namespace cocos2d {

class Data {
public:
    static const Data Null;

    Data() = default;
    Data(const Data& other);
    Data(Data&& other) noexcept;
    ~Data();

    Data& operator=(const Data& other);
    Data& operator=(Data&& other) noexcept;

    unsigned char* getBytes() const { return _bytes; }
    ssize_t getSize() const { return _size; }

    // Frees what the record holds and keeps a malloc'ed copy of the bytes.
    void copy(const unsigned char* bytes, ssize_t size);
    // Takes over a malloc'ed block WITHOUT freeing the block held before:
    // callers that took the bytes out call fastSet(nullptr, 0) to disown them.
    void fastSet(unsigned char* bytes, ssize_t size);
    // Frees the block; the record is null afterwards.
    void clear();
    bool isNull() const { return _bytes == nullptr || _size == 0; }
    // Hands the block to the caller (who frees it) and leaves the record null.
    unsigned char* takeBuffer(ssize_t* size = nullptr);

private:
    unsigned char* _bytes = nullptr;
    ssize_t _size = 0;
};

} // namespace cocos2d

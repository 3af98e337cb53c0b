#pragma once
// A growable block of raw bytes on the heap. Appends return the offset at which
// their bytes landed (find them again with getDataAt); the capacity doubles as
// it grows, and every byte beyond the used size is zero. The block may move
// when it grows, so pointers into it die then; offsets stay valid.

#include <cstddef>

class MemBuffer {
public:
    // -1: a 256-byte block; 0: no block; any other positive value: a block of
    // exactly that many bytes.
    explicit MemBuffer(int initial = -1);
    MemBuffer(const MemBuffer& other);
    MemBuffer& operator=(const MemBuffer& other);
    virtual ~MemBuffer();

    // Room for n more bytes; the end of the used bytes, or null when the block
    // cannot be allocated (or n is negative). The size does not change.
    unsigned char* ensureSpace(int n);

    // Each returns the offset of its first byte; a null source adds nothing
    // and returns the size; -1 when the block cannot grow.
    int append(const void* bytes, int n);
    int appendString(const char* text, int n = -1, bool addNul = false);
    int appendChar(int c);
    int appendInt(int v);
    int appendPointer(const void* p);

    void clear();
    void resize(int n);
    void shrinkToFit();
    void release();

    unsigned char* getData() const;
    int getDataSize() const { return m_nDataSize; }
    int getCapacity() const { return m_nBufferSize; }
    // Null while nothing is used, and for an offset outside 0..size.
    unsigned char* getDataAt(int offset) const;

    // n new zero bytes at the end; returns their offset (the size for n <= 0).
    int reserve(int n);
    // Hands the block to the caller, who releases it with free(); null when
    // it holds no data (the block is then freed). The buffer is left empty.
    unsigned char* detach(bool shrink = false);
    void swap(MemBuffer& other);

    // Appends the whole file (after clearing unless keep) and a NUL when
    // addNul; count receives the bytes read. True when the whole file was read.
    bool loadFile(const char* path, bool keep = false, bool addNul = false, int* count = nullptr);

private:
    unsigned char* m_pData = nullptr;
    int m_nDataSize = 0;
    int m_nBufferSize = 0;
};

/*
 * Scrambles and restores message frames without allocating. The head carries the length together
 * with its complement, so decoding can reject a damaged or wrongly keyed head. The body goes
 * through mirrorCopy(), which swaps words end for end and XORs each with the key; running it twice
 * restores the input. Bytes are handled in little-endian order on both kinds of host.
 */
#include "core/framecodec.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

inline uint32_t loadLE(const unsigned char* p)
{
    // memcpy allows p to have any alignment.
    uint32_t v;
    std::memcpy(&v, p, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}

inline void storeLE(unsigned char* p, uint32_t v)
{
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    std::memcpy(p, &v, 4);
}

} // namespace

void FrameCodec::encodeHead(unsigned char* dst, uint16_t frameLength)
{
    encodeHead(dst, frameLength, FrameConfig::key(), FrameConfig::headPerm());
}

void FrameCodec::encodeHead(unsigned char* dst, uint16_t frameLength, uint32_t key, const FrameConfig::HeadPerm& perm)
{
    // Length 0x0010 gives 0xFFEF0010 before the key. With key 0 and permutation 2, 0, 3, 1 the
    // bytes sent are EF 10 FF 00.
    const uint32_t word = (uint32_t(frameLength) | uint32_t(uint16_t(~frameLength)) << 16) ^ key;
    // Byte b of the word is its bits 8b..8b+7 (little-endian numbering).
    for (int i = 0; i < 4; ++i) dst[i] = static_cast<unsigned char>(word >> (8 * (perm[i] & 3)));
}

uint16_t FrameCodec::decodeHead(const unsigned char* src)
{
    return decodeHead(src, FrameConfig::key(), FrameConfig::headPerm());
}

uint16_t FrameCodec::decodeHead(const unsigned char* src, uint32_t key, const FrameConfig::HeadPerm& perm)
{
    uint32_t word = 0;
    // Puts each byte back at the position it was taken from. This needs a true permutation, or
    // some bytes of the word would stay zero.
    for (int i = 0; i < 4; ++i) word |= uint32_t(src[i]) << (8 * (perm[i] & 3));
    word ^= key;
    const uint16_t length = uint16_t(word);
    const uint16_t check = uint16_t(word >> 16);
    // An encoded length of 0 also yields 0, so callers cannot tell it from a failed check.
    return check == uint16_t(~length) ? length : 0;
}

void FrameCodec::encodeBody(unsigned char* words, int n)
{
    mirrorCopy(words, words, n, FrameConfig::key());
}

void FrameCodec::encodeBody(unsigned char* words, int n, uint32_t key)
{
    mirrorCopy(words, words, n, key);
}

void FrameCodec::mirrorCopy(unsigned char* dst, const unsigned char* src, int n, uint32_t key)
{
    if (!dst || !src || n <= 0) return;
    // For n = 14 there are w = 3 words: A B C becomes C B A, each XORed, and 2 bytes stay in
    // place.
    const int w = n / 4;
    int i = 0;
    int j = w - 1;
    // Both words of a pair are loaded before either is stored, so dst may be src.
#if defined(__SSE2__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const __m128i keys = _mm_set1_epi32(int(key));
    // At least eight words must remain, so that the front and back blocks of four do not overlap.
    // With 10 words this runs once and leaves words 4 and 5 to the loop below.
    for (; j - i >= 7; i += 4, j -= 4) {
        const __m128i front = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
        const __m128i back = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * (j - 3)));
        // The shuffle reverses the four words inside the block, completing the mirror order.
        const __m128i toFront = _mm_xor_si128(_mm_shuffle_epi32(back, _MM_SHUFFLE(0, 1, 2, 3)), keys);
        const __m128i toBack = _mm_xor_si128(_mm_shuffle_epi32(front, _MM_SHUFFLE(0, 1, 2, 3)), keys);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), toFront);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * (j - 3)), toBack);
    }
#endif
    for (; i < j; ++i, --j) {
        const uint32_t a = loadLE(src + 4 * i);
        const uint32_t b = loadLE(src + 4 * j);
        storeLE(dst + 4 * i, b ^ key);
        storeLE(dst + 4 * j, a ^ key);
    }
    // An odd word count leaves a middle word, which only takes the key.
    if (i == j) storeLE(dst + 4 * i, loadLE(src + 4 * i) ^ key);
    // The last n mod 4 bytes go as they are.
    if (dst != src) std::memcpy(dst + 4 * w, src + 4 * w, size_t(n - 4 * w));
}

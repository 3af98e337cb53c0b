/*
 * Turns payloads into frames and checks the heads of received ones. frame() puts the result of
 * head() in front of the payload and scrambles what follows; a reader goes the other way, with
 * readHead() for the length and scramble() again for the payload. Key and permutation are fixed at
 * construction, so the const methods share no changing state.
 */
#include "loopbackgame/wirecodec.h"

namespace loopback {

namespace {

uint32_t wordAt(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putWord(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

} // namespace

WireCodec::WireCodec(uint32_t key, const std::array<int, 4>& perm) : _key(key), _perm(perm)
{
    bool seen[4] = {false, false, false, false};
    _valid = true;
    for (int p : perm) {
        // The range tests must come first, because p then indexes seen. {0, 1, 1, 3} fails at the
        // second 1.
        if (p < 0 || p > 3 || seen[p]) {
            _valid = false;
            break;
        }
        seen[p] = true;
    }
    // The identity order keeps the indexing in head() and readHead() within four bytes even after
    // a bad permutation.
    if (!_valid) _perm = {0, 1, 2, 3};
}

Bytes WireCodec::head(uint16_t frameLength) const
{
    // Length 8 gives 0xFFF70008 before the key is applied.
    const uint32_t word = (uint32_t(frameLength) | uint32_t(uint16_t(~frameLength)) << 16) ^ _key;
    uint8_t plain[4];
    putWord(plain, word);
    Bytes out(4);
    for (int i = 0; i < 4; ++i) out[size_t(i)] = plain[_perm[size_t(i)]];
    return out;
}

uint16_t WireCodec::readHead(const uint8_t* headBytes) const
{
    uint8_t plain[4];
    // Undoes head(): there position i took byte _perm[i], here it goes back to that place.
    for (int i = 0; i < 4; ++i) plain[_perm[size_t(i)]] = headBytes[i];
    const uint32_t word = wordAt(plain) ^ _key;
    const uint16_t length = uint16_t(word & 0xFFFF);
    const uint16_t check = uint16_t(word >> 16);
    return uint16_t(length ^ check) == 0xFFFF ? length : 0;
}

void WireCodec::scramble(uint8_t* bytes, size_t count) const
{
    const size_t words = count / 4;
    // Without this return, words - 1 would wrap around to a huge index.
    if (words == 0) return;
    size_t low = 0;
    size_t high = words - 1;
    while (low < high) {
        // Both words are read before either is written, since each lands in the other's place.
        // Words a, b, c become c, b, a, each XORed with the key.
        const uint32_t a = wordAt(bytes + 4 * low);
        const uint32_t b = wordAt(bytes + 4 * high);
        putWord(bytes + 4 * low, b ^ _key);
        putWord(bytes + 4 * high, a ^ _key);
        ++low;
        --high;
    }
    if (low == high) putWord(bytes + 4 * low, wordAt(bytes + 4 * low) ^ _key);
}

Bytes WireCodec::frame(const Bytes& payload) const
{
    // The head has 16 bits for the length, so payload and head together must stay within 65535
    // bytes. A payload of 6 gives length 10, with one word scrambled and two bytes left plain.
    Bytes out = head(uint16_t(payload.size() + HEAD));
    out.insert(out.end(), payload.begin(), payload.end());
    scramble(out.data() + HEAD, payload.size());
    return out;
}

void WireCodec::putU16(Bytes& out, uint16_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void WireCodec::putU32(Bytes& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

Bytes WireCodec::message(int16_t code, const Bytes& body, bool endTag)
{
    Bytes out;
    putU16(out, uint16_t(code));
    out.insert(out.end(), body.begin(), body.end());
    if (endTag) putU16(out, 0x0303);
    return out;
}

} // namespace loopback

#pragma once
// The game's frame layout as the server side writes and reads it, written
// apart from the client's codec so that each checks the other:
//   bytes 0..3  head: the 32-bit little-endian word (length | ~length << 16),
//               XORed with the key, its bytes placed by the permutation
//               (position i of the head carries byte perm[i] of the word)
//   bytes 4..   payload, 32-bit little-endian words mirrored end for end and
//               XORed with the key; a middle word of an odd count is XORed in
//               place; the last length % 4 bytes go as they are.
// The length counts the head. Key and permutation are the server's settings.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace loopback {

using std::size_t;
using Bytes = std::vector<uint8_t>;

class WireCodec {
public:
    static constexpr int HEAD = 4;
    static constexpr int MAX_FRAME = 12288;

    // perm must hold 0..3 once each; isValid() tells whether it did.
    WireCodec(uint32_t key, const std::array<int, 4>& perm);

    bool isValid() const { return _valid; }
    uint32_t key() const { return _key; }

    // The whole frame of a payload.
    Bytes frame(const Bytes& payload) const;
    // The head of a frame of that total length.
    Bytes head(uint16_t frameLength) const;
    // The length a head carries, or 0 when its two halves do not match.
    uint16_t readHead(const uint8_t* head) const;
    // Mirroring in place; its own inverse.
    void scramble(uint8_t* bytes, size_t count) const;

    // A message: the 16-bit code, the body, and the end tag 0x0303 unless left out.
    static Bytes message(int16_t code, const Bytes& body = {}, bool endTag = true);
    static void putU16(Bytes& out, uint16_t value);
    static void putU32(Bytes& out, uint32_t value);

private:
    uint32_t _key;
    std::array<int, 4> _perm;
    bool _valid;
};

} // namespace loopback

/*
 * Converts bytes to Base64 text and back through one constant alphabet. Encoding packs three bytes
 * into a 24-bit number and cuts it into four 6-bit indexes; decoding maps characters back through
 * a 256-entry table built from that alphabet at compile time, so the two directions cannot
 * disagree.
 */
#include "core/database64.h"

#include <array>
#include <cstdint>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each byte in the alphabet, -1 for every other byte.
constexpr std::array<int8_t, 256> makeDecodeTable()
{
    std::array<int8_t, 256> table{};
    // Value 0 belongs to "A", so unused entries need a negative mark.
    for (auto& entry : table) entry = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = int8_t(i);
    return table;
}

constexpr std::array<int8_t, 256> kDecode = makeDecodeTable();

} // namespace

std::string DataBase64::EncodeData(const std::string& bytes)
{
    std::string text;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t group = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
        text += kAlphabet[group >> 18];
        text += kAlphabet[(group >> 12) & 63];
        text += kAlphabet[(group >> 6) & 63];
        text += kAlphabet[group & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One byte 0x41 becomes 0x410000, whose two top indexes are both 16, giving "QQ==".
        const uint32_t group = uint32_t(in[i]) << 16 | (rest == 2 ? uint32_t(in[i + 1]) << 8 : 0);
        text += kAlphabet[group >> 18];
        text += kAlphabet[(group >> 12) & 63];
        text += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

std::string DataBase64::DecodeData(const std::string& text)
{
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3 + 2);
    uint32_t group = 0;
    int count = 0;
    for (unsigned char c : text) {
        const int value = kDecode[c];
        if (value < 0) break; // "=" is outside the table too
        group = group << 6 | uint32_t(value);
        if (++count == 4) {
            bytes += char(group >> 16);
            bytes += char(group >> 8);
            bytes += char(group);
            group = 0;
            count = 0;
        }
    }
    // A single left-over character carries only 6 bits, less than a byte, and is dropped.
    if (count >= 2) {
        // Aligns the group as the encoder had it: "QQ" gives 0x410, shifted by 12 to 0x410000,
        // hence byte 0x41.
        group <<= 6 * (4 - count);
        bytes += char(group >> 16);
        if (count == 3) bytes += char(group >> 8);
    }
    return bytes;
}

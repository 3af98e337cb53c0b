#pragma once
// The frame format of every message block exchanged with the game server:
// a 4-byte scrambled head (frame length, its one's complement, XORed with the
// frame key, bytes reordered by the head permutation) followed by the payload
// scrambled in 32-bit little-endian words (word mirroring). The forms without
// key and permutation use the current FrameConfig values.

#include <cstdint>

#include "core/frameconfig.h"

class FrameCodec {
public:
    static constexpr int HEAD_SIZE = 4;

    static int headSize() { return HEAD_SIZE; }

    static void encodeHead(unsigned char* dst, uint16_t frameLength);
    static void encodeHead(unsigned char* dst, uint16_t frameLength, uint32_t key, const FrameConfig::HeadPerm& perm);

    // The frame length when the check holds, else 0.
    static uint16_t decodeHead(const unsigned char* src);
    static uint16_t decodeHead(const unsigned char* src, uint32_t key, const FrameConfig::HeadPerm& perm);

    // Word mirroring in place over n payload bytes; its own inverse, so
    // encodeBody and decodeBody are the same operation. n < 4 leaves the bytes.
    static void encodeBody(unsigned char* words, int n);
    static void encodeBody(unsigned char* words, int n, uint32_t key);
    static void decodeBody(unsigned char* words, int n) { encodeBody(words, n); }
    static void decodeBody(unsigned char* words, int n, uint32_t key) { encodeBody(words, n, key); }
    // The same mirroring while copying n bytes from src to dst, which are the
    // same buffer or do not overlap.
    static void mirrorCopy(unsigned char* dst, const unsigned char* src, int n, uint32_t key);
};

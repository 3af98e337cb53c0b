#pragma once
// The two protocol constants of the frame codec: the frame key and the head
// permutation. They must equal the server's. The defaults below are the
// shipped values; the launcher may override them from its configuration
// before the first connection. The values are never written to the log.

#include <array>
#include <atomic>
#include <cstdint>

class FrameConfig {
public:
    // Position i of a scrambled head holds byte perm[i] of the keyed head word
    // (bytes numbered in little-endian order).
    using HeadPerm = std::array<uint8_t, 4>;

    static constexpr uint32_t DEFAULT_KEY = 0x6B2E93D1u;
    static constexpr HeadPerm DEFAULT_HEAD_PERM = {{2, 0, 3, 1}};

    static uint32_t key() { return _key.load(std::memory_order_relaxed); }
    static HeadPerm headPerm()
    {
        const uint32_t packed = _perm.load(std::memory_order_relaxed);
        return HeadPerm{{uint8_t(packed), uint8_t(packed >> 8), uint8_t(packed >> 16), uint8_t(packed >> 24)}};
    }

    static void setKey(uint32_t key);
    // Refused (false, logged without the values) unless perm holds each of
    // 0, 1, 2 and 3 exactly once.
    static bool setHeadPerm(const std::array<int, 4>& perm);
    static void restoreDefaults();

    static bool isPermutation(const std::array<int, 4>& perm);

private:
    static constexpr uint32_t pack(const HeadPerm& perm)
    {
        return uint32_t(perm[0]) | uint32_t(perm[1]) << 8 | uint32_t(perm[2]) << 16 | uint32_t(perm[3]) << 24;
    }

    // Atomics so that a loopback server thread in the same process can read
    // them while a test sets them; relaxed loads cost a plain load.
    static std::atomic<uint32_t> _key;
    static std::atomic<uint32_t> _perm;
};

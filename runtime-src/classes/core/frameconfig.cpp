/*
 * Stores the frame key and head permutation as two independent atomics, checking a permutation
 * before it replaces the current one.
 */
#include "core/frameconfig.h"

#include "cocos2d.h"

// Constant-initialised, so they hold their values before any dynamic
// initialiser of another file can read them.
std::atomic<uint32_t> FrameConfig::_key{FrameConfig::DEFAULT_KEY};
// Packed into one word so that readers get a whole permutation: 2, 0, 3, 1 is stored as
// 0x01030002.
std::atomic<uint32_t> FrameConfig::_perm{FrameConfig::pack(FrameConfig::DEFAULT_HEAD_PERM)};

void FrameConfig::setKey(uint32_t key) { _key.store(key, std::memory_order_relaxed); }

bool FrameConfig::isPermutation(const std::array<int, 4>& perm)
{
    unsigned seen = 0;
    for (int p : perm) {
        // The range test must come before the shift, which is undefined for negative counts.
        if (p < 0 || p > 3) return false;
        seen |= 1u << p;
    }
    // A duplicate leaves a bit unset: 0, 0, 1, 2 gives 7, not 15.
    return seen == 0xF;
}

bool FrameConfig::setHeadPerm(const std::array<int, 4>& perm)
{
    if (!isPermutation(perm)) {
        cocos2d::log("FrameConfig::setHeadPerm: refused, not a permutation of 0..3");
        return false;
    }
    _perm.store(pack(HeadPerm{{uint8_t(perm[0]), uint8_t(perm[1]), uint8_t(perm[2]), uint8_t(perm[3])}}),
                std::memory_order_relaxed);
    return true;
}

void FrameConfig::restoreDefaults()
{
    _key.store(DEFAULT_KEY, std::memory_order_relaxed);
    _perm.store(pack(DEFAULT_HEAD_PERM), std::memory_order_relaxed);
}

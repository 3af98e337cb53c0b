#pragma once
// FNV-1a, 64 bits: a quick, stable hash for names and keys (not for
// anything an attacker chooses). `hash` continues an earlier hash.

#include <cstddef>
#include <cstdint>

namespace cocos2d {

constexpr uint64_t kFnv1aOffset = 0xcbf29ce484222325ULL;

inline uint64_t fnv1a(const void* bytes, size_t size, uint64_t hash = kFnv1aOffset)
{
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < size; ++i) {
        hash ^= p[i];
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

} // namespace cocos2d

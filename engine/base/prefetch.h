#pragma once

#include <cstddef>
#include <cstdint>

namespace cocos2d {

// Asks for every cache line of [first, first + bytes) ahead of its use.
inline void prefetchRange(const void* first, size_t bytes)
{
    constexpr uintptr_t kLineBytes = 64;
    const auto begin = reinterpret_cast<uintptr_t>(first) & ~(kLineBytes - 1);
    const auto end = reinterpret_cast<uintptr_t>(first) + bytes;
    for (uintptr_t line = begin; line < end; line += kLineBytes)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
}

} // namespace cocos2d

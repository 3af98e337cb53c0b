#pragma once
// A map record of the game server (message 0x7F28): three texts and five
// integers in message order.

#include <array>
#include <cstdint>
#include <string>

struct NetMapRecord {
    std::array<std::string, 3> texts;
    std::array<int32_t, 5> values{};
};

#pragma once
// A map cell record of the game server (message 0x7F64): three texts and five
// integers in message order. texts[0] is the id of the map it belongs to,
// values[0] and values[1] a cell (x, y), values[3] a kind (2: the cell stays
// walkable). The rest is kept as received.

#include <array>
#include <cstdint>
#include <string>

struct MapCellRecord {
    std::array<std::string, 3> texts;
    std::array<int32_t, 5> values{};
};

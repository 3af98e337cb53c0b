#include "demomap.h"

#include <cstddef>

namespace {

struct Box {
    int x0, y0, x1, y1; // inclusive
    bool holds(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// The ruin north-west of the start (with a door in each long wall), a long
// wall to the east with a gate, and pillars.
constexpr Box kWalls[] = {
    {12, 8, 40, 9},   {12, 22, 24, 23}, {29, 22, 40, 23}, {12, 8, 13, 23},  {39, 8, 40, 14},
    {39, 18, 40, 23}, {72, 4, 73, 26},  {72, 31, 73, 55}, {52, 12, 53, 13}, {58, 12, 59, 13},
    {64, 12, 65, 13}, {22, 44, 23, 45}, {28, 44, 29, 45}, {34, 44, 35, 45}, {82, 40, 88, 41},
};
// The grove: an avatar standing there is drawn see-through.
constexpr Box kGrove = {50, 30, 58, 38};

} // namespace

uint8_t DemoMap::cell(int x, int y)
{
    if (x < 0 || y < 0 || x >= WIDTH || y >= HEIGHT) return BLOCKED;
    for (const Box& wall : kWalls) {
        if (wall.holds(x, y)) return BLOCKED;
    }
    return kGrove.holds(x, y) ? TRANSLUCENT : 0;
}

std::vector<uint8_t> DemoMap::cells()
{
    std::vector<uint8_t> out;
    out.reserve(size_t(WIDTH) * HEIGHT);
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) out.push_back(cell(x, y));
    }
    return out;
}

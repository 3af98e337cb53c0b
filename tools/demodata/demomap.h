#pragma once
// The demo map's cells: 96 x 60 cells (4608 x 1920 pixels, four by three
// screens of 1136 x 640), open ground with a free border three cells wide,
// the walls of a ruin and a long wall with a gate, a few pillars, and a
// grove of translucent cells beside the start. The artwork draws its ground
// from these cells and the scripted session walks its monsters on them.

#include <cstdint>
#include <vector>

class DemoMap {
public:
    static constexpr int WIDTH = 96;
    static constexpr int HEIGHT = 60;
    // Cell bits as the map file holds them.
    static constexpr uint8_t BLOCKED = 1;
    static constexpr uint8_t TRANSLUCENT = 2;
    // Where the own role enters the map.
    static constexpr int START_X = 44;
    static constexpr int START_Y = 34;

    // The cell byte; 1 (blocked) outside the map.
    static uint8_t cell(int x, int y);
    static bool isFree(int x, int y) { return (cell(x, y) & BLOCKED) == 0; }
    // Every cell, row by row from the top.
    static std::vector<uint8_t> cells();
};

#pragma once
// Draws the demo's avatar sheets: for every body look and action state
// (0 stand, 1 walk, 2 run, 3 fight stance, 4 attack, 5 cast, 6 hurt, 7 die)
// one sheet cloth/<look * 100 + state>.png of eight direction rows, and its
// entry in the cloth frame table. Every figure shows where it faces: a face
// (or the back of the head) and an arrow on the ground.

#include <string>

#include "frametablewriter.h"

class AvatarArtist {
public:
    static constexpr int STATES = 8;
    static constexpr int DIRS = 8;
    // Frames per direction of each state.
    static int framesOf(int state);

    // Writes the sheets under folder and adds their entries to the table;
    // false when a file cannot be written.
    static bool write(const std::string& folder, FrameTableWriter& table);
};

#pragma once
// Writes the avatar animation set used by the world tests and benchmarks into
// a folder: for every part folder and look listed below, one PNG sprite sheet
// per action state (look x 100 + state, states 0 to 7), a binary frame table
// per part type (biz/avatar<type>.bin) with eight directions of FRAMES frames
// each, and the shadow, loading and missing-look pictures under picicon/.
// Every byte follows the published layouts; nothing here uses the client.

#include <string>
#include <vector>

class AvatarSheetWriter
{
public:
    static constexpr int DIRS = 8;
    static constexpr int FRAMES = 6;
    static constexpr int CELL = 8;
    static constexpr int STATES = 8;

    struct Look {
        int part; // the part type, the index of its folder
        const char* folder;
        int look;
        // Look 11 has frame tables but no pictures: tests add them later.
        bool pictures = true;
    };

    // The looks written: players 10 (body), 20 (weapon), 30 (mount),
    // 40 (wing), 50 to 80 (parts 5 to 8); monsters 30001 and 30000; the
    // simplified player 20000 / 59997 / 40402; the transformed weapon 50999
    // and its body 60; look 11 without pictures.
    static const std::vector<Look>& looks();
    // The table file of a part type, relative to the folder.
    static std::string tablePath(int part);

    // False when a file could not be written.
    static bool write(const std::string& folder);
};

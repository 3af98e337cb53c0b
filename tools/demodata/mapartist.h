#pragma once
// Writes the demo map as the resource server has it: the map file, its
// ground tiles (JPEG, 512 x 256 map pixels each, painted from the map's
// cells so that what blocks looks like a wall) and its minimap, plus the
// black tile. The map's safe-area point picture goes with the local artwork.

#include <string>

class MapArtist {
public:
    // The served part under httpFolder; false when a file cannot be written.
    static bool writeServed(const std::string& httpFolder);
    // The safe-area point picture under resFolder.
    static bool writeLocal(const std::string& resFolder);
    // Tile columns and rows that cover the map.
    static int tileColumns();
    static int tileRows();
};

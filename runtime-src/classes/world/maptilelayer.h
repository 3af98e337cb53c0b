#pragma once
// Streams a map's ground tiles (one picture file per tile, fetched on demand)
// onto the map's layer: sprites only for the tiles in and around the view,
// sprites that scroll out go to a pool for reuse, missing files and textures
// are requested, and one call puts at most one new tile on the layer, so
// scrolling into a new area spreads its work over frames.
//
// Tile (column c, row r) covers map pixels from (c * gridW, r * gridH) counted
// from the map's top-left corner; its sprite is anchored top-left at engine
// position (c * gridW, PixesHeight - r * gridH).
//
// A tile picture that does not decode, or is larger than twice the tile size
// of the moment in either direction (checked from its header before it is
// decoded), is not loaded again while the layer lives: a downloaded one is
// removed and its path marked failed in the fetcher, as a failed download
// is. Main thread only.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/imagelimit.h"

namespace cocos2d {
class Sprite;
class Texture2D;
} // namespace cocos2d

class LoadEvent;
class PixesMap;

class MapTileLayer
{
public:
    // The sizes follow the map's pixel and window sizes and the tile size of
    // this moment. The two integers are the map file's header words, unused.
    MapTileLayer(PixesMap* map, int wordA, int wordB);
    // Releases the sprites; the map has taken them off its layer first.
    ~MapTileLayer();
    MapTileLayer(const MapTileLayer&) = delete;
    MapTileLayer& operator=(const MapTileLayer&) = delete;

    // x: map-pixel x of the view's left edge; y: pixels from the map's top
    // edge down to the view's top edge.
    void updateView(int x, int y);

    unsigned columns() const { return _columns; }
    unsigned rows() const { return _rows; }
    unsigned windowColumns() const { return _windowColumns; }
    unsigned windowRows() const { return _windowRows; }
    size_t tilesInUse() const { return _inUse.size(); }
    size_t pooledSprites() const { return _pool.size(); }

    // "map/<file>/<file>_r<row + 1>_c<column + 1>.jpg".
    static std::string tileName(const std::string& mapFile, int column, int row);
    static const char* const BLACK_TILE;
    // The largest tile picture taken at the tile size of this moment.
    static cocos2d::ImageLimit tileLimit();

private:
    void recycle(int64_t c0, int64_t r0);
    std::string pictureFor(int column, int row) const;
    bool place(int column, int row);
    void requestTexture(const std::string& name);
    void onTextureLoaded(const std::string& name, cocos2d::Texture2D* texture);

    // The map that owns this tile layer and deletes it before itself.
    PixesMap* _map;
    unsigned _columns = 0;
    unsigned _rows = 0;
    std::vector<uint8_t> _loaded;
    unsigned _windowColumns = 0;
    unsigned _windowRows = 0;
    // Each sprite retained here, so one a script takes off the map's layer
    // stays valid.
    std::vector<cocos2d::Sprite*> _inUse;
    std::vector<cocos2d::Sprite*> _pool;
    // Texture loads under way, one retained active event per picture.
    std::unordered_map<std::string, LoadEvent*> _loading;
    // Pictures whose texture load ended without a texture.
    std::unordered_set<std::string> _undecodable;
};

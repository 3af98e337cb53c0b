#pragma once
// The map the player is on: its size in cells (48 x 32 pixels each) and
// pixels, the walkability grid read from the map file "map/<file>.mapo", a
// second grid marking the cells where other ghosts stand, nine switch bytes,
// the view's screen point, the drawing program shared with the avatars and
// the drawing side (the layer it is attached to).
//
// The map file, little-endian: int16 version (4), uint16 word A, uint16 word
// B, uint16 width, uint16 height, int8 flag, int32 count, then count bytes of
// (uint8 value, uint8 length) runs filling the cells row by row from the top.
//
// Callbacks that outlive a call (file fetches) hold the map's liveness token
// and do nothing once the map is gone. Main thread only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "cocos2d.h"
#include "net/mapcellrecord.h"
#include "net/netmaprecord.h"
#include "scripting/lua/luatrackedobject.h"
#include "world/blackinfo.h"

class MapTileLayer;

// What getLogicState reports of a cell.
enum MapCellState : int {
    MAP_CELL_OPEN = 0,
    MAP_CELL_BLOCKED = 1, // blocked, or outside the map
    MAP_CELL_TRANSLUCENT = 2,
    MAP_CELL_MARKED = 3,
};

class PixesMap : public cocos2d::LuaTrackedObject {
public:
    static constexpr int CELL_WIDTH = 48;
    static constexpr int CELL_HEIGHT = 32;
    static constexpr int SWITCH_COUNT = 9;
    static constexpr int FILE_VERSION = 4;
    static constexpr int HEADER_SIZE = 15;
    static constexpr unsigned DEFAULT_MAX_SIDE = 4096;
    // The longest map file name, a file name's limit on common file systems.
    static constexpr size_t MAX_MAP_FILE_NAME = 255;
    // Ghost-block bits.
    static constexpr uint8_t GHOST_PLAYER = 1;
    static constexpr uint8_t GHOST_OTHER = 2;
    // The minimap backdrop's local z on the layer, below the tiles' 0.
    static constexpr int MINIMAP_Z = -1;
    static constexpr const char* SAFE_AREA_PICTURE = "picicon/safearea_point.png";

    using Completion = std::function<void(bool loaded)>;
    // Expires when the map is deleted.
    using Liveness = std::weak_ptr<const bool>;

    // The largest width or height in cells a map file may give; a larger one
    // fails the load. A setting, for the whole process.
    static void setMaxSide(unsigned cells);
    static unsigned getMaxSide();

    // The ground-tile size in pixels (512 x 256 at start), shared by every map.
    // Refused with a log line: a zero side, a side above INT_MAX, and a size
    // that would give the largest map loaded (getMaxSide) more tiles than cells.
    static void setGridSize(unsigned width, unsigned height);
    static unsigned getGridWidth();
    static unsigned getGridHeight();

    PixesMap();
    ~PixesMap() override;
    PixesMap(const PixesMap&) = delete;
    PixesMap& operator=(const PixesMap&) = delete;

    // Whether a map file name may name files: one path segment of 1 to
    // MAX_MAP_FILE_NAME bytes, not "." or "..", without '/', '\\', NUL or
    // another control byte. The name becomes part of the map's and its tiles'
    // paths, so it must not lead out of the map folder.
    static bool isPlainMapFile(const std::string& mapFile);

    // Keeps the three names and the window size and fetches "map/" + mapFile +
    // ".mapo"; the result arrives through completion, once, possibly before
    // InitMap returns. A map file that is not a plain name completes with
    // false at once and fetches nothing. Always true.
    bool InitMap(const std::string& mapId, const std::string& mapName, const std::string& mapFile,
                 Completion completion = nullptr);
    // Parses a whole map file into the grids and sizes; false (logged) when it
    // is not a map this client reads. The reader behind InitMap.
    bool loadMapData(const unsigned char* data, size_t size);

    // x: map-pixel x of the view's left edge; y: pixels from the map's top
    // edge down to the view's top edge.
    virtual void render(int x, int y);
    // Puts the minimap backdrop (under the tiles) and the ground tiles on
    // layer, which it retains. A map already on a layer stays on it.
    void attach(cocos2d::Node* layer);
    // Takes everything off the layer and forgets it; the switches stay.
    void detach();
    // The script's collector dropped a map the script made and still owned:
    // detached at once, freed through DeferredDelete.
    void collectedByScript();
    MapTileLayer* getTileLayer() const { return _tileLayer.get(); }

    bool Attached() const { return _attached; }
    int LogicWidth() const { return _logicWidth; }
    int LogicHeight() const { return _logicHeight; }
    int PixesWidth() const { return _pixesWidth; }
    int PixesHeight() const { return _pixesHeight; }
    // The local z order on the ghost layer of a node at map-pixel height y:
    // PixesHeight minus y, so what stands lower is drawn over what stands
    // higher; saturated for a node far outside the map.
    int depthAt(float y) const;
    std::string MapID() const { return _mapId; }
    std::string MapName() const { return _mapName; }
    const std::string& mapFile() const { return _mapFile; }
    cocos2d::Vec2 ScreenPoint() const { return _screenPoint; }
    void setScreenPoint(const cocos2d::Vec2& point) { _screenPoint = point; }
    float windowWidth() const { return _windowWidth; }
    float windowHeight() const { return _windowHeight; }
    cocos2d::Node* getLayer() const { return _layer; }
    int version() const { return _version; }
    int headerWordA() const { return _headerWordA; }
    int headerWordB() const { return _headerWordB; }
    int headerFlag() const { return _headerFlag; }

    // Cells outside the map (negative numbers passed as unsigned too) are 1.
    MapCellState getLogicState(unsigned x, unsigned y) const;
    // Whether the cell may not be entered: outside, a ghost not waived by its
    // switch, or a blocked cell.
    bool getLogicBlock(unsigned x, unsigned y);

    // The grids behind getLogicBlock, for many look-ups in a row (the path
    // finder): taking the view brings the ghost grid up to date once. It stays
    // valid while the map is neither reloaded nor deleted and reads the ghost
    // grid as it is, so it belongs to one frame.
    struct BlockView {
        const uint8_t* cells = nullptr;
        const uint8_t* ghosts = nullptr;
        uint8_t ghostMask = 0; // the ghost bits their switches leave blocking
        unsigned width = 0;    // 0 x 0 before a map is loaded: all outside
        unsigned height = 0;

        bool blocked(unsigned x, unsigned y) const
        {
            return x >= width || y >= height || blockedAt(size_t(y) * width + x);
        }
        // An in-map cell by its index y * width + x.
        bool blockedAt(size_t index) const { return ((cells[index] & 1) | (ghosts[index] & ghostMask)) != 0; }
    };
    BlockView blockView();
    // Inclusive of one past the last cell: x <= LogicWidth, y <= LogicHeight.
    bool posIsInMap(unsigned x, unsigned y) const;

    // ORs bits into an in-map cell's ghost-block byte; clearGhostBlock zeroes
    // the grid. Both do nothing before a map is loaded.
    void setGhostBlock(unsigned x, unsigned y, uint8_t bits);
    void clearGhostBlock();

    // Switch 0 waives player ghosts, switch 1 other ghosts; 2 to 8 are the
    // scripts'. An index of 9 or more reads false and is not written.
    void setSwitch(uint16_t index, bool on);
    bool getSwitch(uint16_t index) const;

    void initSafeArea(int x, int y, int range, const std::string& picture);
    void startFadeSprite(cocos2d::Node* sprite);

    // Kept only for this map's id; marks the cell blocked unless its kind is 2.
    void addMapCellRecord(const MapCellRecord& record);
    void addMapRecord(const NetMapRecord& record);
    const std::vector<MapCellRecord>& getCellRecords() const { return _cellRecords; }

    // "" when the tile is not listed.
    std::string getBlackTileName(int column, int row) const;
    // Fetches and reads "map/<name>/<name>.black".
    void loadBlackList(const std::string& name);
    // Reads the text of a black-tile list into the black-tile map.
    void readBlackList(const std::string& text);

    Liveness livenessToken() const { return _alive; }

    // The number of the minimap picture; written by the network client.
    int minimapId = 0;
    // Written by the network client for the safe-area message; shown by
    // initSafeArea, cleared by detach.
    struct SafeArea {
        int x = 0;
        int y = 0;
        int range = 0;
        bool shown = false;
    } safeArea;
    // The drawing program the avatars copy to their sprites. The program
    // cache owns it and keeps its programs for the life of the process.
    cocos2d::GLProgram* glProgram = nullptr;

private:
    void onMapFetched(bool present, const std::string& file, const Completion& completion);
    void onMinimapFetched(const std::string& file, unsigned attachment);
    void onMinimapLoaded(const std::string& file, cocos2d::Texture2D* texture, unsigned attachment);
    size_t cellIndex(unsigned x, unsigned y) const { return size_t(y) * size_t(_logicWidth) + x; }
    bool inMap(unsigned x, unsigned y) const { return x < unsigned(_logicWidth) && y < unsigned(_logicHeight); }

    int _version = 0;
    std::string _mapId;
    std::string _mapName;
    std::string _mapFile;
    float _windowWidth = 0.0f;
    float _windowHeight = 0.0f;
    int _logicWidth = 0;
    int _logicHeight = 0;
    int _pixesWidth = 0;
    int _pixesHeight = 0;
    cocos2d::Vec2 _screenPoint;
    cocos2d::Node* _layer = nullptr;
    std::array<uint8_t, SWITCH_COUNT> _switches{};
    std::unique_ptr<uint8_t[]> _ghostBlocks;
    std::unique_ptr<uint8_t[]> _cells;
    int _headerWordA = 0;
    int _headerWordB = 0;
    int _headerFlag = 0;
    std::unique_ptr<MapTileLayer> _tileLayer;
    std::vector<MapCellRecord> _cellRecords;
    bool _attached = false;
    // The downloaded map file was read into this map while it was checked.
    bool _readByCheck = false;
    // Counts attaches, so a picture fetched for an earlier one is dropped.
    unsigned _attachCount = 0;
    std::unordered_map<int, std::unique_ptr<BlackInfo>> _blackTiles;
    std::shared_ptr<const bool> _alive = std::make_shared<const bool>(true);
};

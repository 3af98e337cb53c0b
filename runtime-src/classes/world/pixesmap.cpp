/*
 * Holds one map: fetches its file, unpacks the cells, answers whether a cell is blocked and puts
 * the minimap, tiles and safe area on a layer. InitMap starts the fetch, loadMapData fills the
 * cells, and attach follows once they are there, because it hands over values from the file
 * header. Blocking combines two arrays of equal size: the file's cell bits, to which server
 * records add, and the ghost bits, which are wiped and set again as a whole. Fetches and decodes
 * finish later through callbacks, so each of these first tests a liveness token before it touches
 * the map. The side limit and grid size are shared by all maps.
 */
#include "world/pixesmap.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "assets/cachemanager.h"
#include "assets/pathcheck.h"
#include "assets/picturelimits.h"
#include "assets/resourcefetcher.h"
#include "core/deferreddelete.h"
#include "core/systemutil.h"
#include "world/ghostmanager.h"
#include "world/maptilelayer.h"

using cocos2d::FileUtils;

namespace {

unsigned g_maxSide = PixesMap::DEFAULT_MAX_SIDE;
unsigned g_gridWidth = 512;
unsigned g_gridHeight = 256;

// Little-endian fields of a byte block that is known to be long enough.
uint16_t readU16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }

// The bytes are widened to unsigned before the shift, so a high top byte never shifts into a sign
// bit. Bytes 10 27 00 00 (hex) give 0x2710, which is 10000. Reading byte by byte also allows the
// field to sit at an odd offset, as the run count does.
int32_t readI32(const unsigned char* p)
{
    const uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    return int32_t(v);
}

// column * 1000 + row, wrapping like the 32-bit integers of the list's format.
int blackKey(int column, int row) { return int(uint32_t(column) * 1000u + uint32_t(row)); }

std::string mapPath(const std::string& file) { return "map/" + file + ".mapo"; }

} // namespace

// Takes effect for maps read and grid sizes checked from now on; a loaded map or an accepted grid
// size is not examined again.
void PixesMap::setMaxSide(unsigned cells) { g_maxSide = cells; }

unsigned PixesMap::getMaxSide() { return g_maxSide; }

// A refused call leaves both sides as they were; width and height change only together, at the
// end.
void PixesMap::setGridSize(unsigned width, unsigned height)
{
    // The tile layer divides by both; a negative script number arrives huge.
    if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX) {
        cocos2d::log("PixesMap::setGridSize refused %u x %u, keeping %u x %u", width, height, g_gridWidth,
                     g_gridHeight);
        return;
    }
    // The tile layer keeps a flag per tile: tiles smaller than a cell would
    // give the largest map more flags than cells (1 x 1 on 4096 x 4096 cells:
    // 25 GB of them).
    // Map files give each side in 16 bits.
    const uint64_t side = std::clamp(g_maxSide, 1u, unsigned(UINT16_MAX));
    // Rounded up, so a partly covered tile at the edge counts: 1000 pixels over tiles 512 wide
    // give (1000 + 511) / 512 = 2 columns. The 64-bit side keeps the products from wrapping.
    const uint64_t columns = (side * CELL_WIDTH + width - 1) / width;
    const uint64_t rows = (side * CELL_HEIGHT + height - 1) / height;
    if (columns * rows > side * side) {
        cocos2d::log("PixesMap::setGridSize refused %u x %u, keeping %u x %u: a map of %u x %u cells would need %llu "
                     "tiles, more than its cells",
                     width, height, g_gridWidth, g_gridHeight, unsigned(side), unsigned(side),
                     static_cast<unsigned long long>(columns * rows));
        return;
    }
    g_gridWidth = width;
    g_gridHeight = height;
}

unsigned PixesMap::getGridWidth() { return g_gridWidth; }

unsigned PixesMap::getGridHeight() { return g_gridHeight; }

// The name becomes part of a path under map/, so separators and the two dot names are refused,
// which keeps the file inside that folder.
bool PixesMap::isPlainMapFile(const std::string& mapFile)
{
    if (mapFile.empty() || mapFile.size() > MAX_MAP_FILE_NAME || mapFile == "." || mapFile == "..") return false;
    // Read as unsigned char so that the bytes of UTF-8 names, 0x80 and above, do not turn negative
    // and fall under the control-character test.
    for (const unsigned char c : mapFile) {
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

PixesMap::PixesMap()
{
    // This shader applies only the projection matrix, so vertices drawn with it must already carry
    // the model-view transform.
    glProgram = cocos2d::GLProgramCache::getInstance()->getGLProgram(
        cocos2d::GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
}

PixesMap::~PixesMap()
{
    _cellRecords.clear();
    // Gives back the reference that attach took on the layer; does nothing when the map is on
    // none.
    detach();
    _blackTiles.clear();
}

// The return value is true even for a refused name; the outcome comes only through the completion.
// For a refused name the completion runs before this returns, and it is not called at all when the
// map is deleted while the fetch is under way.
bool PixesMap::InitMap(const std::string& mapId, const std::string& mapName, const std::string& mapFile,
                       Completion completion)
{
    // Stored before the file name is judged, so addMapCellRecord matches records by this id even
    // while no cells are loaded.
    _mapId = mapId;
    _mapName = mapName;
    _mapFile = mapFile;
    const cocos2d::Size window = cocos2d::Director::getInstance()->getWinSize();
    _windowWidth = window.width;
    _windowHeight = window.height;

    // The name comes from the server or a script: only a plain name names files.
    if (!isPlainMapFile(mapFile)) {
        cocos2d::log("PixesMap::InitMap refused map file:%s", mapFile.c_str());
        if (completion) completion(false);
        return true;
    }
    _readByCheck = false;
    // The callbacks hold a bare this, and the token does not keep the map alive; it only tells
    // them that the map is gone.
    Liveness alive = livenessToken();
    // A download is read before it takes its name, so an unreadable map is
    // never kept; this map then needs no second read.
    auto check = [alive, this](const std::string& staged) {
        if (alive.expired()) return true; // the map that asked is gone: its next reader judges
        const cocos2d::Data data = FileUtils::getInstance()->getDataFromFile(staged);
        _readByCheck = data.getSize() > 0 && loadMapData(data.getBytes(), size_t(data.getSize()));
        return _readByCheck;
    };
    ResourceFetcher::getInstance()->fetchChecked(mapPath(mapFile), check,
                                                 [alive, this, mapFile, completion](bool present) {
                                                     if (alive.expired()) return;
                                                     onMapFetched(present, mapFile, completion);
                                                 });
    return true;
}

// When the check has already loaded the cells, nothing is read again; a present file that it did
// not load is read here. An absent file goes straight to the completion with false.
void PixesMap::onMapFetched(bool present, const std::string& file, const Completion& completion)
{
    bool loaded = present && _readByCheck;
    if (present && !loaded) {
        const cocos2d::Data data = FileUtils::getInstance()->getDataFromFile(mapPath(file));
        if (data.getSize() > 0) {
            loaded = loadMapData(data.getBytes(), size_t(data.getSize()));
        } else {
            cocos2d::log("PixesMap::InitMap cannot read %s", mapPath(file).c_str());
        }
    }
    // A downloaded map that cannot be read is not kept for later runs: it
    // counts as a failed download, and a healthy server is asked again next run.
    if (present && !loaded) ResourceFetcher::getInstance()->rejectDownloaded(mapPath(file));
    // The completion may delete this map: nothing of it is touched afterwards.
    if (completion) completion(loaded);
}

// Everything is parsed into locals and stored in the members only at the end, so a refused file
// leaves the previous map intact. The fields read are the version at byte 0, two words at 2 and 4,
// width at 6, height at 8, a flag at 10 and the run count at 11; HEADER_SIZE must cover all of
// them, as this length test is their only bounds check.
bool PixesMap::loadMapData(const unsigned char* data, size_t size)
{
    if (!data || size < size_t(HEADER_SIZE)) {
        cocos2d::log("PixesMap::loadMapData the file is shorter than its header (%zu bytes)", size);
        return false;
    }
    const int version = int16_t(readU16(data));
    if (version != FILE_VERSION) {
        cocos2d::log("PixesMap::loadMapData version %d, expected %d", version, FILE_VERSION);
        return false;
    }
    const unsigned width = readU16(data + 6);
    const unsigned height = readU16(data + 8);
    // Tested before the arrays are allocated, so a file cannot ask for more memory than the limit
    // allows. A side of 0 passes and gives a map without cells.
    if (width > g_maxSide || height > g_maxSide) {
        cocos2d::log("PixesMap::loadMapData %u x %u cells is larger than the limit of %u a side", width, height,
                     g_maxSide);
        return false;
    }
    // Signed: with a negative count the loop below does not run, and every cell stays 0.
    const int32_t count = readI32(data + 11);

    const size_t cellCount = size_t(width) * size_t(height);
    // make_unique zeroes both arrays, so cells that no run reaches are open and no ghost blocks
    // anything yet.
    auto cells = std::make_unique<uint8_t[]>(cellCount);
    auto ghostBlocks = std::make_unique<uint8_t[]>(cellCount);

    // Runs are read while fewer than count bytes were consumed (an odd count
    // reads one more whole pair) and while a whole pair is left in the file.
    size_t written = 0;
    size_t at = size_t(HEADER_SIZE);
    // The cursor starts no further than the file's end and moves by 2 only when 2 bytes are left,
    // so the unsigned size - at cannot wrap.
    for (int64_t consumed = 0; consumed < count && size - at >= 2; consumed += 2, at += 2) {
        const uint8_t value = data[at];
        // Each pair is a value and a repeat count, cut to the cells still unfilled. With 10 cells,
        // the pairs (1, 6) and (4, 200) fill cells 0 to 5 with 1 and cells 6 to 9 with 4; any
        // later pair writes nothing.
        const size_t length = std::min(size_t(data[at + 1]), cellCount - written);
        std::memset(cells.get() + written, value, length);
        written += length;
    }
    cocos2d::log("%d", int(written));

    _version = version;
    _headerWordA = readU16(data + 2);
    _headerWordB = readU16(data + 4);
    _headerFlag = int8_t(data[10]);
    _logicWidth = int(width);
    _logicHeight = int(height);
    _pixesWidth = _logicWidth * CELL_WIDTH;
    _pixesHeight = _logicHeight * CELL_HEIGHT;
    // Frees the former arrays, so a BlockView taken before this point must not be used after it.
    _cells = std::move(cells);
    _ghostBlocks = std::move(ghostBlocks);
    return true;
}

// The vertical offset is flipped and moved by the window height: for a map 3200 pixels high, a
// window of 640 and y = 500, the stored point has y = 3200 - 500 - 640 = 2060. Off a layer the
// last point stays.
void PixesMap::render(int x, int y)
{
    if (!_layer) return;
    if (_tileLayer) _tileLayer->updateView(x, y);
    // In 64 bits: a script may pass any offset.
    _screenPoint = cocos2d::Vec2(float(x), float(int64_t(_pixesHeight) - y) - _windowHeight);
}

void PixesMap::attach(cocos2d::Node* layer)
{
    if (!layer) {
        cocos2d::log("PixesMap::attach refused a null layer");
        return;
    }
    if (_layer) {
        cocos2d::log("PixesMap::attach the map is on a layer already and stays there");
        return;
    }
    _layer = layer;
    _layer->retain();
    // Numbers this attachment. A picture requested for an earlier one can arrive after a detach
    // and a new attach, when the map is alive and has a layer again; only the number shows that it
    // is late.
    const unsigned attachment = ++_attachCount;
    Liveness alive = livenessToken();
    ResourceFetcher* fetcher = ResourceFetcher::getInstance();

    char minimap[32];
    std::snprintf(minimap, sizeof minimap, "minimap/%05d.png", minimapId);
    const std::string minimapFile = minimap;
    fetcher->fetch(
        minimapFile,
        [alive, this, attachment, minimapFile](bool present) {
            if (alive.expired() || !present || attachment != _attachCount || !_layer) return;
            onMinimapFetched(minimapFile, attachment);
        },
        PictureLimits::artwork());

    _tileLayer = std::make_unique<MapTileLayer>(this, _headerWordA, _headerWordB);

    fetcher->fetch(
        SAFE_AREA_PICTURE,
        [alive, this, attachment](bool present) {
            // The layer is not tested here because initSafeArea does that itself.
            if (alive.expired() || !present || attachment != _attachCount) return;
            initSafeArea(safeArea.x, safeArea.y, safeArea.range, SAFE_AREA_PICTURE);
        },
        PictureLimits::artwork());
    _attached = true;
}

// Second stage of the minimap, between the fetch and onMinimapLoaded. The attachment number is
// passed on because the layer can change again during the decode.
void PixesMap::onMinimapFetched(const std::string& file, unsigned attachment)
{
    // Decoded on the loader's thread, its size checked from the header first.
    Liveness alive = livenessToken();
    LoadEvent* event = CacheManager::getInstance()->asyncLoadAndListener(
        file,
        [alive, this, attachment](const std::string& path, cocos2d::Texture2D* texture) {
            if (alive.expired()) return;
            onMinimapLoaded(path, texture, attachment);
        },
        false, PictureLimits::artwork());
    if (event) event->setActive(true);
}

void PixesMap::onMinimapLoaded(const std::string& file, cocos2d::Texture2D* texture, unsigned attachment)
{
    // Judged before the attachment test, so a bad picture is rejected even when its layer has gone
    // meanwhile.
    if (!texture) {
        // Too large or undecodable: not kept for later runs.
        if (FileUtils::getInstance()->isFileExist(file)) ResourceFetcher::getInstance()->rejectDownloaded(file);
        return;
    }
    if (attachment != _attachCount || !_layer) return;
    cocos2d::Sprite* backdrop = cocos2d::Sprite::createWithTexture(texture);
    if (!backdrop) return;
    const cocos2d::Size size = backdrop->getContentSize();
    // Both sides are divisors below.
    if (size.width <= 0.0f || size.height <= 0.0f) return;
    backdrop->setAnchorPoint(cocos2d::Vec2::ZERO);
    // Stretched to cover the whole map from the layer's origin: a picture 400 pixels wide on a map
    // of 6400 is scaled by 16. The two axes are scaled independently.
    backdrop->setScaleX(float(_pixesWidth) / size.width);
    backdrop->setScaleY(float(_pixesHeight) / size.height);
    // Below the tiles, whenever it arrives.
    _layer->addChild(backdrop, MINIMAP_Z);
}

// Can be called repeatedly, since a map without a layer returns at once. The children go before
// the release, which may destroy the layer, and everything on the layer is removed, not just what
// this map added. Clearing the shown mark lets the next attachment show the safe area again.
void PixesMap::detach()
{
    if (!_layer) return;
    _layer->removeAllChildren();
    _layer->release();
    _layer = nullptr;
    safeArea.shown = false;
    _tileLayer.reset();
}

// The new shared pointer takes sole ownership of this, so the map must have no other owner and the
// caller must not use it afterwards. Detaching first empties the layer now instead of at the later
// deletion.
void PixesMap::collectedByScript()
{
    detach();
    DeferredDelete::dispose(std::shared_ptr<PixesMap>(this));
}

// A smaller y gives a larger depth: on a map 3200 pixels high, y = 500 gives 2700.
int PixesMap::depthAt(float y) const { return SystemUtil::toIntSaturated(float(_pixesHeight) - y); }

// Looks at the cell bits alone, not at ghosts. The order of the tests ranks them: a value of 5 is
// blocked although bit 4 is set, and 6 is marked although bit 2 is set.
MapCellState PixesMap::getLogicState(unsigned x, unsigned y) const
{
    if (!inMap(x, y)) return MAP_CELL_BLOCKED;
    if (!_cells) return MAP_CELL_OPEN;
    const uint8_t cell = _cells[cellIndex(x, y)];
    if (cell & 1) return MAP_CELL_BLOCKED;
    if (cell & 4) return MAP_CELL_MARKED;
    if (cell & 2) return MAP_CELL_TRANSLUCENT;
    return MAP_CELL_OPEN;
}

// Every call has the ghost manager update the ghost bits; code that tests many cells in a row can
// take one blockView and ask that.
bool PixesMap::getLogicBlock(unsigned x, unsigned y) { return blockView().blocked(x, y); }

PixesMap::BlockView PixesMap::blockView()
{
    // Comes first so that the view sees current ghost bits. The view points into this map's arrays
    // and does not own them.
    GhostManager::getInstance()->updateGhostBlock();
    BlockView view;
    if (!_cells || !_ghostBlocks) return view;
    view.cells = _cells.get();
    view.ghosts = _ghostBlocks.get();
    // A switch that is on drops its kind of ghost from the mask, so those ghosts no longer block;
    // with both on, only the cell bits count. The mask is fixed here, and a later setSwitch does
    // not reach a view already taken.
    view.ghostMask = uint8_t((_switches[0] ? 0 : GHOST_PLAYER) | (_switches[1] ? 0 : GHOST_OTHER));
    view.width = unsigned(_logicWidth);
    view.height = unsigned(_logicHeight);
    return view;
}

bool PixesMap::posIsInMap(unsigned x, unsigned y) const
{
    return x <= unsigned(_logicWidth) && y <= unsigned(_logicHeight);
}

// Bits are added, so ghosts of different kinds can share a cell. Nothing removes a single ghost's
// bits; clearGhostBlock wipes the whole array.
void PixesMap::setGhostBlock(unsigned x, unsigned y, uint8_t bits)
{
    if (!_ghostBlocks || !inMap(x, y)) return;
    _ghostBlocks[cellIndex(x, y)] |= bits;
}

void PixesMap::clearGhostBlock()
{
    if (!_ghostBlocks) return;
    std::memset(_ghostBlocks.get(), 0, size_t(_logicWidth) * size_t(_logicHeight));
}

// An index of SWITCH_COUNT or more is ignored here and reads as off in getSwitch.
void PixesMap::setSwitch(uint16_t index, bool on)
{
    if (index < SWITCH_COUNT) _switches[index] = on ? 1 : 0;
}

bool PixesMap::getSwitch(uint16_t index) const { return index < SWITCH_COUNT && _switches[index] != 0; }

void PixesMap::initSafeArea(int, int, int, const std::string&)
{
    // The stored range counts, not the argument: the network client writes
    // safeArea just before it calls this.
    if (_layer && !safeArea.shown && safeArea.range != 0) safeArea.shown = true;
}

// Pulses between opacity 255 and 100 in a cycle of two seconds. Stopping the old actions keeps
// repeated calls from stacking fades, but it also ends any other action on the node.
void PixesMap::startFadeSprite(cocos2d::Node* sprite)
{
    if (!sprite) return;
    sprite->stopAllActions();
    sprite->runAction(cocos2d::RepeatForever::create(
        cocos2d::Sequence::create(cocos2d::FadeTo::create(1.0f, 255), cocos2d::FadeTo::create(1.0f, 100), nullptr)));
}

// A record of another map is dropped. One of this map is kept even when it blocks nothing, as with
// a fourth value of 2 or a cell outside the map.
void PixesMap::addMapCellRecord(const MapCellRecord& record)
{
    if (record.texts[0] != _mapId) return;
    _cellRecords.push_back(record);
    if (record.values[3] == 2 || !_cells) return;
    // The cell comes from the server: negative numbers are outside too.
    const unsigned x = unsigned(record.values[0]);
    const unsigned y = unsigned(record.values[1]);
    if (inMap(x, y)) _cells[cellIndex(x, y)] |= 1;
}

void PixesMap::addMapRecord(const NetMapRecord&) {}

std::string PixesMap::getBlackTileName(int column, int row) const
{
    // Uses find because operator[] would insert an empty entry for each tile asked about; an
    // unlisted tile gives an empty name.
    auto found = _blackTiles.find(blackKey(column, row));
    return found == _blackTiles.end() ? std::string() : found->second->name;
}

void PixesMap::loadBlackList(const std::string& name)
{
    // The name serves as both folder and file: "cave" gives map/cave/cave.black. The finished path
    // is what gets checked.
    const std::string path = "map/" + name + "/" + name + ".black";
    if (!PathCheck::isSafeRelative(path)) {
        cocos2d::log("PixesMap::loadBlackList refused name:%s", name.c_str());
        return;
    }
    Liveness alive = livenessToken();
    ResourceFetcher::getInstance()->fetch(path, [alive, this, path](bool present) {
        if (alive.expired() || !present) return;
        readBlackList(FileUtils::getInstance()->getStringFromFile(path));
    });
}

// Adds to the tiles already listed. Lines with fewer than two fields are skipped, and fields after
// the second are ignored.
void PixesMap::readBlackList(const std::string& text)
{
    if (text.empty()) return;
    for (const std::string& line : SystemUtil::stringSplit(text, '\n')) {
        const std::vector<std::string> fields = SystemUtil::stringSplit(line, ',');
        if (fields.size() < 2) continue;
        auto info = std::make_unique<BlackInfo>();
        info->column = SystemUtil::stringToInt(fields[0]);
        info->row = SystemUtil::stringToInt(fields[1]);
        // The line "12,34" gets key 12 * 1000 + 34 = 12034, the same sum getBlackTileName uses to
        // find it.
        info->key = blackKey(info->column, info->row);
        info->name = "map_black";
        const int key = info->key;
        // A later line with the same key replaces the earlier entry.
        _blackTiles[key] = std::move(info);
    }
}

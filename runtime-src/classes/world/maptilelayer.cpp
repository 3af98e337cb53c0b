/*
 * Keeps the ground pictures around the view on the map's layer. An updateView call first recycles
 * sprites outside the window, then walks the window's cells until place puts one sprite down; a
 * cell whose file or texture is not there yet only starts a request and is tried again by a later
 * call. _loaded holds one flag per tile, row by row, and has to agree with _inUse, or a tile would
 * be placed twice or not come back. Finished loads report to onTextureLoaded, which updates the
 * records and places nothing itself.
 */
#include "world/maptilelayer.h"

#include <cmath>

#include "assets/cachemanager.h"
#include "assets/loadevent.h"
#include "assets/picturelimits.h"
#include "assets/resourcefetcher.h"
#include "cocos2d.h"
#include "world/pixesmap.h"

using cocos2d::Sprite;

const char* const MapTileLayer::BLACK_TILE = "map/map_black.jpg";

MapTileLayer::MapTileLayer(PixesMap* map, int, int) : _map(map)
{
    const float gridW = float(PixesMap::getGridWidth());
    const float gridH = float(PixesMap::getGridHeight());
    // Rounded up so that a partly covered last tile counts: a map 1000 pixels wide with 256-pixel
    // tiles gets 4 columns.
    _columns = unsigned(std::ceil(float(map->PixesWidth()) / gridW));
    _rows = unsigned(std::ceil(float(map->PixesHeight()) / gridH));
    // A window 800 wide with 256-pixel tiles gives 3 + 1 = 4. As updateView includes both ends, it
    // then visits the five columns c0 to c0 + 4.
    _windowColumns = unsigned(std::floor(map->windowWidth() / gridW)) + 1;
    _windowRows = unsigned(std::floor(map->windowHeight() / gridH)) + 1;
    _loaded.assign(size_t(_columns) * _rows, 0);
}

MapTileLayer::~MapTileLayer()
{
    // Loads still under way must not call a layer that is gone.
    for (auto& loading : _loading) {
        loading.second->setActive(false);
        loading.second->release();
    }
    // Balances the one retain a sprite got when place created it; moving between _inUse and _pool
    // leaves the count alone.
    for (Sprite* sprite : _pool) sprite->release();
    for (Sprite* sprite : _inUse) sprite->release();
}

std::string MapTileLayer::tileName(const std::string& mapFile, int column, int row)
{
    // Columns and rows count from 0 in the code and from 1 in file names: column 0, row 2 of map
    // abc is map/abc/abc_r3_c1.jpg.
    return "map/" + mapFile + "/" + mapFile + "_r" + std::to_string(row + 1) + "_c" + std::to_string(column + 1) +
           ".jpg";
}

void MapTileLayer::updateView(int x, int y)
{
    if (!_map->getLayer()) return;
    // In 64 bits: a script may pass any offset, and the window reaches past it.
    const int64_t gridW = PixesMap::getGridWidth();
    const int64_t gridH = PixesMap::getGridHeight();
    const int64_t c0 = x / gridW;
    const int64_t r0 = y / gridH;
    // Runs before the loop, so that place can reuse a sprite freed in the same call.
    recycle(c0, r0);

    // Both ends of the window are included.
    for (int64_t c = c0; c <= c0 + int64_t(_windowColumns); ++c) {
        for (int64_t r = r0; r <= r0 + int64_t(_windowRows); ++r) {
            if (c < 0 || r < 0 || c >= int64_t(_columns) || r >= int64_t(_rows)) continue;
            if (_loaded[size_t(r) * _columns + size_t(c)]) continue;
            // Only a placed sprite ends the call. A tile that still waits gives false and the walk
            // goes on, so one call can start requests for many tiles.
            if (place(int(c), int(r))) return;
        }
    }
}

void MapTileLayer::recycle(int64_t c0, int64_t r0)
{
    const float gridW = float(PixesMap::getGridWidth());
    const float gridH = float(PixesMap::getGridHeight());
    const float height = float(_map->PixesHeight());
    // i moves on only past a sprite that is kept, because an erase shifts the next one into the
    // same index.
    for (size_t i = 0; i < _inUse.size();) {
        Sprite* sprite = _inUse[i];
        const cocos2d::Vec2 at = sprite->getPosition();
        // The tile is worked back from the sprite's position: on a map 1000 high with 256-pixel
        // tiles, y 488 gives (1000 - 488) / 256 = row 2.
        const int c = int(at.x / gridW);
        const int r = int((height - at.y) / gridH);
        if (c >= c0 && r >= r0 && c <= c0 + int64_t(_windowColumns) && r <= r0 + int64_t(_windowRows)) {
            ++i;
            continue;
        }
        // The tile size may have changed since the sprite was placed.
        if (unsigned(c) < _columns && unsigned(r) < _rows) _loaded[size_t(r) * _columns + size_t(c)] = 0;
        _inUse.erase(_inUse.begin() + long(i));
        _pool.push_back(sprite);
        sprite->removeFromParent();
        // A pooled sprite gives up its tile texture here, so the pool does not hold old pictures
        // in memory.
        sprite->setTexture(nullptr);
    }
}

std::string MapTileLayer::pictureFor(int column, int row) const
{
    if (!_map->getBlackTileName(column, row).empty()) return BLACK_TILE;
    return tileName(_map->mapFile(), column, row);
}

// True when a sprite was put on the layer. Until then each tile's file is
// fetched, then its texture loaded, in later frames.
bool MapTileLayer::place(int column, int row)
{
    const std::string name = pictureFor(column, row);
    // Tested before the file check, because a rejected download is gone from disk and would
    // otherwise be fetched again.
    if (_undecodable.count(name)) return false;
    if (!cocos2d::FileUtils::getInstance()->isFileExist(name)) {
        ResourceFetcher::getInstance()->fetch(name, nullptr, tileLimit());
        return false;
    }
    CacheManager* cache = CacheManager::getInstance();
    cocos2d::Texture2D* texture = cache->getTexture(name);
    if (!texture) {
        requestTexture(name);
        return false;
    }

    Sprite* sprite = nullptr;
    if (_pool.empty()) {
        sprite = Sprite::createWithTexture(texture);
        if (!sprite) return false;
        sprite->retain();
        sprite->setAnchorPoint(cocos2d::Vec2::ANCHOR_TOP_LEFT);
    } else {
        sprite = _pool.back();
        _pool.pop_back();
        sprite->setTexture(texture);
        const cocos2d::Size size = texture->getContentSize();
        // setTexture leaves the rectangle as it was, so without this a reused sprite would keep
        // the size of its last tile.
        sprite->setTextureRect(cocos2d::Rect(0.0f, 0.0f, size.width, size.height));
    }
    const int gridW = int(PixesMap::getGridWidth());
    const int gridH = int(PixesMap::getGridHeight());
    // The inverse of the arithmetic in recycle; the two have to change together.
    sprite->setPosition(float(int64_t(column) * gridW), float(_map->PixesHeight() - int64_t(row) * gridH));
    _map->getLayer()->addChild(sprite);
    _inUse.push_back(sprite);
    _loaded[size_t(row) * _columns + size_t(column)] = 1;
    return true;
}

void MapTileLayer::requestTexture(const std::string& name)
{
    // Several cells can want the same picture, as with the black tile, and later calls ask again
    // while it loads; one request serves them all.
    if (_loading.count(name)) return;
    LoadEvent* event = CacheManager::getInstance()->asyncLoadAndListener(
        name, [this](const std::string& path, cocos2d::Texture2D* texture) { onTextureLoaded(path, texture); }, false,
        tileLimit());
    // None: the texture was handed over at once, or the file went away.
    if (!event) return;
    event->setActive(true);
    event->retain();
    _loading[name] = event;
}

void MapTileLayer::onTextureLoaded(const std::string& name, cocos2d::Texture2D* texture)
{
    // There is no entry when the texture was handed over at once, inside asyncLoadAndListener,
    // before requestTexture could store the event.
    auto loading = _loading.find(name);
    if (loading != _loading.end()) {
        loading->second->release();
        _loading.erase(loading);
    }
    // A texture is placed by a later frame; a file that went away is fetched again.
    if (texture || !cocos2d::FileUtils::getInstance()->isFileExist(name)) return;
    _undecodable.insert(name);
    ResourceFetcher::getInstance()->rejectDownloaded(name);
    cocos2d::log("MapTileLayer::updateView %s gives no texture and is not loaded again", name.c_str());
}

cocos2d::ImageLimit MapTileLayer::tileLimit()
{
    return PictureLimits::tile(PixesMap::getGridWidth(), PixesMap::getGridHeight());
}

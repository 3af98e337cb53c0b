/*
 * Publishes PixesMap to Lua as a class without a script parent. A script makes an empty map, loads
 * it with InitMap, attaches it to a layer and calls render with the view's offset to bring in the
 * ground tiles. Cell queries combine the loaded grid with ghost blocks and switches, which scripts
 * set through their own rows. The grid may arrive later than the InitMap call, so sizes and cells
 * are meaningful only after loading has finished.
 */
#include <string>

#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "scripting/lua/cclua.h"
#include "world/pixesmap.h"

using cocos2d::Layer;
using cocos2d::LuaClass;
using cocos2d::LuaDoc;
using cocos2d::Sprite;

// The map. `new` makes an empty map that the script owns until a callee
// takes it over (rows that do name it with LuaOwned); the current map that
// the client hands out stays the client's. A map loaded by a script calls no
// completion: the script sees the grid arrive through LogicWidth.
int lua_register_cocos2dx_orvane_PixesMap(lua_State* L)
{
    // Rows use two units, cells and map pixels, at 48 x 32 pixels a cell: cell (10, 5) starts 480
    // pixels from the left edge and 160 down from the top. Ghost-block bits add up, so setting 1
    // and then 2 on a cell leaves 3, and clearGhostBlock is the way back, for the whole grid at
    // once. setGridSize is registered with function, not method, since it needs no map object and
    // its size is shared by all maps; at 512 x 256 a tile spans 8 cell rows but no whole number of
    // columns.
    LuaClass<PixesMap>(L, "PixesMap")
        .describe("One map: its cell grid (48 x 32 pixel cells), ground tiles fetched on demand, the minimap backdrop, "
                  "ghost blocks, safe areas and switches.")
        .constructor<>(LuaDoc("Makes an empty map (load it with InitMap)."))
        .method("render", &PixesMap::render,
                LuaDoc("Shows the tiles of the view: offX the map-pixel x of the view's left edge, offY the pixels "
                       "from the map's top edge down to the view's top edge."))
        .method("MapID", &PixesMap::MapID, LuaDoc("The map id InitMap was given."))
        .method("PixesWidth", &PixesMap::PixesWidth, LuaDoc("Width in pixels."))
        .method(
            "getLogicState",
            [](PixesMap* m, unsigned x, unsigned y) { return static_cast<int>(m->getLogicState(x, y)); },
            LuaDoc("The cell's state bits; 1 (blocked) outside the map."))
        .method(
            "getLogicBlock", &PixesMap::getLogicBlock,
            LuaDoc("Whether the cell may not be entered (outside, blocked, or a ghost not waived by the switches)."))
        .method(
            "attach", [](PixesMap* m, Layer* layer) { m->attach(layer); },
            LuaDoc("Puts the minimap backdrop and the tiles on the layer; a map already on a layer stays there."))
        .method("LogicHeight", &PixesMap::LogicHeight, LuaDoc("Height in cells."))
        .method("initSafeArea", &PixesMap::initSafeArea,
                LuaDoc("Shows the safe area the server last sent; the arguments are not read."))
        .method("setGhostBlock", &PixesMap::setGhostBlock,
                LuaDoc("ORs bits into the cell's ghost-block byte; nothing before a map is loaded."))
        .method("posIsInMap", &PixesMap::posIsInMap,
                LuaDoc("Whether x <= LogicWidth and y <= LogicHeight (one past the last cell included)."))
        .method(
            "startFadeSprite", [](PixesMap* m, Sprite* sprite) { m->startFadeSprite(sprite); },
            LuaDoc("Makes the sprite's opacity pulse between 255 and 100, one second each way, for ever; nothing for "
                   "nil."))
        .method("clearGhostBlock", &PixesMap::clearGhostBlock, LuaDoc("Zeroes the ghost-block grid."))
        .method("Attached", &PixesMap::Attached, LuaDoc("Whether it is on a layer."))
        .method("PixesHeight", &PixesMap::PixesHeight, LuaDoc("Height in pixels."))
        .method("MapName", &PixesMap::MapName, LuaDoc("The map name InitMap was given."))
        .method(
            "InitMap",
            [](PixesMap* m, const std::string& mapId, const std::string& mapName, const std::string& mapFile) {
                // The null last argument stands for the completion callback. The returned true
                // therefore says nothing about whether the grid is there: a script has to watch
                // LogicWidth before it asks for cells, because until then getLogicState has no
                // cells to report and answers 1, as for any place outside the map.
                return m->InitMap(mapId, mapName, mapFile, nullptr);
            },
            LuaDoc("Keeps the id and name and loads map/<mapFile>.mapo, fetching it in the background when missing; "
                   "always true (a mapFile that is not a plain name loads nothing)."))
        .method("detach", &PixesMap::detach, LuaDoc("Takes everything off the layer; the switches stay."))
        .method("setSwitch", &PixesMap::setSwitch,
                LuaDoc("Sets switch 0 to 8 (0 waives player ghosts, 1 other ghosts); a larger index is ignored."))
        .method("ScreenPoint", &PixesMap::ScreenPoint,
                LuaDoc("The map pixel at the view's bottom-left corner, updated every frame."))
        .method("LogicWidth", &PixesMap::LogicWidth, LuaDoc("Width in cells."))
        .method("getSwitch", &PixesMap::getSwitch, LuaDoc("Switch 0 to 8; false above."))
        .function("setGridSize", &PixesMap::setGridSize,
                  LuaDoc("The ground-tile size in pixels for every map (512 x 256 at start)."));
    // Returns the table left on top of the stack. There is no record to keep alive here, as `new`
    // takes no arguments, so the class entry need not be fetched again.
    return 1;
}

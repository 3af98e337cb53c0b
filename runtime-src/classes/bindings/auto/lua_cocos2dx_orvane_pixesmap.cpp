#include <string>

#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "scripting/lua/cclua.h"
#include "world/pixesmap.h"

using cocos2d::Layer;
using cocos2d::LuaClass;
using cocos2d::Sprite;

// The map. `new` makes an empty map that the script owns until a callee
// takes it over (rows that do name it with LuaOwned); the current map that
// the client hands out stays the client's. A map loaded by a script calls no
// completion: the script sees the grid arrive through LogicWidth.
int lua_register_cocos2dx_orvane_PixesMap(lua_State* L)
{
    LuaClass<PixesMap>(L, "PixesMap")
        .constructor<>()
        .method("render", &PixesMap::render)
        .method("MapID", &PixesMap::MapID)
        .method("PixesWidth", &PixesMap::PixesWidth)
        .method("getLogicState",
                [](PixesMap* m, unsigned x, unsigned y) { return static_cast<int>(m->getLogicState(x, y)); })
        .method("getLogicBlock", &PixesMap::getLogicBlock)
        .method("attach", [](PixesMap* m, Layer* layer) { m->attach(layer); })
        .method("LogicHeight", &PixesMap::LogicHeight)
        .method("initSafeArea", &PixesMap::initSafeArea)
        .method("setGhostBlock", &PixesMap::setGhostBlock)
        .method("posIsInMap", &PixesMap::posIsInMap)
        .method("startFadeSprite", [](PixesMap* m, Sprite* sprite) { m->startFadeSprite(sprite); })
        .method("clearGhostBlock", &PixesMap::clearGhostBlock)
        .method("Attached", &PixesMap::Attached)
        .method("PixesHeight", &PixesMap::PixesHeight)
        .method("MapName", &PixesMap::MapName)
        .method("InitMap", [](PixesMap* m, const std::string& mapId, const std::string& mapName,
                              const std::string& mapFile) { return m->InitMap(mapId, mapName, mapFile, nullptr); })
        .method("detach", &PixesMap::detach)
        .method("setSwitch", &PixesMap::setSwitch)
        .method("ScreenPoint", &PixesMap::ScreenPoint)
        .method("LogicWidth", &PixesMap::LogicWidth)
        .method("getSwitch", &PixesMap::getSwitch)
        .function("setGridSize", &PixesMap::setGridSize);
    return 1;
}

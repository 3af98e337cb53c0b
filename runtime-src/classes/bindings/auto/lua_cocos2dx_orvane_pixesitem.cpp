#include <string>

#include "bindings/auto/ghostscriptcalls.h"
#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "net/netghost.h"
#include "scripting/lua/cclua.h"
#include "world/pixesitem.h"

using cocos2d::Layer;
using cocos2d::LuaClass;
using cocos2d::LuaDefaults;
using cocos2d::Vec2;

// An item lying on the map, with the functions of PixesGhost; the rows named
// after its virtual operations call through the object. `new` with nil makes
// an item without a record; a record given lives as long as the item.
int lua_register_cocos2dx_orvane_PixesItem(lua_State* L)
{
    LuaClass<PixesItem>(L, "PixesItem", nullptr, "PixesGhost")
        .constructor<NetGhost*>()
        .method("getLogicY", &PixesItem::getLogicY)
        .method("getLogicX", &PixesItem::getLogicX)
        .method("handleTouch", &PixesItem::handleTouch)
        .method("setLogicPosition", &PixesItem::setLogicPosition)
        .method(
            "addEffect",
            [](PixesItem* item, const std::string& name, int effectId, int zOrder, Vec2 pos, int dir, int loops,
               int delay, bool additive) {
                item->addEffect(name, effectId, zOrder, pos, static_cast<uint16_t>(dir), loops, delay, additive);
            },
            LuaDefaults(Vec2::ZERO, 4, 0, 4, false))
        .method("getSprite", &PixesItem::getSprite)
        .method("isEffect", &PixesItem::isEffect)
        .method("attach", [](PixesItem* item, Layer* layer) { item->attach(layer); })
        .method("remEffect", &PixesItem::remEffect)
        .method("detach", &PixesItem::detach)
        .method("setItemName", &PixesItem::setItemName);
    lua_getfield(L, -1, "PixesItem");
    ghostscript::keepRecordOfNew(L);
    lua_pop(L, 1);
    return 1;
}

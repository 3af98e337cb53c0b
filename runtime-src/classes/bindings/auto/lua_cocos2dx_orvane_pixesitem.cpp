/*
 * Publishes PixesItem to Lua with PixesGhost as its script parent, so that items gain effects and
 * a name label on top of the shared ghost functions. Registering it replaces the provisional
 * mapping that shows items as plain PixesGhost, so it has to run after the PixesGhost
 * registration. The closing lines tie a record passed to `new` to the item's lifetime.
 */
#include <string>

#include "bindings/auto/ghostscriptcalls.h"
#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "net/netghost.h"
#include "scripting/lua/cclua.h"
#include "world/pixesitem.h"

using cocos2d::Layer;
using cocos2d::LuaClass;
using cocos2d::LuaDefaults;
using cocos2d::LuaDoc;
using cocos2d::Vec2;

// An item lying on the map, with the functions of PixesGhost; the rows named
// after its virtual operations call through the object. `new` with nil makes
// an item without a record; a record given lives as long as the item.
int lua_register_cocos2dx_orvane_PixesItem(lua_State* L)
{
    // Unlike the avatar classes, this one uses the plain constructor row, with no nil test or log,
    // because an item may exist without a record.
    LuaClass<PixesItem>(L, "PixesItem", nullptr, "PixesGhost")
        .describe(
            "An item on the ground: its icon, a light column for valuable items and a name label the scripts fill.")
        .constructor<NetGhost*>(LuaDoc("Makes an item object for the record (GhostManager makes the game's ones)."))
        .method("getLogicY", &PixesItem::getLogicY, LuaDoc("Its cell row (cells, y down)."))
        .method("getLogicX", &PixesItem::getLogicX, LuaDoc("Its cell column (cells)."))
        .method("handleTouch", &PixesItem::handleTouch, LuaDoc("Whether the view point hits its icon."))
        .method("setLogicPosition", &PixesItem::setLogicPosition, LuaDoc("Places it on the cell (x, y) (cells)."))
        .method(
            "addEffect",
            [](PixesItem* item, const std::string& name, int effectId, int zOrder, Vec2 pos, int dir, int loops,
               int delay, bool additive) {
                // Takes the same defaults as the avatar's row: offset (0, 0), dir 4, loops 0,
                // delay 4, not additive. dir is cut to 16 bits, so values from 0 to 65535 pass
                // unchanged.
                item->addEffect(name, effectId, zOrder, pos, static_cast<uint16_t>(dir), loops, delay, additive);
            },
            LuaDefaults(Vec2::ZERO, 4, 0, 4, false),
            LuaDoc("Plays the effect id on it under a name (one per name), offset pos in pixels, dir 4 for none, loops "
                   "0 for ever, delay in thirtieths of a second."))
        .method("getSprite", &PixesItem::getSprite, LuaDoc("Its root sprite (map pixels); nil when not attached."))
        .method("isEffect", &PixesItem::isEffect, LuaDoc("Whether a named effect plays on it."))
        .method(
            "attach", [](PixesItem* item, Layer* layer) { item->attach(layer); },
            LuaDoc("Puts it on the ghost layer and asks for its icon; refused (logged) for a nil layer or a detached "
                   "item."))
        .method("remEffect", &PixesItem::remEffect, LuaDoc("Removes the named effect."))
        .method("detach", &PixesItem::detach, LuaDoc("Takes it off the layer for good."))
        .method("setItemName", &PixesItem::setItemName,
                LuaDoc("Asks the scripts (set_item_name) to fill its name label when attribute 43 is above 0."));
    lua_getfield(L, -1, "PixesItem");
    // Needs the PixesItem entry on top of the stack; a record collected by Lua while its item is
    // still in use would leave the item with a dangling pointer.
    ghostscript::keepRecordOfNew(L);
    // Brings the class table back to the top, since that is the value the function returns.
    lua_pop(L, 1);
    return 1;
}

/*
 * Publishes PixesGhost, the script-side parent of the avatar and item classes, and settles which
 * script class items and traps appear as. Its rows hold what map objects share: cell position, hit
 * tests, type, record access, attaching and per-frame steps. The native types of items and traps
 * are then mapped to the same script name, and last the class entry is read back to tie a record
 * to the object made from it. The item mapping is provisional, so this function has to run before
 * the one that registers PixesItem.
 */
#include "bindings/auto/ghostscriptcalls.h"
#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "net/netghost.h"
#include "scripting/lua/cclua.h"
#include "world/pixesghost.h"
#include "world/pixesitem.h"
#include "world/pixestrap.h"

using cocos2d::LuaClass;
using cocos2d::LuaDefaults;
using cocos2d::LuaDoc;

// The base of everything on the map. `new` with nil makes a bare ghost of
// type 0; its NetAttr has no record to read and gives nil.
int lua_register_cocos2dx_orvane_PixesGhost(lua_State* L)
{
    // Where a listed member is virtual, calling it through its member pointer still runs the
    // derived version, so a trap seen by scripts as PixesGhost answers with its own behaviour. The
    // onTickUpdate and updateGuildName rows accept an argument just to drop it, which keeps script
    // calls that pass one valid.
    LuaClass<PixesGhost>(L, "PixesGhost")
        .describe("The base of everything drawn on the map for a server ghost (avatars, items, traps); the base "
                  "versions do nothing and give nil, 0 or false.")
        .constructor<NetGhost*>(LuaDoc("Makes a ghost object for the record (GhostManager makes the game's ones)."))
        .method("getLogicY", &PixesGhost::getLogicY, LuaDoc("The cell row it stands on or walks to (cells, y down)."))
        .method("getLogicX", &PixesGhost::getLogicX, LuaDoc("The cell column it stands on or walks to (cells)."))
        .method("handleTouchPixels", &PixesGhost::handleTouchPixels,
                LuaDoc("Whether the view point hits its picture pixel-exactly."))
        .method("toBeSelected", &PixesGhost::toBeSelected, LuaDoc("Tells it whether it is the selected ghost."))
        .method(
            "onTickUpdate", [](PixesGhost* g, float) { g->onTickUpdate(); },
            LuaDoc("A tick step; the dt argument is not read."))
        .method("handleTouch", &PixesGhost::handleTouch, LuaDoc("Whether the view point hits it."))
        .method("getType", &PixesGhost::getType,
                LuaDoc("Its ghost type (attribute 1: 501 player, 502 monster, 500 NPC, 503 item, 504 slave, 509 trap, "
                       "999 the own player)."))
        .method("getNetGhost", &PixesGhost::getNetGhost, LuaDoc("Its record; nil without one."))
        .method("getSprite", &PixesGhost::getSprite,
                LuaDoc("Its root sprite on the ghost layer (map pixels); nil when not attached."))
        .method("getLogicPosition", &PixesGhost::getLogicPosition, LuaDoc("(getLogicX, getLogicY) as a vec2 (cells)."))
        .method("onUpdate", &PixesGhost::onUpdate, LuaDoc("One update step (GhostManager calls it each frame)."))
        .method("attach", &ghostscript::attach<PixesGhost>,
                LuaDoc("Puts it on the ghost layer; nothing for a nil layer or a second attach."))
        .method("onRender", &ghostscript::onRender<PixesGhost>, LuaDefaults(0.0f),
                LuaDoc("One drawing step (GhostManager calls it each frame)."))
        .method("updateName", &PixesGhost::updateName, LuaDefaults(true),
                LuaDoc("Rebuilds its name label on the next frame (show: whether to show it)."))
        .method(
            "updateGuildName", [](PixesGhost* g, bool) { g->updateGuildName(); }, LuaDefaults(false),
            LuaDoc("Shows the guild name (attribute 37) under its name; the flag is not read."))
        .method("detach", &ghostscript::detach<PixesGhost>, LuaDoc("Takes it off the layer."))
        .method("setLogicPosition", &PixesGhost::setLogicPosition, LuaDoc("Places it on the cell (x, y) (cells)."))
        .method(
            "NetAttr",
            [](PixesGhost* g, unsigned key) {
                // A ghost made with nil has no record, so the row answers with an empty Value and
                // never gets to the native lookup.
                if (!g->getNetGhost()) return cocos2d::Value();
                // Only the low 16 bits of the key count: 65537 is 65536 + 1 and therefore reads
                // attribute 1.
                return g->NetAttr(static_cast<uint16_t>(key));
            },
            LuaDoc("The record's attribute; false without a record."));
    // Items reach the scripts as PixesGhost until their own class registers
    // (it overwrites this entry); traps have no script class of their own.
    cocos2d::LuaTypeRegistry::registerClass(typeid(PixesItem), "PixesGhost", "PixesGhost");
    // The mapping is keyed by the C++ run-time type, so a further native subclass without a script
    // class would need its own entry like this one.
    cocos2d::LuaTypeRegistry::registerClass(typeid(PixesTrap), "PixesGhost", "PixesGhost");
    lua_getfield(L, -1, "PixesGhost");
    // Expects the class entry on top of the stack, so it has to stand between the getfield and the
    // pop.
    ghostscript::keepRecordOfNew(L);
    lua_pop(L, 1);
    // Hands back the table found on top at entry, now holding the class.
    return 1;
}

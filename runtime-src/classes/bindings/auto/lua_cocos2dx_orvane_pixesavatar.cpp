/*
 * Publishes PixesAvatar to Lua under that name, with PixesGhost as its script parent, so that
 * scripts can make characters and drive them. A script call lands on a row, which either calls the
 * native member directly or passes through a small lambda that converts arguments, drops an unread
 * flag or answers for an accessor without native state. The handleNotify rows feed server messages
 * into the avatar. Once the rows are in place, the class entry is fetched from the table on the
 * Lua stack to tie records to the objects `new` makes, so that step must follow the registration.
 */
#include <memory>

#include "bindings/auto/ghostscriptcalls.h"
#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "net/netghost.h"
#include "scripting/lua/cclua.h"
#include "world/pixesavatar.h"

using cocos2d::Color3B;
using cocos2d::LuaClass;
using cocos2d::LuaDefaults;
using cocos2d::LuaDoc;
using cocos2d::Vec2;
using ghostscript::direction;

// A character on the map. `new` needs a record (the avatar reads its id);
// with nil it gives nil. The dress texture and frame accessors have no
// native state: they give nil, and setDressTexture only converts.
int lua_register_cocos2dx_orvane_PixesAvatar(lua_State* L)
{
    // LuaDefaults values line up with the last parameters of a row, so adding a parameter at the
    // end means extending the list too. getDressTexture spells out its return type because a bare
    // nullptr would be deduced as std::nullptr_t, not as a texture pointer. In
    // handleNotifyUseSkill an omitted dir is -1 and is tested before the unsigned conversion;
    // converted first, it would reach direction as 4294967295 and the "toward the cell" meaning
    // would be lost.
    LuaClass<PixesAvatar>(L, "PixesAvatar", nullptr, "PixesGhost")
        .describe("Every character on the map (players, monsters, NPCs, slaves): nine animated parts, a shadow and "
                  "labels, one action at a time with the rest queued, and 18 integer attributes (PAttr).")
        .constructWith(
            [](NetGhost* ghost) -> std::unique_ptr<PixesAvatar> {
                // A nil record arrives here as a null pointer. The test must stay ahead of
                // make_unique, since the constructor already reads from the record.
                if (!ghost) {
                    // The log is the trace a script author gets of the refusal; the script itself
                    // just receives nil and has to check for it.
                    cocos2d::log("PixesAvatar::PixesAvatar: no NetGhost given, no avatar made");
                    // An empty unique_ptr means "no object". The lambda needs its written return
                    // type for this, because nullptr and the make_unique result below would
                    // otherwise deduce two different types and fail to compile.
                    return nullptr;
                }
                // The avatar leaves here under unique ownership, but the record is passed as a
                // plain pointer and no ownership of it changes hands in this call. Its lifetime is
                // dealt with by keepRecordOfNew at the end of the registration.
                return std::make_unique<PixesAvatar>(ghost);
            },
            LuaDoc("Makes a ghost object for the record (GhostManager makes the game's ones)."))
        .method(
            "handleNotifyInjury",
            [](PixesAvatar* a, int delay, int value, int hitKind, unsigned attackerId, int e) {
                // The script's value comes in as an int and is widened to 64 bits for the native
                // call, so a script can pass at most 2147483647 here. The braces accept the
                // conversion only because it cannot lose digits. The last argument, e, is 0 when
                // the script leaves it out.
                a->handleNotifyInjury(delay, int64_t{value}, hitKind, attackerId, e);
            },
            LuaDefaults(0),
            LuaDoc("Shows a hit taken after delay ms: value, hit kind and attacker id as the server sent them."))
        .method(
            "getDressSprite",
            [](PixesAvatar* a, unsigned short part) -> cocos2d::Sprite* { return a->getDressSprite(part); },
            LuaDoc("The animated sprite of part 0 to 8; nil when it has none."))
        .method("handleTouchPixels", &PixesAvatar::handleTouchPixels,
                LuaDoc("Whether the view point hits its picture pixel-exactly."))
        .method("handleNotifyMapBye", &PixesAvatar::handleNotifyMapBye,
                LuaDoc("The ghost leaves the map (a monster with a look plays its death effect first)."))
        .method("setLogicPosition", &PixesAvatar::setLogicPosition, LuaDoc("Places it on the cell (x, y) (cells)."))
        .method("setHideTitle", &PixesAvatar::setHideTitle, LuaDoc("Does nothing."))
        .method(
            "showBloodBar", &PixesAvatar::showBloodBar,
            LuaDoc("Asks the scripts (show_ghost_vesk_hp) to draw its blood bar; nothing while hidden or detached."))
        .method("remEffect", &PixesAvatar::remEffect, LuaDoc("Removes the named effect."))
        .method("handleNotifyDie", &PixesAvatar::handleNotifyDie, LuaDoc("Plays its death after delayMs."))
        .method("showHpMpChange", &PixesAvatar::showHpMpChange, LuaDefaults(0u, 0, 0),
                LuaDoc("Floats the value up from it (kind picks the font or picture; delay in ms); nothing for 0."))
        .method("getLogicX", &PixesAvatar::getLogicX, LuaDoc("The cell column it stands on or walks to (cells)."))
        .method("setHideShadow", &PixesAvatar::setHideShadow, LuaDoc("Hides or shows its shadow."))
        .method("handleTouch", &PixesAvatar::handleTouch, LuaDoc("Whether the view point hits it."))
        .method("handleNotifyRelive", &PixesAvatar::handleNotifyRelive,
                LuaDoc("Brings it back to life standing, with its blood bar."))
        .method(
            "addEffect",
            [](PixesAvatar* a, const std::string& name, int effectId, int zOrder, Vec2 pos, int dir, int loops,
               int delay, bool additive) {
                // The cast keeps the low 16 bits of dir: 4 stays 4, while -1 would become 65535. A
                // call with just name, id and zOrder gets offset (0, 0), dir 4, loops 0, delay 4
                // (4/30, about 0.13 seconds) and no additive blending. Since loops 0 means for
                // ever, such an effect stays until it is removed, so a one-shot effect must pass
                // its loop count explicitly.
                a->addEffect(name, effectId, zOrder, pos, static_cast<uint16_t>(dir), loops, delay, additive);
            },
            LuaDefaults(Vec2(0.0f, 0.0f), 4, 0, 4, false),
            LuaDoc("Plays the effect id on it under a name (one per name), offset pos in pixels from its position, dir "
                   "4 for none, loops 0 for ever, delay in thirtieths of a second. Only a looping effect (loops 0) is "
                   "kept by its name; one of a limited number of loops removes itself when done and is never found "
                   "by isEffect or remEffect."))
        .method(
            "setOpacity", [](PixesAvatar* a, unsigned opacity) { a->setOpacity(static_cast<int>(opacity)); },
            LuaDoc("Opacity 0 to 255 of its parts and shadow."))
        .method("getSprite", &PixesAvatar::getSprite,
                LuaDoc("Its root sprite on the ghost layer (map pixels); nil when not attached."))
        .method("showMiss", &PixesAvatar::showMiss, LuaDoc("Floats the miss picture up from it."))
        .method("attach", &ghostscript::attach<PixesAvatar>,
                LuaDoc("Puts it on the ghost layer; nothing for a nil layer or a second attach."))
        .method(
            "handleNotifyRun",
            [](PixesAvatar* a, unsigned dir, unsigned x, unsigned y, bool forced) {
                // Only dir goes through direction; the cell is merely cast from unsigned to int,
                // with no check against the map here. Without a fourth argument, forced is false.
                a->handleNotifyRun(direction(dir), static_cast<int>(x), static_cast<int>(y), forced);
            },
            LuaDefaults(false), LuaDoc("The server moved it two cells toward (x, y) (cells) facing dir 0 to 7."))
        .method(
            "getDressTexture", [](PixesAvatar*, unsigned short) -> cocos2d::Texture2D* { return nullptr; },
            LuaDoc("Kept for old scripts: always nil."))
        .method("getNameSprite", &PixesAvatar::getNameSprite,
                LuaDoc("The holder of its name labels; nil when not attached."))
        .method("setHideName", &PixesAvatar::setHideName, LuaDoc("Hides or shows its name labels."))
        .method(
            "setDressTexture", [](PixesAvatar*, unsigned short, cocos2d::Texture2D*) {},
            LuaDoc("Kept for old scripts: does nothing."))
        .method("toBeSelected", &PixesAvatar::toBeSelected, LuaDoc("Tells it whether it is the selected ghost."))
        .method(
            "handleNotifyWalk",
            [](PixesAvatar* a, unsigned dir, unsigned x, unsigned y) {
                // The cell is the destination, not a step to add: a walk from (10, 10) to the next
                // column passes (11, 10). The row does not compare dir with the cell, so the
                // caller has to pass a pair that agrees.
                a->handleNotifyWalk(direction(dir), static_cast<int>(x), static_cast<int>(y));
            },
            LuaDoc("The server moved it one cell to (x, y) (cells) facing dir 0 to 7."))
        .method("setAvatarVisible", &PixesAvatar::setAvatarVisible,
                LuaDoc("Shows or hides its parts (a dead monster stays hidden)."))
        .method("setHideWing", &PixesAvatar::setHideWing, LuaDoc("Stores whether the wing part is hidden."))
        .method("getLogicY", &PixesAvatar::getLogicY, LuaDoc("The cell row it stands on or walks to (cells, y down)."))
        .method("isEffect", &PixesAvatar::isEffect,
                LuaDoc("Whether a looping effect (addEffect with loops 0) of that name plays on it; an effect of a "
                       "limited number of loops is not kept by name, so it is never found."))
        .method(
            "getDressFrame", [](PixesAvatar*, unsigned short) { return cocos2d::Value(); },
            LuaDoc("Kept for old scripts: always nil."))
        .method("handleStatusChange", &PixesAvatar::handleStatusChange, LuaDoc("Does nothing."))
        .method("handleAvatarChange", &PixesAvatar::handleAvatarChange,
                LuaDoc("Rebuilds its parts from its look attributes."))
        .method("updateName", &PixesAvatar::updateName, LuaDefaults(true),
                LuaDoc("Rebuilds its name label on the next frame (show: whether to show it)."))
        .method("handleNotifyJump", &ghostscript::handleNotifyJump<PixesAvatar>, LuaDoc("Does nothing."))
        .method(
            "handleNotifyTurn", [](PixesAvatar* a, unsigned dir) { a->handleNotifyTurn(direction(dir)); },
            LuaDoc("Turns it to dir 0 to 7 (players ignore it)."))
        .method(
            "updateGuildName", [](PixesAvatar* a, bool) { a->updateGuildName(); }, LuaDefaults(false),
            LuaDoc("Shows the guild name (attribute 37) under its name; the flag is not read."))
        .method("detach", &ghostscript::detach<PixesAvatar>, LuaDoc("Takes it off the layer."))
        .method("setHideAvatar", &PixesAvatar::setHideAvatar, LuaDoc("Hides or shows its parts and shadow."))
        .method("setColor", &PixesAvatar::setColor, LuaDefaults(Color3B::WHITE), LuaDoc("Tints its parts."))
        .method("setVisible", &PixesAvatar::setVisible,
                LuaDoc("Shows or hides it whole; showing rebuilds its look and name."))
        .method("showReliveTime", &PixesAvatar::showReliveTime,
                LuaDoc("Shows the relive countdown (attribute 47 + 5 seconds) above it."))
        .method("handleBuffChange", &PixesAvatar::handleBuffChange,
                LuaDoc("Applies the buff's look (effect, colour, hiding) as its record now says."))
        .method("PAttr", &PixesAvatar::PAttr, LuaDoc("Attribute 0 to 17 (see the class); 0 for a larger index."))
        .method(
            "handleNotifyUseSkill",
            [](PixesAvatar* a, unsigned kind, unsigned x, unsigned y, unsigned targetId, unsigned skillId,
               unsigned flag, int dir) {
                // A negative direction means "face the target" and stays.
                a->handleNotifyUseSkill(static_cast<int>(kind), static_cast<int>(x), static_cast<int>(y),
                                        static_cast<int>(targetId), static_cast<int>(skillId), static_cast<int>(flag),
                                        dir < 0 ? dir : direction(unsigned(dir)));
            },
            LuaDefaults(-1),
            LuaDoc("The server says it uses a skill: kind, target cell (x, y), target id, skill id, flag and facing "
                   "dir (-1: toward the cell)."))
        .method("setPAttr", &PixesAvatar::setPAttr, LuaDoc("Sets attribute 0 to 17; a larger index is ignored."))
        .method("handleNotifyForceMove", &ghostscript::handleNotifyForceMove<PixesAvatar>,
                LuaDoc("Places it on the cell (x, y) at once, standing, facing dir."));
    // Index -1 has to be the table that holds the registered classes. This relies on the chain
    // above leaving the stack as it found it, and on the class being registered before its entry
    // is read.
    lua_getfield(L, -1, "PixesAvatar");
    // Works on the class entry just pushed, so the two lines belong together. It makes a record
    // given to `new` live as long as the object, which holds a native pointer that Lua's collector
    // knows nothing about.
    ghostscript::keepRecordOfNew(L);
    // Removes the class entry so that the table is on top again. Without the pop, the function
    // would return the class entry in place of the table.
    lua_pop(L, 1);
    // By the Lua C convention this is the number of results, taken from the top of the stack: here
    // the one table that was there on entry.
    return 1;
}

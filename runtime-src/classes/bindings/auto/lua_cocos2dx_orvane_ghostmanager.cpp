#include <memory>
#include <new>
#include <string>

#include "bindings/auto/ghostscriptcalls.h"
#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "net/netghost.h"
#include "scripting/lua/cclua.h"
#include "world/ghostmanager.h"
#include "world/pixesavatar.h"
#include "world/pixeseffect.h"
#include "world/pixesmainavatar.h"

using cocos2d::Layer;
using cocos2d::LuaCandidate;
using cocos2d::LuaClass;
using cocos2d::LuaDefaults;
using cocos2d::LuaDoc;
using cocos2d::LuaOverload;
using cocos2d::ValueVector;
using cocos2d::Vec2;

namespace {

// An object handed to GhostManager:addEffect (an effect) or addPixesGhost (a
// record), with where it lies on the stack, so the row can end the script's
// ownership exactly when the manager takes it.
template <class T>
struct Handed {
    lua_State* L = nullptr;
    int lo = 0;
    T* object = nullptr;
};
using HandedEffect = Handed<PixesEffect>;
using HandedRecord = Handed<NetGhost>;

} // namespace

namespace cocos2d::luakit {

template <class T>
struct Arg<Handed<T>> {
    using Store = Handed<T>;
    static bool get(lua_State* L, int lo, Store& s, const char* sig)
    {
        s.L = L;
        s.lo = lo;
        return toNativeObject<T>(L, lo, LuaUserType<T>::name(), &s.object, sig);
    }
    static const Store& pass(Store& s) { return s; }
};

template <class T>
struct WordOf<Handed<T>> {
    static constexpr LuaWord value{"", &LuaUserType<T>::slot};
};

} // namespace cocos2d::luakit

namespace {

// The manager lists (and from then on owns and deletes) an effect only with a
// layer attached; a script-made effect changes hands then and only then, so
// an add without a layer leaves it the script's. An effect the script does not
// own is refused: the manager would delete an object someone else deletes.
void addEffect(GhostManager* manager, const HandedEffect& handed)
{
    PixesEffect* effect = handed.object;
    if (!manager->getLayer() || !effect || manager->findEffect(effect) >= 0) {
        manager->addEffect(effect);
        return;
    }
    if (!cocos2d::LuaBindingCatalog::isScriptOwned(handed.L, handed.lo)) {
        cocos2d::log("GhostManager:addEffect: the effect is not the script's to hand over: refused");
        return;
    }
    cocos2d::LuaBindingCatalog::endScriptOwnership(handed.L, handed.lo);
    manager->addEffect(effect);
}

// Registry table: record userdata (weak key) -> the share its script holds.
const char* const kScriptShares = "ghostmanager.recordshares";
const char* const kScriptShareType = "ghostmanager.recordshare";

int dropScriptShare(lua_State* L)
{
    if (auto* share = static_cast<std::shared_ptr<NetGhost>*>(lua_touserdata(L, 1))) share->~shared_ptr();
    return 0;
}

// Turns the script's ownership of the record at lo into shared ownership:
// the script holds a share for as long as it keeps the record's userdata.
std::shared_ptr<NetGhost> shareScriptRecord(lua_State* L, int lo, NetGhost* record)
{
    cocos2d::LuaBindingCatalog::endScriptOwnership(L, lo);
    std::shared_ptr<NetGhost> shared(record);
    ghostscript::pushWeakKeyedTable(L, kScriptShares);
    lua_pushvalue(L, lo);
    new (lua_newuserdata(L, sizeof(std::shared_ptr<NetGhost>))) std::shared_ptr<NetGhost>(shared);
    if (luaL_newmetatable(L, kScriptShareType)) {
        lua_pushcfunction(L, dropScriptShare);
        lua_setfield(L, -2, "__gc");
    }
    lua_setmetatable(L, -2);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    return shared;
}

// The ghost made for a record shares it, so the record lives as long as the
// ghost. A record already held by shared ownership (the client's) is shared.
// One the script made becomes shared when a ghost is made for it: the
// script's collector no longer frees it, the script holds a share while it
// keeps the record, and the last holder frees it. Any other is refused: its
// owner could free it under the ghost.
void addPixesGhost(GhostManager* manager, unsigned id, const HandedRecord& handed)
{
    const int key = static_cast<int>(id);
    NetGhost* record = handed.object;
    if (!manager->wouldKeep(key, record) || !record->weak_from_this().expired()) {
        manager->addPixesGhost(key, record);
        return;
    }
    if (!cocos2d::LuaBindingCatalog::isScriptOwned(handed.L, handed.lo)) {
        cocos2d::log("GhostManager:addPixesGhost: the record for id %d is neither the script's nor shared: refused",
                     key);
        return;
    }
    const std::shared_ptr<NetGhost> shared = shareScriptRecord(handed.L, handed.lo, record);
    manager->addPixesGhost(key, record);
}

} // namespace

// The manager of everything on the map. `getInstance` is the client's one
// manager; `new` makes a separate one the script owns, whose collection runs
// its destructor and so removes its frame-start listener. Ids, cells and
// directions are unsigned in the script's words; ghosts are pushed under their
// run-time class.
int lua_register_cocos2dx_orvane_GhostManager(lua_State* L)
{
    LuaClass<GhostManager>(L, "GhostManager")
        .describe("Keeps the world object of every ghost by id, drives them each frame, casts skill effects, and holds "
                  "the hide switches of the world.")
        .constructor<>(LuaDoc("Makes a manager of its own (getInstance is the game's)."))
        .method(
            "selectSomeOne", [](GhostManager* g, unsigned id) { g->selectSomeOne(static_cast<int>(id)); },
            LuaDoc("Marks the ghost of id as selected and every other as not; each raises script event 15."))
        .method("addEffect", addEffect,
                LuaDoc("With a layer: attaches the effect and owns it from then on; without one nothing happens and "
                       "the script keeps it."))
        .method("HidePlayerTitle", &GhostManager::HidePlayerTitle, LuaDoc("The stored switch."))
        .method("remAllSkill", &GhostManager::remAllSkill, LuaDoc("Ends every skill sequence."))
        .method("setHidePlayerTitle", &GhostManager::setHidePlayerTitle, LuaDoc("Stores the switch."))
        .method("setHideGuildPlayer",
                LuaOverload(LuaCandidate([](GhostManager* g, bool hide) { g->setHideGuildPlayer(hide); }),
                            LuaCandidate([](GhostManager* g, PixesAvatar* avatar) { g->setHideGuildPlayer(avatar); })),
                LuaDoc("Stores the switch; given an avatar, applies the switch to it."))
        .method("HideAllPLayer", &GhostManager::HideAllPLayer, LuaDoc("The stored switch."))
        .method(
            "castSkill",
            [](GhostManager* g, unsigned ownerId, unsigned short kind, unsigned effectId, unsigned target, unsigned dir,
               unsigned x, unsigned y, int extra) {
                g->castSkill(static_cast<int>(ownerId), kind, static_cast<int>(effectId), static_cast<int>(target),
                             static_cast<int>(dir), static_cast<int>(x), static_cast<int>(y), extra);
            },
            LuaDefaults(0u, 0u, 0u, 0u, 0),
            LuaDoc("Plays a skill's effects for ownerId: kind, effect id, target id (or start time), dir, cell (x, y), "
                   "extra; raises script event 34; nothing without a layer or while effects are hidden."))
        .method(
            "findEffect", [](GhostManager* g, PixesEffect* effect) { return g->findEffect(effect); },
            LuaDoc("The effect's index in the list; -1 when absent."))
        .method(
            "isTouchGhost",
            [](GhostManager* g, Vec2 pos, unsigned type) { return g->isTouchGhost(pos, static_cast<int>(type)); },
            LuaDefaults(0u), LuaDoc("The id of the first ghost of the type (0: any) the view point hits; 0 for none."))
        .method(
            "getPixesGhostByID",
            [](GhostManager* g, unsigned id) { return g->getPixesGhostByID(static_cast<int>(id)); },
            LuaDoc("The world object of the id; nil when none."))
        .method("setHideAllPlayer", &GhostManager::setHideAllPlayer, LuaDoc("Hides or shows the other players."))
        .method("setHideShadow", &GhostManager::setHideShadow, LuaDoc("Hides or shows every shadow."))
        .method("HideSlave", &GhostManager::HideSlave, LuaDoc("The stored switch."))
        .method("HideMonster", &GhostManager::HideMonster, LuaDoc("The stored switch."))
        .method("setHideMonster", &GhostManager::setHideMonster, LuaDoc("Hides or shows the monsters."))
        .method("updatePlayerName", &GhostManager::updatePlayerName, LuaDefaults(true),
                LuaDoc("Rebuilds every player's name label."))
        .method("remEffect", &GhostManager::remEffect, LuaDoc("Deletes a listed effect; anything else is left alone."))
        .method(
            "attach", [](GhostManager* g, Layer* layer) { g->attach(layer); },
            LuaDoc("Attaches every ghost to the layer; nil is ignored."))
        .method("HideShadow", &GhostManager::HideShadow, LuaDoc("The stored switch."))
        .method(
            "remPixesGhost", [](GhostManager* g, unsigned id) { g->remPixesGhost(static_cast<int>(id)); },
            LuaDoc("Detaches and deletes the world object of the id."))
        .method("remAllEffect", &GhostManager::remAllEffect, LuaDoc("Deletes every listed effect."))
        .method("onRender", &GhostManager::onRender, LuaDefaults(0.0f),
                LuaDoc("One frame: full renders the ghosts and effects; every call steps the skill sequences. Nothing "
                       "without a layer."))
        .method("addPixesGhost", addPixesGhost,
                LuaDoc("Makes the world object for the record under id; nothing for a present id, a nil record or a "
                       "second own player."))
        .method("remAllPixesGhost", &GhostManager::remAllPixesGhost, LuaDoc("Deletes every world object."))
        .method("updateGhostBlock", &GhostManager::updateGhostBlock,
                LuaDoc("Rebuilds the map's ghost-block grid, at most once a frame."))
        .method("setHideSlave", &GhostManager::setHideSlave, LuaDoc("Hides or shows the slaves."))
        .method("HidePlayerName", &GhostManager::HidePlayerName, LuaDoc("Always false."))
        .method("onUpdate", &GhostManager::onUpdate, LuaDefaults(0.0f), LuaDoc("One update step of every ghost."))
        .method("HideWing", &GhostManager::HideWing, LuaDoc("The stored switch."))
        .method("setHideWing", &GhostManager::setHideWing, LuaDoc("Hides or shows every wing part."))
        .method("setHidePlayerName", &GhostManager::setHidePlayerName,
                LuaDoc("Stores nothing (HidePlayerName stays false)."))
        .method("HideGuildPlayer", &GhostManager::HideGuildPlayer, LuaDoc("The stored switch."))
        .method("detach", &GhostManager::detach, LuaDoc("Takes every ghost and effect off the layer."))
        .method("getMainAvatar", &GhostManager::getMainAvatar,
                LuaDoc("The own player's avatar; nil before it arrives."))
        .method("setHideEffect", &GhostManager::setHideEffect,
                LuaDoc("Hides or shows skill effects; hidden, castSkill plays nothing."))
        .method(
            "foreachGhosts", &GhostManager::foreachGhosts, LuaDefaults(0),
            LuaDoc("Calls the global function funcName with (type, ghost, \"\") for every ghost of the type (0: all)."))
        .method(
            "isTouchGhosts",
            [](GhostManager* g, Vec2 pos, unsigned type) { return g->isTouchGhosts(pos, static_cast<int>(type)); },
            LuaDefaults(0u), LuaDoc("The ids of every ghost of the type (0: any) the view point hits."))
        .method(
            "getPixesAvatarByID",
            [](GhostManager* g, unsigned id) { return g->getPixesAvatarByID(static_cast<int>(id)); },
            LuaDoc("The avatar of the id; nil when none or not an avatar."))
        .method("switchEveryName", &GhostManager::switchEveryName, LuaDefaults(0), LuaDoc("Changes nothing."))
        .method("HideEffect", &GhostManager::HideEffect, LuaDoc("The stored switch."))
        .function("getInstance", &GhostManager::getInstance, LuaDoc("The game's manager."));
    return 1;
}

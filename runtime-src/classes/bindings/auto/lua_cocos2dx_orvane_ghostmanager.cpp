#include <memory>
#include <new>
#include <string>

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
using cocos2d::LuaOverload;
using cocos2d::ValueVector;
using cocos2d::Vec2;

namespace {

// An effect handed to GhostManager:addEffect, with where it lies on the stack,
// so the row can end the script's ownership exactly when the manager lists it.
struct HandedEffect {
    lua_State* L = nullptr;
    int lo = 0;
    PixesEffect* effect = nullptr;
};

// A record handed to GhostManager:addPixesGhost, likewise.
struct HandedRecord {
    lua_State* L = nullptr;
    int lo = 0;
    NetGhost* record = nullptr;
};

} // namespace

namespace cocos2d::luakit {

template <>
struct Arg<HandedEffect> {
    using Store = HandedEffect;
    static bool get(lua_State* L, int lo, Store& s, const char* sig)
    {
        s.L = L;
        s.lo = lo;
        return toNativeObject<PixesEffect>(L, lo, LuaUserType<PixesEffect>::name(), &s.effect, sig);
    }
    static const Store& pass(Store& s) { return s; }
};

template <>
struct Arg<HandedRecord> {
    using Store = HandedRecord;
    static bool get(lua_State* L, int lo, Store& s, const char* sig)
    {
        s.L = L;
        s.lo = lo;
        return toNativeObject<NetGhost>(L, lo, LuaUserType<NetGhost>::name(), &s.record, sig);
    }
    static const Store& pass(Store& s) { return s; }
};

} // namespace cocos2d::luakit

namespace {

// The manager lists (and from then on owns and deletes) an effect only with a
// layer attached; a script-made effect changes hands then and only then, so
// an add without a layer leaves it the script's. An effect the script does not
// own is refused: the manager would delete an object someone else deletes.
void addEffect(GhostManager* manager, const HandedEffect& handed)
{
    PixesEffect* effect = handed.effect;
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
    lua_getfield(L, LUA_REGISTRYINDEX, kScriptShares);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_newtable(L);
        lua_pushstring(L, "k");
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, kScriptShares);
    }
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
    NetGhost* record = handed.record;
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
        .constructor<>()
        .method("selectSomeOne", [](GhostManager* g, unsigned id) { g->selectSomeOne(static_cast<int>(id)); })
        .method("addEffect", addEffect)
        .method("HidePlayerTitle", &GhostManager::HidePlayerTitle)
        .method("remAllSkill", &GhostManager::remAllSkill)
        .method("setHidePlayerTitle", &GhostManager::setHidePlayerTitle)
        .method("setHideGuildPlayer",
                LuaOverload(LuaCandidate([](GhostManager* g, bool hide) { g->setHideGuildPlayer(hide); }),
                            LuaCandidate([](GhostManager* g, PixesAvatar* avatar) { g->setHideGuildPlayer(avatar); })))
        .method("HideAllPLayer", &GhostManager::HideAllPLayer)
        .method(
            "castSkill",
            [](GhostManager* g, unsigned ownerId, unsigned short kind, unsigned effectId, unsigned target, unsigned dir,
               unsigned x, unsigned y, int extra) {
                g->castSkill(static_cast<int>(ownerId), kind, static_cast<int>(effectId), static_cast<int>(target),
                             static_cast<int>(dir), static_cast<int>(x), static_cast<int>(y), extra);
            },
            LuaDefaults(0u, 0u, 0u, 0u, 0))
        .method("findEffect", [](GhostManager* g, PixesEffect* effect) { return g->findEffect(effect); })
        .method(
            "isTouchGhost",
            [](GhostManager* g, Vec2 pos, unsigned type) { return g->isTouchGhost(pos, static_cast<int>(type)); },
            LuaDefaults(0u))
        .method("getPixesGhostByID",
                [](GhostManager* g, unsigned id) { return g->getPixesGhostByID(static_cast<int>(id)); })
        .method("setHideAllPlayer", &GhostManager::setHideAllPlayer)
        .method("setHideShadow", &GhostManager::setHideShadow)
        .method("HideSlave", &GhostManager::HideSlave)
        .method("HideMonster", &GhostManager::HideMonster)
        .method("setHideMonster", &GhostManager::setHideMonster)
        .method("updatePlayerName", &GhostManager::updatePlayerName, LuaDefaults(true))
        .method("remEffect", &GhostManager::remEffect)
        .method("attach", [](GhostManager* g, Layer* layer) { g->attach(layer); })
        .method("HideShadow", &GhostManager::HideShadow)
        .method("remPixesGhost", [](GhostManager* g, unsigned id) { g->remPixesGhost(static_cast<int>(id)); })
        .method("remAllEffect", &GhostManager::remAllEffect)
        .method("onRender", &GhostManager::onRender, LuaDefaults(0.0f))
        .method("addPixesGhost", addPixesGhost)
        .method("remAllPixesGhost", &GhostManager::remAllPixesGhost)
        .method("updateGhostBlock", &GhostManager::updateGhostBlock)
        .method("setHideSlave", &GhostManager::setHideSlave)
        .method("HidePlayerName", &GhostManager::HidePlayerName)
        .method("onUpdate", &GhostManager::onUpdate, LuaDefaults(0.0f))
        .method("HideWing", &GhostManager::HideWing)
        .method("setHideWing", &GhostManager::setHideWing)
        .method("setHidePlayerName", &GhostManager::setHidePlayerName)
        .method("HideGuildPlayer", &GhostManager::HideGuildPlayer)
        .method("detach", &GhostManager::detach)
        .method("getMainAvatar", &GhostManager::getMainAvatar)
        .method("setHideEffect", &GhostManager::setHideEffect)
        .method("foreachGhosts", &GhostManager::foreachGhosts, LuaDefaults(0))
        .method(
            "isTouchGhosts",
            [](GhostManager* g, Vec2 pos, unsigned type) { return g->isTouchGhosts(pos, static_cast<int>(type)); },
            LuaDefaults(0u))
        .method("getPixesAvatarByID",
                [](GhostManager* g, unsigned id) { return g->getPixesAvatarByID(static_cast<int>(id)); })
        .method("switchEveryName", &GhostManager::switchEveryName, LuaDefaults(0))
        .method("HideEffect", &GhostManager::HideEffect)
        .function("getInstance", &GhostManager::getInstance);
    return 1;
}

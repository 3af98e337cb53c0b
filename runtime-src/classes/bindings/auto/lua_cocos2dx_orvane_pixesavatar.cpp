#include <memory>

#include "bindings/auto/ghostscriptcalls.h"
#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "net/netghost.h"
#include "scripting/lua/cclua.h"
#include "world/pixesavatar.h"

using cocos2d::Color3B;
using cocos2d::LuaClass;
using cocos2d::LuaDefaults;
using cocos2d::Vec2;
using ghostscript::direction;

// A character on the map. `new` needs a record (the avatar reads its id);
// with nil it gives nil. The dress texture and frame accessors have no
// native state: they give nil, and setDressTexture only converts.
int lua_register_cocos2dx_orvane_PixesAvatar(lua_State* L)
{
    LuaClass<PixesAvatar>(L, "PixesAvatar", nullptr, "PixesGhost")
        .constructWith([](NetGhost* ghost) -> std::unique_ptr<PixesAvatar> {
            if (!ghost) {
                cocos2d::log("PixesAvatar::PixesAvatar: no NetGhost given, no avatar made");
                return nullptr;
            }
            return std::make_unique<PixesAvatar>(ghost);
        })
        .method(
            "handleNotifyInjury",
            [](PixesAvatar* a, int delay, int value, int hitKind, unsigned attackerId, int e) {
                a->handleNotifyInjury(delay, int64_t{value}, hitKind, attackerId, e);
            },
            LuaDefaults(0))
        .method("getDressSprite",
                [](PixesAvatar* a, unsigned short part) -> cocos2d::Sprite* { return a->getDressSprite(part); })
        .method("handleTouchPixels", &PixesAvatar::handleTouchPixels)
        .method("handleNotifyMapBye", &PixesAvatar::handleNotifyMapBye)
        .method("setLogicPosition", &PixesAvatar::setLogicPosition)
        .method("setHideTitle", &PixesAvatar::setHideTitle)
        .method("showBloodBar", &PixesAvatar::showBloodBar)
        .method("remEffect", &PixesAvatar::remEffect)
        .method("handleNotifyDie", &PixesAvatar::handleNotifyDie)
        .method("showHpMpChange", &PixesAvatar::showHpMpChange, LuaDefaults(0u, 0, 0))
        .method("getLogicX", &PixesAvatar::getLogicX)
        .method("setHideShadow", &PixesAvatar::setHideShadow)
        .method("handleTouch", &PixesAvatar::handleTouch)
        .method("handleNotifyRelive", &PixesAvatar::handleNotifyRelive)
        .method(
            "addEffect",
            [](PixesAvatar* a, const std::string& name, int effectId, int zOrder, Vec2 pos, int dir, int loops,
               int delay, bool additive) {
                a->addEffect(name, effectId, zOrder, pos, static_cast<uint16_t>(dir), loops, delay, additive);
            },
            LuaDefaults(Vec2(0.0f, 0.0f), 4, 0, 4, false))
        .method("setOpacity", [](PixesAvatar* a, unsigned opacity) { a->setOpacity(static_cast<int>(opacity)); })
        .method("getSprite", &PixesAvatar::getSprite)
        .method("showMiss", &PixesAvatar::showMiss)
        .method("attach", &ghostscript::attach<PixesAvatar>)
        .method(
            "handleNotifyRun",
            [](PixesAvatar* a, unsigned dir, unsigned x, unsigned y, bool forced) {
                a->handleNotifyRun(direction(dir), static_cast<int>(x), static_cast<int>(y), forced);
            },
            LuaDefaults(false))
        .method("getDressTexture", [](PixesAvatar*, unsigned short) -> cocos2d::Texture2D* { return nullptr; })
        .method("getNameSprite", &PixesAvatar::getNameSprite)
        .method("setHideName", &PixesAvatar::setHideName)
        .method("setDressTexture", [](PixesAvatar*, unsigned short, cocos2d::Texture2D*) {})
        .method("toBeSelected", &PixesAvatar::toBeSelected)
        .method("handleNotifyWalk",
                [](PixesAvatar* a, unsigned dir, unsigned x, unsigned y) {
                    a->handleNotifyWalk(direction(dir), static_cast<int>(x), static_cast<int>(y));
                })
        .method("setAvatarVisible", &PixesAvatar::setAvatarVisible)
        .method("setHideWing", &PixesAvatar::setHideWing)
        .method("getLogicY", &PixesAvatar::getLogicY)
        .method("isEffect", &PixesAvatar::isEffect)
        .method("getDressFrame", [](PixesAvatar*, unsigned short) { return cocos2d::Value(); })
        .method("handleStatusChange", &PixesAvatar::handleStatusChange)
        .method("handleAvatarChange", &PixesAvatar::handleAvatarChange)
        .method("updateName", &PixesAvatar::updateName, LuaDefaults(true))
        .method("handleNotifyJump", &ghostscript::handleNotifyJump<PixesAvatar>)
        .method("handleNotifyTurn", [](PixesAvatar* a, unsigned dir) { a->handleNotifyTurn(direction(dir)); })
        .method(
            "updateGuildName", [](PixesAvatar* a, bool) { a->updateGuildName(); }, LuaDefaults(false))
        .method("detach", &ghostscript::detach<PixesAvatar>)
        .method("setHideAvatar", &PixesAvatar::setHideAvatar)
        .method("setColor", &PixesAvatar::setColor, LuaDefaults(Color3B::WHITE))
        .method("setVisible", &PixesAvatar::setVisible)
        .method("showReliveTime", &PixesAvatar::showReliveTime)
        .method("handleBuffChange", &PixesAvatar::handleBuffChange)
        .method("PAttr", &PixesAvatar::PAttr)
        .method(
            "handleNotifyUseSkill",
            [](PixesAvatar* a, unsigned kind, unsigned x, unsigned y, unsigned targetId, unsigned skillId,
               unsigned flag, int dir) {
                // A negative direction means "face the target" and stays.
                a->handleNotifyUseSkill(static_cast<int>(kind), static_cast<int>(x), static_cast<int>(y),
                                        static_cast<int>(targetId), static_cast<int>(skillId), static_cast<int>(flag),
                                        dir < 0 ? dir : direction(unsigned(dir)));
            },
            LuaDefaults(-1))
        .method("setPAttr", &PixesAvatar::setPAttr)
        .method("handleNotifyForceMove", &ghostscript::handleNotifyForceMove<PixesAvatar>);
    lua_getfield(L, -1, "PixesAvatar");
    ghostscript::keepRecordOfNew(L);
    lua_pop(L, 1);
    return 1;
}

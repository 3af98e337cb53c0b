#include <memory>

#include "bindings/auto/ghostscriptcalls.h"
#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "net/netghost.h"
#include "scripting/lua/cclua.h"
#include "world/pixesmainavatar.h"

using cocos2d::LuaClass;
using cocos2d::LuaDefaults;

// The own player's avatar. Only an object of this run-time class passes the
// self test of these rows; `new` makes one that GhostManager does not keep,
// and needs a record as PixesAvatar's does.
int lua_register_cocos2dx_orvane_PixesMainAvatar(lua_State* L)
{
    LuaClass<PixesMainAvatar>(L, "PixesMainAvatar", nullptr, "PixesAvatar")
        .constructWith([](NetGhost* ghost) -> std::unique_ptr<PixesMainAvatar> {
            if (!ghost) {
                cocos2d::log("PixesMainAvatar::PixesMainAvatar: no NetGhost given, no avatar made");
                return nullptr;
            }
            return std::make_unique<PixesMainAvatar>(ghost);
        })
        .method("actionRun", &PixesMainAvatar::actionRun)
        .method("findAttackPosition", &PixesMainAvatar::findAttackPosition, LuaDefaults(1))
        .method("actionWalk", &PixesMainAvatar::actionWalk)
        .method("autoMoveOneStep", &PixesMainAvatar::autoMoveOneStep)
        .method("findingTouchStart", &PixesMainAvatar::findingTouchStart)
        .method("nextPathSegment", &PixesMainAvatar::nextPathSegment)
        .method("fllowMousePos", &PixesMainAvatar::fllowMousePos)
        .method("findingTouchEnd", &PixesMainAvatar::findingTouchEnd)
        .method("moveCheck", &PixesMainAvatar::moveCheck)
        .method("bfsFindOKPos", &PixesMainAvatar::bfsFindOKPos)
        .method("startAutoMoveToPos", &PixesMainAvatar::startAutoMoveToPos, LuaDefaults(0u))
        .method("attach", &ghostscript::attach<PixesMainAvatar>)
        .method("onRender", &ghostscript::onRender<PixesMainAvatar>, LuaDefaults(0.0f))
        .method("actionUseSkill", &PixesMainAvatar::actionUseSkill)
        .method("handleNotifyJump", &ghostscript::handleNotifyJump<PixesMainAvatar>)
        .method("clearAutoMove", &PixesMainAvatar::clearAutoMove)
        .method("detach", &ghostscript::detach<PixesMainAvatar>)
        .method("handleNotifyForceMove", &ghostscript::handleNotifyForceMove<PixesMainAvatar>)
        .method("isReachedTarget", &PixesMainAvatar::isReachedTarget)
        .method("findingTouchMove", &PixesMainAvatar::findingTouchMove);
    lua_getfield(L, -1, "PixesMainAvatar");
    ghostscript::keepRecordOfNew(L);
    lua_pop(L, 1);
    return 1;
}

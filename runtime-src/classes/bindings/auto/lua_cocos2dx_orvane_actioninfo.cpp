#include <cstdint>

#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "core/systemutil.h"
#include "scripting/lua/cclua.h"
#include "world/actioninfo.h"

using cocos2d::LuaClass;

// One avatar action. `new` stamps slot 9 with the game clock, as the avatars
// stamp the actions they make; the scripts see the low 32 bits of a slot as
// an unsigned number.
int lua_register_cocos2dx_orvane_ActionInfo(lua_State* L)
{
    LuaClass<ActionInfo>(L, "ActionInfo")
        .constructWith([](unsigned dir) {
            auto* action = new ActionInfo(static_cast<int>(dir));
            // A clock before 1970 (or NaN) stamps 0, never an undefined cast.
            const double now = SystemUtil::getTime();
            action->setInfo(ActionInfo::SLOT_TIME, now > 0.0 ? uint64_t(cocos2d::luaNumberToInt64(now)) : 0);
            return action;
        })
        .method("setInfo", [](ActionInfo* a, unsigned index, unsigned value) { a->setInfo(index, value); })
        .method("getInfo", [](ActionInfo* a, unsigned index) { return static_cast<uint32_t>(a->getInfo(index)); });
    return 1;
}

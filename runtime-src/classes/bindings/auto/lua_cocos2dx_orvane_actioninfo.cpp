#include <cstdint>

#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "core/systemutil.h"
#include "scripting/lua/cclua.h"
#include "world/actioninfo.h"

using cocos2d::LuaClass;
using cocos2d::LuaDoc;

// One avatar action. `new` stamps slot 9 with the game clock, as the avatars
// stamp the actions they make; the scripts see the low 32 bits of a slot as
// an unsigned number.
int lua_register_cocos2dx_orvane_ActionInfo(lua_State* L)
{
    LuaClass<ActionInfo>(L, "ActionInfo")
        .describe("One avatar action: ten slots (0 state, 1 direction, 2 skill kind, 3 and 4 target cell, 5 target id, "
                  "6 skill id, 7 forced run, 8 skill extra, 9 creation time in ms).")
        .constructWith(
            [](unsigned dir) {
                auto* action = new ActionInfo(static_cast<int>(dir));
                // A clock before 1970 (or NaN) stamps 0, never an undefined cast.
                const double now = SystemUtil::getTime();
                action->setInfo(ActionInfo::SLOT_TIME, now > 0.0 ? uint64_t(cocos2d::luaNumberToInt64(now)) : 0);
                return action;
            },
            LuaDoc("Makes an action with every slot 0 but the direction."))
        .method(
            "setInfo", [](ActionInfo* a, unsigned index, unsigned value) { a->setInfo(index, value); },
            LuaDoc("Stores the value in the slot; an index above 9 is ignored."))
        .method(
            "getInfo", [](ActionInfo* a, unsigned index) { return static_cast<uint32_t>(a->getInfo(index)); },
            LuaDoc("The low 32 bits of the slot; 0 for an index above 9."));
    return 1;
}

#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "scripting/lua/cclua.h"

namespace {

// The voice-message class has no native side in this client; this empty type
// only names its type-table entries.
class YvMsg final
{
};

} // namespace

// Seven functions that accept anything, do nothing and return nothing.
int lua_register_cocos2dx_orvane_YvMsg(lua_State* L)
{
    cocos2d::LuaClass<YvMsg>(L, "YvMsg")
        .describe("The voice-chat interface, kept so scripts that call it run: every function does nothing.")
        .placeholder("new", "Does nothing and returns nothing.")
        .placeholder("YvStartRecord", "Does nothing and returns nothing.")
        .placeholder("YvStopRecord", "Does nothing and returns nothing.")
        .placeholder("Yvlogin", "Does nothing and returns nothing.")
        .placeholder("YvPlayRecord", "Does nothing and returns nothing.")
        .placeholder("YvCancelRecord", "Does nothing and returns nothing.")
        .placeholder("getInstance", "Does nothing and returns nothing.");
    return 1;
}

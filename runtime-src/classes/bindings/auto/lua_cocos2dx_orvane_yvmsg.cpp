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
        .placeholder("new")
        .placeholder("YvStartRecord")
        .placeholder("YvStopRecord")
        .placeholder("Yvlogin")
        .placeholder("YvPlayRecord")
        .placeholder("YvCancelRecord")
        .placeholder("getInstance");
    return 1;
}

#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "core/luaeventlistener.h"
#include "scripting/lua/cclua.h"

using cocos2d::LuaClass;
using cocos2d::LuaDefaults;
using cocos2d::Ref;

// Script events and calls into the scripts, all class-level. The untyped
// pointers of doLuaFuncByIVS and doLuaFuncByVVS have no script conversion, so
// a call that passes one always fails its conversion.
int lua_register_cocos2dx_orvane_LuaEventListener(lua_State* L)
{
    if (!cocos2d::LuaUserType<Ref>::name()) cocos2d::luaDeclareType<Ref>("cc.Ref");
    tolua_usertype(L, "cc.Ref");

    LuaClass<LuaEventListener>(L, "LuaEventListener")
        .function(
            "doLuaFuncByIVS",
            [](const char* funcName, int i, void* p, const char* type, const char* s) {
                return LuaEventListener::doLuaFuncByIVS(funcName, i, p, type, s);
            },
            LuaDefaults(nullptr, "", ""))
        .function("getTableValue", &LuaEventListener::getTableValue)
        .function("doLuaFuncByNNN", &LuaEventListener::doLuaFuncByNNN, LuaDefaults(0, 0))
        .function("doLuaFuncBySO", &LuaEventListener::doLuaFuncBySO, LuaDefaults(nullptr, ""))
        .function("executeScriptFile", &LuaEventListener::executeScriptFile)
        .function("addLuaEventListener", &LuaEventListener::addLuaEventListener)
        .function("getGlobalValue", &LuaEventListener::getGlobalValue)
        .function("doLuaFuncByOOS", &LuaEventListener::doLuaFuncByOOS, LuaDefaults(nullptr, "", ""))
        .function("isLuaEventListener", &LuaEventListener::isLuaEventListener)
        .function("doLuaFuncByIOS", &LuaEventListener::doLuaFuncByIOS, LuaDefaults(nullptr, "", ""))
        .function("doLuaFuncBySSS", &LuaEventListener::doLuaFuncBySSS, LuaDefaults("", ""))
        .function("doLuaFuncBySNN", &LuaEventListener::doLuaFuncBySNN)
        .function(
            "doLuaFuncByVVS",
            [](const char* funcName, void* p1, const char* type1, void* p2, const char* type2, const char* s) {
                return LuaEventListener::doLuaFuncByVVS(funcName, p1, type1, p2, type2, s);
            },
            LuaDefaults(nullptr, "", ""))
        .function("remLuaEventListener", &LuaEventListener::remLuaEventListener);
    return 1;
}

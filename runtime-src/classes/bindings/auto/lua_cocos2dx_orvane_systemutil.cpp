#include <string>

#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "core/systemutil.h"
#include "scripting/lua/cclua.h"
#include "ui/widget.h"

using cocos2d::LuaClass;
using cocos2d::LuaDefaults;

// The static utilities. `new` makes an object with no data (the statics do not
// accept it in place of the class table).
int lua_register_cocos2dx_orvane_SystemUtil(lua_State* L)
{
    if (!cocos2d::LuaUserType<cocos2d::ui::Widget>::name()) cocos2d::luaDeclareType<cocos2d::ui::Widget>("ccui.Widget");
    tolua_usertype(L, "ccui.Widget");

    LuaClass<SystemUtil>(L, "SystemUtil")
        .constructor<>()
        .function("localStorageRemoveItem", &SystemUtil::localStorageRemoveItem)
        .function("localStorageInit", &SystemUtil::localStorageInit, LuaDefaults(""))
        .function("getAngle", &SystemUtil::getAngle)
        .function("getTime", &SystemUtil::getTime)
        .function("localStorageGetItem", &SystemUtil::localStorageGetItem)
        .function("showWebView", &SystemUtil::showWebView)
        .function("clearNumStr", &SystemUtil::clearNumStr)
        .function("getUtf8StrLen", &SystemUtil::getUtf8StrLen)
        .function("localStorageSetItem", &SystemUtil::localStorageSetItem)
        .function("getColorByHex", &SystemUtil::getColorByHex)
        .function("intToString", &SystemUtil::intToString)
        .function("localStorageFree", &SystemUtil::localStorageFree)
        .function("getPixesDirection", &SystemUtil::getPixesDirection)
        .function("getColor4", &SystemUtil::getColor4)
        .function("setDefaultFont", &SystemUtil::setDefaultFont)
        .function("setRenderFps", &SystemUtil::setRenderFps)
        .function("stringToInt", &SystemUtil::stringToInt)
        .function("getColor3", &SystemUtil::getColor3)
        .function("localStorageClear", &SystemUtil::localStorageClear)
        .function("getLogicDirection", &SystemUtil::getLogicDirection)
        // The separator is a character code; its low 8 bits name the byte.
        .function("stringSplit",
                  [](const std::string& text, int separator) {
                      return SystemUtil::stringSplit(text, static_cast<char>(separator & 0xFF));
                  })
        .function("resolution", &SystemUtil::resolution);
    return 1;
}

#include <string>

#include "assets/downmanager.h"
#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "scripting/lua/cclua.h"

using cocos2d::LuaClass;
using cocos2d::LuaDefaults;

// The download queue. `new` makes a further manager with its own downloader
// and tick; its collector runs the destructor, which drops both. The allow
// switch is class-wide although the scripts call it on an object.
int lua_register_cocos2dx_orvane_DownManager(lua_State* L)
{
    LuaClass<DownManager>(L, "DownManager")
        .constructor<>()
        .method("requestAdd", &DownManager::requestAdd, LuaDefaults(false))
        .method("getDownLoadState", &DownManager::getDownLoadState)
        .method("clearDown", &DownManager::clearDown)
        .method("onDownLoad", &DownManager::onDownLoad)
        .method("decompress", &DownManager::decompress)
        .method("setSavePath", &DownManager::setSavePath)
        .method("getDownListSize", &DownManager::getDownListSize)
        .method("setDownLoadState", &DownManager::setDownLoadState)
        .method("setDownForce", &DownManager::setDownForce)
        .method("setDownUrl", &DownManager::setDownUrl)
        .method("setAllowDown", [](DownManager*, bool allow) { DownManager::setAllowDown(allow); })
        .function("getInstance", &DownManager::getInstance);
    return 1;
}

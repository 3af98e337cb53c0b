#include "assets/cachemanager.h"
#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "scripting/lua/cclua.h"

using cocos2d::LuaClass;
using cocos2d::LuaDefaults;

// The texture cache. `new` makes an empty cache of its own; collecting it
// releases what it holds and leaves the engine's texture cache as it is.
// asyncLoadAndListener is added by the hand-written extras.
int lua_register_cocos2dx_orvane_CacheManager(lua_State* L)
{
    LuaClass<CacheManager>(L, "CacheManager")
        .constructWith([] { return CacheManager::createSeparate(); })
        .method("getTextureMem", &CacheManager::getTextureMem)
        .method("getTexture", &CacheManager::getTexture)
        .method("releaseAll", &CacheManager::releaseAll)
        .method("asyncLoad", &CacheManager::asyncLoad, LuaDefaults(false))
        .method("releaseCache", &CacheManager::releaseCache)
        .method("loadImage", &CacheManager::loadImage, LuaDefaults(false))
        .method("releaseUnused", &CacheManager::releaseUnused)
        .method("getCache", &CacheManager::getCache)
        .method("calcuTextureMem", &CacheManager::calcuTextureMem)
        .function("getInstance", &CacheManager::getInstance);
    return 1;
}

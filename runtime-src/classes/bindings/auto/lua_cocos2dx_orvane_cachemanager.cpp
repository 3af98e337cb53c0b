/*
 * Makes the texture cache available to scripts as the class CacheManager. A path moves from
 * unknown to loading when a background load starts, then to cached or kept, and the release rows
 * work on what the cache holds. New objects come from the factory createSeparate, not from a plain
 * constructor row, so each has its own bookkeeping apart from the shared cache.
 */
#include "assets/cachemanager.h"
#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "scripting/lua/cclua.h"

using cocos2d::LuaClass;
using cocos2d::LuaDefaults;
using cocos2d::LuaDoc;

// The texture cache. `new` makes an empty cache of its own; collecting it
// releases what it holds and leaves the engine's texture cache as it is.
// asyncLoadAndListener is added by the hand-written extras.
int lua_register_cocos2dx_orvane_CacheManager(lua_State* L)
{
    // getTextureMem only repeats the last estimate, so call calcuTextureMem first: one 1024 by
    // 1024 texture counts as 4194304 bytes, or 4 megabytes. Leaving out the last argument of
    // asyncLoad means false, so the texture is not spared by releaseUnused. releaseUnused itself
    // has no default here, so its flag has to be written out.
    LuaClass<CacheManager>(L, "CacheManager")
        .describe("The game's bookkeeping over the texture cache: per path unknown (0), loading (1), cached (2) or "
                  "kept (3), background loads, and release of unused textures.")
        .constructWith([] { return CacheManager::createSeparate(); },
                       LuaDoc("Makes an empty cache of its own (getInstance is the shared one)."))
        .method("getTextureMem", &CacheManager::getTextureMem,
                LuaDoc("The estimate calcuTextureMem made, in megabytes."))
        .method("getTexture", &CacheManager::getTexture, LuaDoc("The cached texture of the path; nil when not loaded."))
        .method("releaseAll", &CacheManager::releaseAll, LuaDoc("Releases every texture it holds, kept ones included."))
        .method("asyncLoad", &CacheManager::asyncLoad, LuaDefaults(false),
                LuaDoc("Starts a background load (keep: spared by releaseUnused); false when the texture is held or "
                       "the file is missing."))
        .method("releaseCache", &CacheManager::releaseCache, LuaDoc("Releases the path's texture."))
        .method("loadImage", &CacheManager::loadImage, LuaDefaults(false),
                LuaDoc("Loads the image at once; nil when it cannot be read."))
        .method("releaseUnused", &CacheManager::releaseUnused,
                LuaDoc("Drops the textures nothing else uses (all: every texture)."))
        .method("getCache", &CacheManager::getCache,
                LuaDoc("The path's state: 0 unknown, 1 loading, 2 cached, 3 kept."))
        .method("calcuTextureMem", &CacheManager::calcuTextureMem,
                LuaDoc("Estimates the memory of all engine textures (4 bytes a pixel)."))
        .function("getInstance", &CacheManager::getInstance, LuaDoc("The shared cache."));
    return 1;
}

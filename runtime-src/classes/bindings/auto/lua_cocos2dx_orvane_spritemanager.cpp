#include "assets/spritemanager.h"
#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "scripting/lua/cclua.h"

using cocos2d::LuaClass;
using cocos2d::LuaDefaults;

// Sprite sheets by name. A sheet's end is reported through script event 2,
// which may run inside asyncLoadSpriteFrames; the call still returns self.
int lua_register_cocos2dx_orvane_SpriteManager(lua_State* L)
{
    LuaClass<SpriteManager>(L, "SpriteManager")
        .constructWith([] { return SpriteManager::createSeparate(); })
        .method("asyncLoadSpriteFrames", &SpriteManager::asyncLoadSpriteFrames, LuaDefaults(".png"))
        .method("removeFramesByFile", &SpriteManager::removeFramesByFile)
        .method("isFramesLoaded", &SpriteManager::isFramesLoaded)
        .method("readXmlWithTexture", &SpriteManager::readXmlWithTexture)
        .method("removeAllFrames", &SpriteManager::removeAllFrames)
        .function("getInstance", &SpriteManager::getInstance);
    return 1;
}

/*
 * Registers the sprite-sheet loader for the Lua scripts. A script asks for a sheet by name and
 * waits for script event 2 before using its frames; isFramesLoaded only tells that the sheet was
 * requested, so it cannot replace the event.
 */
#include "assets/spritemanager.h"
#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "scripting/lua/cclua.h"

using cocos2d::LuaClass;
using cocos2d::LuaDefaults;
using cocos2d::LuaDoc;

// Sprite sheets by name. A sheet's end is reported through script event 2,
// which may run inside asyncLoadSpriteFrames; the call still returns self.
int lua_register_cocos2dx_orvane_SpriteManager(lua_State* L)
{
    // Scripts making a manager go through the createSeparate factory, not through a plain
    // constructor, so whatever that factory sets up also holds for them. The extension defaults to
    // ".png": a request for "a" reads "a.png" and "a.plist".
    LuaClass<SpriteManager>(L, "SpriteManager")
        .describe("Loads sprite sheets (an image and its .plist) for screens, fetching missing files, and registers "
                  "their frames in cc.SpriteFrameCache; the end of every load raises script event 2.")
        .constructWith([] { return SpriteManager::createSeparate(); },
                       LuaDoc("Makes a manager of its own (getInstance is the shared one)."))
        .method("asyncLoadSpriteFrames", &SpriteManager::asyncLoadSpriteFrames, LuaDefaults(".png"),
                LuaDoc("Loads name + ext and name + \".plist\" in the background; event 2 (name) when done, at once "
                       "for a repeated request."))
        .method("removeFramesByFile", &SpriteManager::removeFramesByFile,
                LuaDoc("Forgets the sheet and removes its frames from the engine's cache."))
        .method(
            "isFramesLoaded", &SpriteManager::isFramesLoaded,
            LuaDoc("Whether the sheet was requested (its frames may still be loading, or missing after a failure)."))
        .method("readXmlWithTexture", &SpriteManager::readXmlWithTexture,
                LuaDoc("Cuts the texture into the frames of name + \".plist\"; false for a sheet never requested or an "
                       "unreadable plist."))
        .method("removeAllFrames", &SpriteManager::removeAllFrames, LuaDoc("Forgets every sheet."))
        .function("getInstance", &SpriteManager::getInstance, LuaDoc("The shared manager."));
    // One result for a caller in Lua, the value on top of the stack.
    return 1;
}

#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "scripting/lua/cclua.h"
#include "world/scenegame.h"

using cocos2d::LuaClass;

// The game scene, an engine scene for the scripts (script base cc.Scene).
// `create` gives an initialised scene, `new` one that has not run init. Entry,
// exit and update run the scene's own steps inside the call, script events
// included; the rows push their result after the call.
int lua_register_cocos2dx_orvane_SceneGame(lua_State* L)
{
    LuaClass<SceneGame>(L, "SceneGame", nullptr, "cc.Scene")
        .constructor<>()
        .method("onExit", &SceneGame::onExit)
        .method("update", &SceneGame::update)
        .method("init", &SceneGame::init)
        .method("setGameScale", &SceneGame::setGameScale)
        .method("EnableSceneGrayscale", &SceneGame::EnableSceneGrayscale)
        .method("onEnterTransitionDidFinish", &SceneGame::onEnterTransitionDidFinish)
        .function("create", &SceneGame::create);
    return 1;
}

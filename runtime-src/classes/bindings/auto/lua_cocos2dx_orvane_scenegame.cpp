#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "scripting/lua/cclua.h"
#include "world/scenegame.h"

using cocos2d::LuaClass;
using cocos2d::LuaDoc;

// The game scene, an engine scene for the scripts (script base cc.Scene).
// `create` gives an initialised scene, `new` one that has not run init. Entry,
// exit and update run the scene's own steps inside the call, script events
// included; the rows push their result after the call.
int lua_register_cocos2dx_orvane_SceneGame(lua_State* L)
{
    LuaClass<SceneGame>(L, "SceneGame", nullptr, "cc.Scene")
        .describe(
            "The scene of the game world: layer \"shake_db\" holds the ground layer \"map_dest\" and the ghost layer "
            "\"map_alive\"; each frame it updates the ghosts, follows the own avatar and raises script event 14.")
        .constructor<>(LuaDoc("Makes a scene that is not initialised (use create)."))
        .method("onExit", &SceneGame::onExit,
                LuaDoc("Raises the scene's exit event, stops its updates and takes the world off its layers (the "
                       "engine calls it)."))
        .method("update", &SceneGame::update,
                LuaDoc("One world frame: ghosts, camera over the own avatar, effects, tiles, script event 14 (the "
                       "scene calls it each frame)."))
        .method("init", &SceneGame::init, LuaDoc("Initialises the scene; false when it cannot be."))
        .method("setGameScale", &SceneGame::setGameScale,
                LuaDoc("Scales the world layers; refused (logged) while the scene is not entered."))
        .method("EnableSceneGrayscale", &SceneGame::EnableSceneGrayscale,
                LuaDoc("Draws the world in grey, or in colour again."))
        .method(
            "onEnterTransitionDidFinish", &SceneGame::onEnterTransitionDidFinish,
            LuaDoc("Builds the layers, attaches the ghosts and raises the scene's enter event (the engine calls it)."))
        .function("create", &SceneGame::create,
                  LuaDoc("Makes an initialised scene (autoreleased); nil when init fails."));
    return 1;
}

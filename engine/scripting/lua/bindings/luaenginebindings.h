#pragma once
// The engine's own script surface, registered on a Lua state.
//
// register_all_cocos2dx runs when the engine's Lua stack is made: the core
// classes in `cc` (Ref, Node, Scene, Layer, Director, Scheduler, GLView,
// FileUtils, Touch, the events and listeners, the actions), the constants
// (cc.Handler, cc.KeyCode, cc.ResolutionPolicy, ...) and the script helpers
// (cc.p, cc.size, cc.rect, cc.c3b, cc.c4b, cc.c4f) from the embedded script.
//
// lua_module_register registers the engine modules, in this order, each of
// them only when the global _G is a table:
//   register_cocosdenshion_module  cc.SimpleAudioEngine        (lua_audio*)
//   register_network_module        XMLHttpRequest and helpers  (lua_network*)
//   register_ui_module             the ccui widgets
//   register_extension_module      nothing (no script relies on it)
//   register_spine_module          nothing (no skeletal animation here)
//   register_audioengine_module    ccexp.AudioEngine, ccexp.AudioProfile (lua_audio*)
// Each returns 1.

struct lua_State;

namespace cocos2d {

int register_all_cocos2dx(lua_State* L);

int lua_module_register(lua_State* L);

int register_cocosdenshion_module(lua_State* L);
int register_network_module(lua_State* L);
int register_ui_module(lua_State* L);
int register_extension_module(lua_State* L);
int register_spine_module(lua_State* L);
int register_audioengine_module(lua_State* L);

// The parts of register_all_cocos2dx, each on the table at the top of the
// stack (the global table), in this order.
int register_cocos2dx_base(lua_State* L);
int register_cocos2dx_node(lua_State* L);
int register_cocos2dx_event(lua_State* L);
int register_cocos2dx_action(lua_State* L);
// The drawing classes (Sprite, SpriteFrame, Texture2D, Label, ...).
int register_cocos2dx_drawing(lua_State* L);
int register_cocos2dx_constants(lua_State* L);

} // namespace cocos2d

#pragma once
// The start-up registrations of the script modules (called by the launch hook).

struct lua_State;

// The engine's script modules (audio, network, ui widgets, extension, spine,
// experimental audio; each registers only while _G is a table), then, only
// while _G is a table, the game's classes and their hand-written extras.
// Returns 1.
int registerLuaModules(lua_State* L);

// The game's names in the engine's script layer: the binding-name prefix of
// the game's classes ("lua_cocos2dx_orvane_") and the user types pushed under
// the name asked for ("HtmlNode", whose records carry no run-time type). Set
// before the game registers its classes; repeating it changes nothing.
void registerGameScriptNames();

// The quick helper modules on the Lua engine's own state: cjson, zlib, pack,
// lfs and lsqlite3 in package.preload, whatever _G holds. Returns 0.
int registerQuickModules();

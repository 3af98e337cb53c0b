#pragma once
// The game's classes in the script table cc, registered in their fixed class
// order; each class adds its rows here as it lands.

struct lua_State;

// Opens the module cc in the table on top of the stack (the global table) and
// registers the game classes in it. Returns 1.
int register_all_cocos2dx_orvane(lua_State* L);

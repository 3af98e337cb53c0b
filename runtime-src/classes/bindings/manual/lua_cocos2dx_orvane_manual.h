#pragma once
// Hand-written extra methods of registered game classes (GuiTabGroup,
// SocketManager, CacheManager), added as those classes land. Must run after
// register_all_cocos2dx_orvane.

struct lua_State;

// 0 at once for a null state; adds the extras only while _G is a table.
// Returns 0.
int register_all_cocos2dx_orvane_manual(lua_State* L);

#pragma once
// Hand-written extra methods of registered game classes (GuiTabGroup,
// SocketManager, CacheManager), each added to its class table after the
// generated registration. Must run after register_all_cocos2dx_orvane.

#include <array>

struct lua_State;

// 0 at once for a null state; opens the module cc when _G is a table, then
// adds each extra method whose class is registered. Returns 0.
int register_all_cocos2dx_orvane_manual(lua_State* L);

// Sets function under method in the class table that the registry keeps under
// className, when that is a table (replacing a function of that name); does
// nothing otherwise. Leaves the stack as found.
void addManualBinding(lua_State* L, const char* className, const char* method, int (*function)(lua_State*));

// The extra methods, one binding function each.
int lua_cocos2dx_GuiTabGroup_addTabEventListener(lua_State* L);
int lua_cocos2dx_SocketManager_startSocketAsync(lua_State* L);

struct OrvaneExtraSlot {
    const char* className;
    const char* method;
    int (*function)(lua_State* L); // null while the method is not built
    // For the script author's reference: arguments and result as the API
    // list writes them, and what the method does.
    const char* args;
    const char* result;
    const char* text;
};

// The extra methods' bindings, each in its own file.
int lua_cocos2dx_CacheManager_asyncLoadAndListener(lua_State* L);

// The extra methods in registration order.
const std::array<OrvaneExtraSlot, 3>& orvaneExtraSlots();

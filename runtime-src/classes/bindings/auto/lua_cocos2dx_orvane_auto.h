#pragma once
// The game's classes in the script table cc, registered in one fixed order of
// 28 slots. A class not built yet is an empty slot; filling a slot is naming
// its registration function in the list (lua_cocos2dx_orvane_auto.cpp).

#include <array>

struct lua_State;

// Opens the module cc in the table on top of the stack (the global table) and
// registers the game classes in it, slot by slot. Returns 1.
int register_all_cocos2dx_orvane(lua_State* L);

// One registration per class: declares the class in the current module with
// its base, registers its functions in order and writes its two type-table
// entries. Returns 1. Defined by the class's own binding file.
int lua_register_cocos2dx_orvane_ByteArray(lua_State* L);
int lua_register_cocos2dx_orvane_NetGhost(lua_State* L);
int lua_register_cocos2dx_orvane_PixesEffect(lua_State* L);
int lua_register_cocos2dx_orvane_SocketManager(lua_State* L);
int lua_register_cocos2dx_orvane_FrameData(lua_State* L);
int lua_register_cocos2dx_orvane_DownManager(lua_State* L);
int lua_register_cocos2dx_orvane_PixesGhost(lua_State* L);
int lua_register_cocos2dx_orvane_PixesItem(lua_State* L);
int lua_register_cocos2dx_orvane_AstarPath(lua_State* L);
int lua_register_cocos2dx_orvane_YvMsg(lua_State* L);
int lua_register_cocos2dx_orvane_LuaEventListener(lua_State* L);
int lua_register_cocos2dx_orvane_GuiTabGroup(lua_State* L);
int lua_register_cocos2dx_orvane_GuiTextTyper(lua_State* L);
int lua_register_cocos2dx_orvane_GhostManager(lua_State* L);
int lua_register_cocos2dx_orvane_BinManager(lua_State* L);
int lua_register_cocos2dx_orvane_PixesMap(lua_State* L);
int lua_register_cocos2dx_orvane_SpriteManager(lua_State* L);
int lua_register_cocos2dx_orvane_SceneGame(lua_State* L);
int lua_register_cocos2dx_orvane_ActionInfo(lua_State* L);
int lua_register_cocos2dx_orvane_DataBase64(lua_State* L);
int lua_register_cocos2dx_orvane_SystemUtil(lua_State* L);
int lua_register_cocos2dx_orvane_PixesAvatar(lua_State* L);
int lua_register_cocos2dx_orvane_PixesMainAvatar(lua_State* L);
int lua_register_cocos2dx_orvane_AnimManager(lua_State* L);
int lua_register_cocos2dx_orvane_CacheManager(lua_State* L);
int lua_register_cocos2dx_orvane_NetClient(lua_State* L);
int lua_register_cocos2dx_orvane_HtmlNode(lua_State* L);
int lua_register_cocos2dx_orvane_HtmlParser(lua_State* L);

struct OrvaneClassSlot {
    const char* scriptName;
    int (*registerClass)(lua_State* L); // null while the class is not built
};

// The 28 slots in registration order.
const std::array<OrvaneClassSlot, 28>& orvaneClassSlots();

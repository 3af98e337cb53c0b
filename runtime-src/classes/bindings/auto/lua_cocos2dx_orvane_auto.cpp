/*
 * Puts the game's classes into the script table cc. One constant table pairs a script name with a
 * registration function, and the entry point walks it from front to back, so the array order is
 * the registration order. The same table is handed out read-only to other code.
 */
#include "bindings/auto/lua_cocos2dx_orvane_auto.h"

#include "bindings/luamoduleregister.h"
#include "scripting/lua/cclua.h"

namespace {

// The order is fixed: later classes fill their slot, never reorder.
const std::array<OrvaneClassSlot, 28> kSlots = {{
    {"ByteArray", lua_register_cocos2dx_orvane_ByteArray},
    {"NetGhost", lua_register_cocos2dx_orvane_NetGhost},
    {"PixesEffect", lua_register_cocos2dx_orvane_PixesEffect},
    {"SocketManager", lua_register_cocos2dx_orvane_SocketManager},
    {"FrameData", lua_register_cocos2dx_orvane_FrameData},
    {"DownManager", lua_register_cocos2dx_orvane_DownManager},
    {"PixesGhost", lua_register_cocos2dx_orvane_PixesGhost},
    {"PixesItem", lua_register_cocos2dx_orvane_PixesItem},
    {"AstarPath", lua_register_cocos2dx_orvane_AstarPath},
    {"YvMsg", lua_register_cocos2dx_orvane_YvMsg},
    {"LuaEventListener", lua_register_cocos2dx_orvane_LuaEventListener},
    {"GuiTabGroup", lua_register_cocos2dx_orvane_GuiTabGroup},
    {"GuiTextTyper", lua_register_cocos2dx_orvane_GuiTextTyper},
    {"GhostManager", lua_register_cocos2dx_orvane_GhostManager},
    {"BinManager", lua_register_cocos2dx_orvane_BinManager},
    {"PixesMap", lua_register_cocos2dx_orvane_PixesMap},
    {"SpriteManager", lua_register_cocos2dx_orvane_SpriteManager},
    {"SceneGame", lua_register_cocos2dx_orvane_SceneGame},
    {"ActionInfo", lua_register_cocos2dx_orvane_ActionInfo},
    {"DataBase64", lua_register_cocos2dx_orvane_DataBase64},
    {"SystemUtil", lua_register_cocos2dx_orvane_SystemUtil},
    {"PixesAvatar", lua_register_cocos2dx_orvane_PixesAvatar},
    {"PixesMainAvatar", lua_register_cocos2dx_orvane_PixesMainAvatar},
    {"AnimManager", lua_register_cocos2dx_orvane_AnimManager},
    {"CacheManager", lua_register_cocos2dx_orvane_CacheManager},
    {"NetClient", lua_register_cocos2dx_orvane_NetClient},
    {"HtmlNode", lua_register_cocos2dx_orvane_HtmlNode},
    {"HtmlParser", lua_register_cocos2dx_orvane_HtmlParser},
}};

} // namespace

// Hands out a reference to the table itself, which lives as long as the program, so callers may
// keep it.
const std::array<OrvaneClassSlot, 28>& orvaneClassSlots() { return kSlots; }

int register_all_cocos2dx_orvane(lua_State* L)
{
    registerGameScriptNames();
    // Sets up tolua's own registry tables, so it has to run before the loop declares a class.
    tolua_open(L);
    // Has to stay a named object: it then lives until the return, across the whole loop, whose
    // functions declare into the current module. An unnamed temporary would be destroyed at the
    // end of this statement.
    cocos2d::LuaModule cc(L, "cc");
    for (const OrvaneClassSlot& slot : kSlots) {
        // A null slot is skipped but keeps its place. scriptName is not read here; AstarPath's own
        // file, for one, spells its name again, so a rename has to touch both.
        if (slot.registerClass) slot.registerClass(L);
    }
    return 1;
}

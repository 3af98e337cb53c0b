#include <cstdint>

#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "bindings/luanetvalue.h"
#include "net/netghost.h"
#include "scripting/lua/cclua.h"

using cocos2d::LuaClass;
using cocos2d::LuaDoc;

// A ghost's attribute bag. `new` makes an empty one that the script owns until
// it hands it to NetClient:addNetGhost; ids are 16-bit, so the script's id
// keeps its low 16 bits.
int lua_register_cocos2dx_orvane_NetGhost(lua_State* L)
{
    LuaClass<NetGhost>(L, "NetGhost")
        .describe("The server's record of one ghost: attribute values under ids 0 to 65 (1 its type, 7 and 8 its cell, "
                  "12 hit points, 33 its name).")
        .constructor<>(LuaDoc("Makes an empty record (the client's own come from NetClient)."))
        .method(
            "NetAttr", [](NetGhost* g, int id) { return g->NetAttr(static_cast<int16_t>(id & 0xFFFF)); },
            LuaDoc("The attribute's value; false for an id outside 0..65 or not set."))
        .method(
            "setNetValue", [](NetGhost* g, unsigned short id, const LuaNetValue& v) { g->setNetValue(id, v.value); },
            LuaDoc("Stores the value under the id, replacing the old one; ids above 65 are ignored."));
    return 1;
}

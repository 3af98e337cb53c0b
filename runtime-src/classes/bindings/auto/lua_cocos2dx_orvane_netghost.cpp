#include <cstdint>

#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "bindings/luanetvalue.h"
#include "net/netghost.h"
#include "scripting/lua/cclua.h"

using cocos2d::LuaClass;

// A ghost's attribute bag. `new` makes an empty one that the script owns until
// it hands it to NetClient:addNetGhost; ids are 16-bit, so the script's id
// keeps its low 16 bits.
int lua_register_cocos2dx_orvane_NetGhost(lua_State* L)
{
    LuaClass<NetGhost>(L, "NetGhost")
        .constructor<>()
        .method("NetAttr", [](NetGhost* g, int id) { return g->NetAttr(static_cast<int16_t>(id & 0xFFFF)); })
        .method("setNetValue",
                [](NetGhost* g, unsigned short id, const LuaNetValue& v) { g->setNetValue(id, v.value); });
    return 1;
}

#include "scripting/lua/bindingkit.h"

namespace cocos2d {
namespace luakit {

namespace {

const char* wrongCountFormatFor(Kind kind, bool overloaded)
{
    if (kind == Kind::Static) {
        return overloaded ? "%s has wrong number of arguments: %d, was expecting %d"
                          : "%s has wrong number of arguments: %d, was expecting %d\n ";
    }
    return "%s has wrong number of arguments: %d, was expecting %d \n";
}

const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::Method: return "method";
    case Kind::Static: return "static";
    default: return "new";
    }
}

} // namespace

void* beginRow(lua_State* L, const char* name, size_t size)
{
    lua_pushstring(L, name);
    return lua_newuserdata(L, size);
}

void endRow(lua_State* L, RowBase* row, Kind kind, const char* name, const ClassNames& names,
            const RowOptions& o, bool overloaded)
{
    const std::string& userType = names.userType;
    if (kind == Kind::New) {
        row->setNames(names.prefix + names.scriptName + "_constructor", userType + ":" + names.scriptName, userType);
    } else {
        row->setNames(names.prefix + names.scriptName + "_" + name, userType + ":" + name, userType);
    }
    row->options = o;
    row->record = LuaBindingCatalog::addRow(userType, name, kindName(kind));
    row->wrongCountFormat = wrongCountFormatFor(kind, overloaded);
    if (luaL_newmetatable(L, "cclua.row")) {
        lua_pushcfunction(L, RowBase::collect);
        lua_setfield(L, -2, "__gc");
    }
    lua_setmetatable(L, -2);
    lua_pushcclosure(L, RowBase::dispatch, 1);
    lua_rawset(L, -3);
}

} // namespace luakit
} // namespace cocos2d

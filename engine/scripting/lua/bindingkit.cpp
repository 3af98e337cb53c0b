/*
 * Registers one script function as a Lua closure and renders default argument values as text for
 * the catalog. A caller runs beginRow, builds the row in the userdata it returns, then passes that
 * row to endRow, which names it, copies its signatures into the catalog and stores the closure in
 * the class table. The three steps share the Lua stack, so nothing may be left on it between them.
 */
#include "scripting/lua/bindingkit.h"

#include <cstdio>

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

void endRow(lua_State* L, RowBase* row, Kind kind, const char* name, const ClassNames& names, const RowOptions& o,
            bool overloaded, const SignatureRef* signatures, size_t count)
{
    const std::string& userType = names.userType;
    if (kind == Kind::New) {
        row->setNames(names.prefix + names.scriptName + "_constructor", userType + ":" + names.scriptName, userType);
    } else {
        row->setNames(names.prefix + names.scriptName + "_" + name, userType + ":" + name, userType);
    }
    row->options = o;
    row->record = LuaBindingCatalog::addRow(userType, name, kindName(kind));
    row->record->argNames = o.argNames;
    row->record->text = o.text;
    row->record->signatures.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const SignatureRef& ref = signatures[i];
        LuaCatalogSignature& out = row->record->signatures[i];
        out.args.assign(ref.args, ref.args + ref.count);
        out.required = ref.required;
        out.result[0] = ref.result[0];
        out.result[1] = ref.result[1];
        // ref.tuple points at defaults that are only read during registration, so their text is
        // copied out now; LuaDefaults(true) yields the single entry "true".
        if (ref.count > ref.required) ref.defaults(ref.tuple, out.defaults);
    }
    row->wrongCountFormat = wrongCountFormatFor(kind, overloaded);
    // The metatable is pushed either way but only filled the first time, so all rows share one. It
    // is attached after the row has been constructed, because __gc runs the row's destructor in
    // place.
    if (luaL_newmetatable(L, "cclua.row")) {
        lua_pushcfunction(L, RowBase::collect);
        lua_setfield(L, -2, "__gc");
    }
    lua_setmetatable(L, -2);
    // The closure takes the userdata as upvalue 1, where dispatch looks for it, and so keeps the
    // row alive as long as the function.
    lua_pushcclosure(L, RowBase::dispatch, 1);
    lua_rawset(L, -3);
}

void defaultText(std::string& out, long long v) { out = std::to_string(v); }
void defaultText(std::string& out, unsigned long long v) { out = std::to_string(v); }

void defaultText(std::string& out, double v)
{
    // %g keeps six significant digits, so a float 0.1 widened to double still reads 0.1.
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    out = text;
}

void defaultText(std::string& out, bool v) { out = v ? "true" : "false"; }
void defaultText(std::string& out, const char* v) { out = v ? "\"" + std::string(v) + "\"" : "nil"; }

namespace {

std::string number(double v)
{
    std::string out;
    defaultText(out, v);
    return out;
}

} // namespace

// Vec2(1, 0.5) becomes (1 0.5).
void defaultText(std::string& out, const Vec2& v) { out = "(" + number(v.x) + " " + number(v.y) + ")"; }
void defaultText(std::string& out, const Size& v) { out = "(" + number(v.width) + " " + number(v.height) + ")"; }

void defaultText(std::string& out, const Rect& v)
{
    out = "(" + number(v.origin.x) + " " + number(v.origin.y) + " " + number(v.size.width) + " " +
          number(v.size.height) + ")";
}

void defaultText(std::string& out, const Color3B& v)
{
    out = "(" + std::to_string(v.r) + " " + std::to_string(v.g) + " " + std::to_string(v.b) + ")";
}

} // namespace luakit
} // namespace cocos2d

/*
 * Keeps one process-wide record of the Lua bindings and counts the objects scripts own. The static
 * methods share a single Catalog: beginClass opens a class record and addRow hangs rows on it,
 * while hand-written rows, class texts and live counts sit in maps of their own that redeclaring a
 * class leaves alone. The ownership methods at the end read tolua++'s own tables in the Lua
 * registry.
 */
#include "scripting/lua/luabindingcatalog.h"

#include <algorithm>
#include <unordered_map>

#include "scripting/lua/luaobjectregistry.h"
#include "tolua++.h"

namespace cocos2d {

namespace {

struct Catalog {
    std::vector<std::unique_ptr<LuaCatalogClass>> classes; // declaration order
    // By user type, outside the class records, so beginClass does not reset a count.
    std::unordered_map<std::string, long long> live;
    std::unordered_map<std::string, LuaCatalogRow> declaredRows; // "userType:name"
    std::unordered_map<std::string, const char*> classTexts;
};

Catalog& catalog()
{
    static Catalog c;
    return c;
}

// beginClass keeps user types unique, so the first match is the only one.
LuaCatalogClass* findMutable(const std::string& userType)
{
    for (auto& c : catalog().classes) {
        if (c->userType == userType) return c.get();
    }
    return nullptr;
}

// Pushes the value of registry.tolua_gc[object]: the class metatable while the
// script owns the object, else nil.
void pushGcEntry(lua_State* L, void* object)
{
    lua_pushstring(L, "tolua_gc");
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) return;
    lua_pushlightuserdata(L, object);
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

} // namespace

void LuaBindingCatalog::beginClass(const std::string& scriptName, const std::string& userType, const std::string& base,
                                   const std::type_info& nativeType)
{
    auto& list = catalog().classes;
    // Pointers that find or classes gave out for the old record end here; its rows live on for
    // whoever still holds their shared_ptr.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const std::unique_ptr<LuaCatalogClass>& c) { return c->userType == userType; }),
               list.end());
    auto record = std::make_unique<LuaCatalogClass>();
    record->scriptName = scriptName;
    record->userType = userType;
    record->base = base;
    record->nativeType = nativeType.name();
    list.push_back(std::move(record));
}

std::shared_ptr<LuaCatalogRow> LuaBindingCatalog::addRow(const std::string& userType, const std::string& name,
                                                         const char* kind)
{
    auto row = std::make_shared<LuaCatalogRow>();
    row->name = name;
    row->kind = kind;
    // With no class begun under that user type the row is still returned and can count calls, but
    // no class lists it.
    if (LuaCatalogClass* c = findMutable(userType)) c->rows.push_back(row);
    return row;
}

void LuaBindingCatalog::addDeclaredRow(const std::string& userType, const std::string& name, const char* kind,
                                       const char* args, const char* result, const char* text)
{
    // A repeated declaration finds the same row and overwrites its words.
    LuaCatalogRow& row = catalog().declaredRows[userType + ":" + name];
    row.name = name;
    row.kind = kind;
    row.declaredArgs = args;
    row.declaredResult = result;
    row.text = text;
}

const LuaCatalogRow* LuaBindingCatalog::findDeclaredRow(const std::string& userType, const std::string& name)
{
    auto& rows = catalog().declaredRows;
    auto it = rows.find(userType + ":" + name);
    // The address stays valid while more rows are declared, since unordered_map does not move its
    // elements.
    return it == rows.end() ? nullptr : &it->second;
}

void LuaBindingCatalog::describeClass(const std::string& userType, const char* text)
{
    catalog().classTexts[userType] = text;
}

const char* LuaBindingCatalog::classText(const std::string& userType)
{
    auto& texts = catalog().classTexts;
    auto it = texts.find(userType);
    return it == texts.end() ? nullptr : it->second;
}

const LuaCatalogClass* LuaBindingCatalog::find(const std::string& userType) { return findMutable(userType); }

std::vector<const LuaCatalogClass*> LuaBindingCatalog::classes()
{
    std::vector<const LuaCatalogClass*> out;
    for (auto& c : catalog().classes) out.push_back(c.get());
    return out;
}

long long LuaBindingCatalog::liveObjects(const std::string& userType)
{
    auto& live = catalog().live;
    auto it = live.find(userType);
    return it == live.end() ? 0 : it->second;
}

void LuaBindingCatalog::objectOwned(const char* userType)
{
    if (userType) ++catalog().live[userType];
}

void LuaBindingCatalog::objectReleased(const char* userType)
{
    // Calls must pair with objectOwned: a type not counted before starts at 0 and would go to -1.
    if (userType) --catalog().live[userType];
}

bool LuaBindingCatalog::isScriptOwned(lua_State* L, int lo)
{
    // Must come first: it proves a full userdata with a non-null slot, which the next line
    // dereferences.
    if (!LuaObjectRegistry::isLive(L, lo)) return false;
    pushGcEntry(L, *static_cast<void**>(lua_touserdata(L, lo)));
    bool owned = !lua_isnil(L, -1);
    lua_pop(L, 1);
    return owned;
}

void LuaBindingCatalog::endScriptOwnership(lua_State* L, int lo)
{
    // Makes a second call for the same object do nothing, so the count drops once.
    if (!isScriptOwned(L, lo)) return;
    void* object = *static_cast<void**>(lua_touserdata(L, lo));
    // The owning class is the one whose metatable the collector entry holds.
    pushGcEntry(L, object);
    // tolua++ maps each class metatable to its type name in the registry, so this swaps the
    // metatable on the stack for the name.
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isstring(L, -1)) objectReleased(lua_tostring(L, -1));
    lua_pop(L, 1);
    // Comes last because it removes the entry the class name was read through.
    LuaObjectRegistry::endScriptOwnership(L, object);
}

} // namespace cocos2d

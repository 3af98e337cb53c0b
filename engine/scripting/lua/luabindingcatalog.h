#pragma once
// What the binding kit registered, kept so tests can compare the script
// interface with its API tables and watch it work: each class declared with
// LuaClass (script name, user type, base, native type name) with its rows in
// registration order and their kinds, a count of native calls per row, and a
// count per class of the objects the script owns (made by `new` or handed to
// the script's collector, not yet collected or handed over). The counts cost
// one increment each.

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

struct lua_State;

namespace cocos2d {

struct LuaCatalogRow {
    std::string name;
    std::string kind; // "method", "static", "new" or "placeholder"
    unsigned long long nativeCalls = 0;
};

struct LuaCatalogClass {
    std::string scriptName;
    std::string userType;
    std::string base;       // "" for none
    std::string nativeType; // typeid name
    std::vector<std::shared_ptr<LuaCatalogRow>> rows;
};

class LuaBindingCatalog
{
public:
    // Starts (or restarts, moving it last) the record of a class: a class is
    // declared again with every new script state.
    static void beginClass(const std::string& scriptName, const std::string& userType, const std::string& base,
                           const std::type_info& nativeType);
    // Appends a row to the class of that user type; the row keeps the record
    // to count its native calls.
    static std::shared_ptr<LuaCatalogRow> addRow(const std::string& userType, const std::string& name,
                                                 const char* kind);

    // The class declared under that user type, or null.
    static const LuaCatalogClass* find(const std::string& userType);
    // Every declared class, oldest declaration first.
    static std::vector<const LuaCatalogClass*> classes();

    // Objects of the class that the script owns now.
    static long long liveObjects(const std::string& userType);
    static void objectOwned(const char* userType);
    static void objectReleased(const char* userType);

    // Whether the script owns the object of the userdata at lo (its collector
    // would delete it).
    static bool isScriptOwned(lua_State* L, int lo);
    // The script stops owning the object of the userdata at lo (a callee took
    // it over): its collector will not run and its class count drops.
    static void endScriptOwnership(lua_State* L, int lo);
};

} // namespace cocos2d

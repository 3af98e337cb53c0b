#pragma once
// What the binding kit registered, kept so tests can compare the script
// interface with its API tables and watch it work: each class declared with
// LuaClass (script name, user type, base, native type name) with its rows in
// registration order and their kinds, a count of native calls per row, and a
// count per class of the objects the script owns (made by `new` or handed to
// the script's collector, not yet collected or handed over). The counts cost
// one increment each. Rows and classes also keep what the script author's
// reference says of them: the argument and result words the kit reads off the
// native call (or a hand-written row declares), the argument names and one
// line of text given where the row is registered.

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

struct lua_State;

namespace cocos2d {

// The word a script reads for a native type: a fixed word, or the script
// name of a class (looked up late: a row may name a class registered after
// it), with the word as a prefix ("table of ", "... ").
struct LuaWord {
    const char* word = nullptr;
    std::string& (*userType)() = nullptr;
};

// One native call of a row (an overloaded row has several).
struct LuaCatalogSignature {
    std::vector<LuaWord> args;
    int required = 0;                  // the rest take the defaults below
    std::vector<std::string> defaults; // text of each default, for the last args
    LuaWord result[2];                 // two words for a native pair
};

struct LuaCatalogRow {
    std::string name;
    std::string kind; // "method", "static", "new" or "placeholder"
    unsigned long long nativeCalls = 0;
    std::vector<LuaCatalogSignature> signatures; // empty for placeholders and hand-written rows
    // From the registration (static texts): argument names ("," between
    // arguments, "|" between overloads), the arguments and result of a
    // hand-written row in the API list's form ("name:word=default,...";
    // null for kit rows), and what the function does.
    const char* argNames = nullptr;
    const char* declaredArgs = nullptr;
    const char* declaredResult = nullptr;
    const char* text = nullptr;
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

    // Records a hand-written row (kept apart from the kit's rows of its
    // class): its words as the API list writes them and what it does (static
    // texts).
    static void addDeclaredRow(const std::string& userType, const std::string& name, const char* kind, const char* args,
                               const char* result, const char* text);
    // The hand-written row of that class and name, or null.
    static const LuaCatalogRow* findDeclaredRow(const std::string& userType, const std::string& name);
    // The sentence that says what a class is (a static text), for kit and
    // hand-written classes alike; null when none was given.
    static void describeClass(const std::string& userType, const char* text);
    static const char* classText(const std::string& userType);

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

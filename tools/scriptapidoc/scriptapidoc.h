#pragma once
// The script author's reference, docs/script-api.md, made from what is
// registered: a Lua state gets the whole script interface the way the
// launch hook registers it; every game class and function found there is
// listed with its module, base, arguments (defaults included) and result,
// as the API list tests/bindings/script-api.tsv words them, and every engine
// class the binding kit declared with its functions, their arguments and
// results as the kit reads them off the native calls. Each class has the
// sentence and each function the line registered beside it (LuaDoc,
// describe, the hand-written tables). Classes of the API list not registered
// yet are named at the end.

#include <string>
#include <vector>

struct lua_State;

class ScriptApiDoc {
public:
    // The command that rewrites the committed file.
    static constexpr const char* REGENERATE = "cmake --build build --target script-api-doc";

    // Registers everything the launch hook registers on L.
    static void registerScriptInterface(lua_State* L);
    // The Markdown text; "" (and a log line) when the API list cannot be read.
    static std::string write(lua_State* L, const std::string& apiListPath);
    // What the registration leaves unsaid: a class without its sentence, a
    // function without its line, argument names that do not fit the native
    // call. Empty when the reference is complete.
    static std::vector<std::string> undescribed(lua_State* L, const std::string& apiListPath);
};

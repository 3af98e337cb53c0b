// scriptapidoc: writes the script author's reference.
//   scriptapidoc <script-api.tsv> <output.md>
// Registers the whole script interface in a fresh Lua state and writes what
// it finds there (see ScriptApiDoc).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "scriptapidoc.h"
#include "scripting/lua/cclua.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: scriptapidoc <script-api.tsv> <output.md>\n");
        return 2;
    }
    cocos2d::LuaEngine* engine = cocos2d::LuaEngine::getInstance();
    cocos2d::ScriptEngineManager::getInstance()->setScriptEngine(engine);
    lua_State* L = engine->getLuaStack()->getLuaState();
    ScriptApiDoc::registerScriptInterface(L);
    const std::string text = ScriptApiDoc::write(L, argv[1]);
    cocos2d::ScriptEngineManager::getInstance()->removeScriptEngine();
    if (text.empty()) {
        std::fprintf(stderr, "scriptapidoc: cannot read %s\n", argv[1]);
        return 1;
    }
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(argv[2]).parent_path(), ignored);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        std::fprintf(stderr, "scriptapidoc: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

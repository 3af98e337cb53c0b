#include "core/luaeventlistener.h"

#include "scripting/lua/luaengine.h"

std::string LuaEventListener::handlerNames[LuaEventListener::EVENT_COUNT];
std::unordered_map<int, bool> LuaEventListener::registeredIds;

namespace {

cocos2d::LuaStack* stack() { return cocos2d::LuaEngine::getInstance()->currentLuaStack(); }

} // namespace

void LuaEventListener::addLuaEventListener(int id, const std::string& funcName)
{
    if (id < 0 || id >= EVENT_COUNT) return;
    registeredIds[id] = true;
    handlerNames[id] = funcName;
}

void LuaEventListener::remLuaEventListener(int id)
{
    if (id >= EVENT_COUNT) return;
    registeredIds.erase(id);
}

bool LuaEventListener::isLuaEventListener(int id) { return registeredIds.count(id) != 0; }

int LuaEventListener::doLuaFuncByNNN(const char* funcName, int a, int b, int c)
{
    return stack()->doLuaFuncByNNN(funcName, a, b, c);
}

int LuaEventListener::doLuaFuncBySSS(const char* funcName, const char* s1, const char* s2, const char* s3)
{
    return stack()->doLuaFuncBySSS(funcName, s1, s2, s3);
}

int LuaEventListener::doLuaFuncByVVS(const char* funcName, cocos2d::LuaNativePointer p1, const char* type1,
                                     cocos2d::LuaNativePointer p2, const char* type2, const char* s)
{
    return stack()->doLuaFuncByVVS(funcName, p1, type1, p2, type2, s);
}

int LuaEventListener::doLuaFuncByOOS(const char* funcName, cocos2d::Ref* o1, const char* type1, cocos2d::Ref* o2,
                                     const char* type2, const char* s)
{
    return stack()->doLuaFuncByOOS(funcName, o1, type1, o2, type2, s);
}

int LuaEventListener::doLuaFuncByIVS(const char* funcName, int i, cocos2d::LuaNativePointer p, const char* type,
                                     const char* s)
{
    return stack()->doLuaFuncByIVS(funcName, i, p, type, s);
}

int LuaEventListener::doLuaFuncByIOS(const char* funcName, int i, cocos2d::Ref* o, const char* type, const char* s)
{
    return stack()->doLuaFuncByIOS(funcName, i, o, type, s);
}

int LuaEventListener::doLuaFuncBySO(const char* funcName, const char* s, cocos2d::Ref* o, const char* type)
{
    return stack()->doLuaFuncBySO(funcName, s, o, type);
}

int LuaEventListener::doLuaFuncBySNN(const char* funcName, const char* s, double a, double b)
{
    return stack()->doLuaFuncBySNN(funcName, s, a, b);
}

int LuaEventListener::executeScriptFile(const char* path) { return stack()->executeScriptFile(path); }

cocos2d::Value LuaEventListener::getGlobalValue(const std::string& name) { return stack()->getGlobalValue(name); }

cocos2d::Value LuaEventListener::getTableValue(const std::string& table, const std::string& key)
{
    return stack()->getTableValue(table, key);
}

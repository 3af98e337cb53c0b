#include "scripting/lua/luatyperegistry.h"

#include <vector>

namespace cocos2d {

namespace {

// findUserType's answers by type_info address (null: none recorded), so a
// push does not hash the type's name each time. A type may have more than one
// type_info object across libraries; each gets its own entry. Emptied by
// every registration.
std::unordered_map<const std::type_info*, const char*>& answers()
{
    static std::unordered_map<const std::type_info*, const char*> table;
    return table;
}

// Few names (usually none or one): compared in turn, no allocation per push.
std::vector<std::string>& keptNames()
{
    static std::vector<std::string> names;
    return names;
}

std::string& bindingPrefix()
{
    static std::string prefix = "lua_cocos2dx_";
    return prefix;
}

} // namespace

std::unordered_map<std::string, std::string>& LuaTypeRegistry::nativeToScript()
{
    static std::unordered_map<std::string, std::string> table;
    return table;
}

std::unordered_map<std::string, std::string>& LuaTypeRegistry::typeCast()
{
    static std::unordered_map<std::string, std::string> table;
    return table;
}

void LuaTypeRegistry::registerClass(const std::type_info& nativeType, const std::string& scriptName,
                                    const std::string& userType)
{
    nativeToScript()[nativeType.name()] = userType;
    typeCast()[scriptName] = userType;
    answers().clear();
}

const char* LuaTypeRegistry::findUserType(const std::type_info& nativeType)
{
    auto& known = answers();
    auto answer = known.find(&nativeType);
    if (answer != known.end()) return answer->second;
    auto& table = nativeToScript();
    auto it = table.find(nativeType.name());
    const char* found = it == table.end() ? nullptr : it->second.c_str();
    known.emplace(&nativeType, found);
    return found;
}

const char* LuaTypeRegistry::castName(const std::string& scriptName)
{
    auto& table = typeCast();
    auto it = table.find(scriptName);
    return it == table.end() ? nullptr : it->second.c_str();
}

const char* LuaTypeRegistry::resolve(const void* object, const std::type_info& runtimeType, const char* requested)
{
    if (requested) {
        for (const std::string& kept : keptNames()) {
            if (kept == requested) return requested;
        }
    }
    if (!object) return nullptr;
    const char* found = findUserType(runtimeType);
    return found ? found : requested;
}

void LuaTypeRegistry::keepRequestedName(const std::string& userType)
{
    auto& names = keptNames();
    for (const std::string& kept : names) {
        if (kept == userType) return;
    }
    names.push_back(userType);
}

void LuaTypeRegistry::setDefaultBindingPrefix(const std::string& prefix)
{
    bindingPrefix() = prefix;
}

const std::string& LuaTypeRegistry::defaultBindingPrefix()
{
    return bindingPrefix();
}

} // namespace cocos2d

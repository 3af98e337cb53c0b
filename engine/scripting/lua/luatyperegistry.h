#pragma once
// The two type tables every class registration writes: the native run-time
// class name (typeid name) to the user-type name its objects are pushed under,
// and the script name to the user-type name (the type-cast table). A pushed
// object is named by its own registered class when it has one, so a subclass
// returned through a base-class pointer reaches the scripts as itself.

#include <string>
#include <typeinfo>
#include <unordered_map>

namespace cocos2d {

class LuaTypeRegistry {
public:
    static void registerClass(const std::type_info& nativeType, const std::string& scriptName,
                              const std::string& userType);

    // The user-type name recorded for a native run-time type, or null.
    static const char* findUserType(const std::type_info& nativeType);
    // The user-type name recorded for a script name, or null.
    static const char* castName(const std::string& scriptName);

    // The push-name rule: a name the game asked to keep is pushed as asked
    // (its records carry no run-time type); a null object has no name;
    // otherwise the registered name of the object's run-time class, else the
    // requested name.
    static const char* resolve(const void* object, const std::type_info& runtimeType, const char* requested);
    static void keepRequestedName(const std::string& userType);

    // The start of the binding names in the error texts of a class declared
    // without a prefix of its own: the engine family's "lua_cocos2dx_" until
    // the game sets its own, before it registers its classes.
    static void setDefaultBindingPrefix(const std::string& prefix);
    static const std::string& defaultBindingPrefix();

    // Change these through registerClass only: findUserType keeps its answers
    // until the next registration.
    static std::unordered_map<std::string, std::string>& nativeToScript();
    static std::unordered_map<std::string, std::string>& typeCast();
};

} // namespace cocos2d

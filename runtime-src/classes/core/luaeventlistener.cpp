/*
 * Keeps the table that binds event ids to script function names and passes calls on to the current
 * Lua stack. The calls by function name share forward(), which notices when the stack found no
 * function and, if the name came from the event table, adds a line naming the event. Registration
 * and name are stored separately, so raisers test isLuaEventListener() first and then pass the
 * text from handlerNames.
 */
#include "core/luaeventlistener.h"

#include "base/log.h"
#include "scripting/lua/luaengine.h"
#include "scripting/lua/luamissingfunctions.h"

// The address of each text identifies its event in the missing-function report, so raisers must
// pass c_str() of the entry and not a copy.
std::string LuaEventListener::handlerNames[LuaEventListener::EVENT_COUNT];
std::unordered_map<int, bool> LuaEventListener::registeredIds;

namespace {

// Looked up for each call rather than cached, so a call goes to whichever stack is current at that
// moment.
cocos2d::LuaStack* stack() { return cocos2d::LuaEngine::getInstance()->currentLuaStack(); }

// What each event tells, for the line about an event without a function.
const char* const kEventNames[LuaEventListener::EVENT_COUNT] = {
    "not raised by the client",
    "not raised by the client",
    "a sprite sheet load ended",
    "a socket error",
    "a server message for the scripts",
    "a player's name is due",
    "a player's walk or run step",
    "not raised by the client",
    "not raised by the client",
    "not raised by the client",
    "not raised by the client",
    "not raised by the client",
    "the game scene was entered",
    "the game scene was left",
    "a frame of the game scene",
    "a ghost was selected or unselected",
    "the own avatar was hurt",
    "not raised by the client",
    "not raised by the client",
    "not raised by the client",
    "an avatar performs an action",
    "an auto-move path was found",
    "the auto-move target was reached",
    "the own avatar was attached",
    "the own avatar was detached",
    "a frame of the own avatar",
    "not raised by the client",
    "the own avatar's next follow or auto-move step",
    "the own avatar stands without a next step",
    "a ghost's title or points changed",
    "a ghost left",
    "an avatar is gone",
    "not raised by the client",
    "auto-move started or ended",
    "a skill was cast",
    "a download finished",
    "a download progressed",
    "a download failed",
    "not raised by the client",
    "a buff came or went",
};

// Raisers pass the text of handlerNames[id] itself, so a name that is that
// very text tells which event found no function; it is said once per event,
// beside the stack's line about the name.
void reportEventWithoutFunction(const cocos2d::LuaStack* lua, const char* funcName)
{
    for (int id = 0; id < LuaEventListener::EVENT_COUNT; ++id) {
        // Compares pointers, not characters: a fixed-name call with the same spelling as a bound
        // event is not mistaken for that event.
        if (LuaEventListener::handlerNames[id].c_str() != funcName) continue;
        // The key holds the id, so two events bound to the same missing name are each reported.
        if (!cocos2d::LuaMissingFunctions::firstReport(lua, "event " + std::to_string(id))) return;
        // An unregistered id can get here when a raiser skips the registration test; the message
        // then says so.
        const bool registered = LuaEventListener::isLuaEventListener(id);
        cocos2d::log("LuaEventListener: script event %d (%s) %s: '%s' is not a global function; bind it with "
                     "cc.LuaEventListener:addLuaEventListener(%d, \"functionName\") (logged once)",
                     id, kEventNames[id], registered ? "is bound to no function" : "is raised without a binding",
                     funcName, id);
        return;
    }
}

// Forwards a call to the stack and reports an event whose call found no function.
template <class Call>
int forward(const char* funcName, Call call)
{
    cocos2d::LuaStack* lua = stack();
    // The result cannot reveal a miss, since 0 is also an ordinary result. The miss counter of the
    // same stack is compared before and after instead.
    const unsigned missesBefore = cocos2d::LuaMissingFunctions::count(lua);
    const int result = call(lua);
    // A null name has no entry to match and is left out of the report.
    if (funcName && cocos2d::LuaMissingFunctions::count(lua) != missesBefore) {
        reportEventWithoutFunction(lua, funcName);
    }
    return result;
}

} // namespace

void LuaEventListener::addLuaEventListener(int id, const std::string& funcName)
{
    // The id indexes a fixed array, so both bounds are needed before the write below.
    if (id < 0 || id >= EVENT_COUNT) return;
    registeredIds[id] = true;
    // Assignment may move the text, so a pointer taken earlier from c_str() must not be used after
    // a rebinding.
    handlerNames[id] = funcName;
}

void LuaEventListener::remLuaEventListener(int id)
{
    if (id >= EVENT_COUNT) return;
    // Erasing an absent id, negative ones included, has no effect. Because the name survives, a
    // raiser that does not test the registration still reaches the old function.
    registeredIds.erase(id);
}

// Presence alone decides. Reading with operator[] instead would insert the id and thereby register
// it.
bool LuaEventListener::isLuaEventListener(int id) { return registeredIds.count(id) != 0; }

int LuaEventListener::doLuaFuncByNNN(const char* funcName, int a, int b, int c)
{
    // Capturing by reference is sound here because forward() runs the lambda before it returns;
    // the other shapes rely on the same.
    return forward(funcName, [&](cocos2d::LuaStack* lua) { return lua->doLuaFuncByNNN(funcName, a, b, c); });
}

int LuaEventListener::doLuaFuncBySSS(const char* funcName, const char* s1, const char* s2, const char* s3)
{
    return forward(funcName, [&](cocos2d::LuaStack* lua) { return lua->doLuaFuncBySSS(funcName, s1, s2, s3); });
}

// Each pointer travels with the type name right after it; swapping the two names would present the
// pointers under the wrong types.
int LuaEventListener::doLuaFuncByVVS(const char* funcName, cocos2d::LuaNativePointer p1, const char* type1,
                                     cocos2d::LuaNativePointer p2, const char* type2, const char* s)
{
    return forward(funcName,
                   [&](cocos2d::LuaStack* lua) { return lua->doLuaFuncByVVS(funcName, p1, type1, p2, type2, s); });
}

int LuaEventListener::doLuaFuncByOOS(const char* funcName, cocos2d::Ref* o1, const char* type1, cocos2d::Ref* o2,
                                     const char* type2, const char* s)
{
    return forward(funcName,
                   [&](cocos2d::LuaStack* lua) { return lua->doLuaFuncByOOS(funcName, o1, type1, o2, type2, s); });
}

int LuaEventListener::doLuaFuncByIVS(const char* funcName, int i, cocos2d::LuaNativePointer p, const char* type,
                                     const char* s)
{
    return forward(funcName, [&](cocos2d::LuaStack* lua) { return lua->doLuaFuncByIVS(funcName, i, p, type, s); });
}

int LuaEventListener::doLuaFuncByIOS(const char* funcName, int i, cocos2d::Ref* o, const char* type, const char* s)
{
    return forward(funcName, [&](cocos2d::LuaStack* lua) { return lua->doLuaFuncByIOS(funcName, i, o, type, s); });
}

int LuaEventListener::doLuaFuncBySO(const char* funcName, const char* s, cocos2d::Ref* o, const char* type)
{
    return forward(funcName, [&](cocos2d::LuaStack* lua) { return lua->doLuaFuncBySO(funcName, s, o, type); });
}

// The numbers stay doubles all the way to the stack, so fractions are kept, unlike with the int
// arguments of doLuaFuncByNNN().
int LuaEventListener::doLuaFuncBySNN(const char* funcName, const char* s, double a, double b)
{
    return forward(funcName, [&](cocos2d::LuaStack* lua) { return lua->doLuaFuncBySNN(funcName, s, a, b); });
}

// Goes straight to the stack, as there is no function name that could match an event entry.
int LuaEventListener::executeScriptFile(const char* path) { return stack()->executeScriptFile(path); }

cocos2d::Value LuaEventListener::getGlobalValue(const std::string& name) { return stack()->getGlobalValue(name); }

cocos2d::Value LuaEventListener::getTableValue(const std::string& table, const std::string& key)
{
    // Shares no miss report with the calls above; a caller has to judge by the returned value.
    return stack()->getTableValue(table, key);
}

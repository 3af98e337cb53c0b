#pragma once
// Calls from native code to script functions that do not exist, per Lua
// stack. A raiser may call every frame or every step, and one line per call
// buries the rest of the log, so each shape and name is reported once; every
// miss is still counted, so a caller can tell that its call found nothing.
//
// Main thread only, like the Lua state.

#include <string>

namespace cocos2d {

class LuaStack;

class LuaMissingFunctions {
public:
    // Notes a call with the shape's letters that found no function under
    // name; true the first time for that shape and name (the caller logs it).
    static bool note(const LuaStack* stack, const std::string& shape, const std::string& name);
    // Records that the report named key was made for the stack; true the
    // first time (for callers that add their own once-only lines).
    static bool firstReport(const LuaStack* stack, const std::string& key);
    // The calls on the stack that found no function so far.
    static unsigned count(const LuaStack* stack);
    // Forgets a stack that goes away (a later one may get its address).
    static void forget(const LuaStack* stack);
};

} // namespace cocos2d

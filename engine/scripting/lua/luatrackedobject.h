#pragma once
// The base of every game class that reaches the scripts as plain (not
// reference-counted) userdata. Like an engine Ref it keeps a script-id slot, and
// its destructor clears the object's userdata, so a script that still holds a
// dead object gets the bindings' invalid-'cobj' error instead of freed memory.
// It must be the first (or only) base: the userdata holds the object's address.

namespace cocos2d {

class LuaTrackedObject {
public:
    virtual ~LuaTrackedObject();

    // The script id (0 while never pushed).
    int _luaID = 0;

protected:
    LuaTrackedObject() = default;
    // A copy is a new object with no userdata of its own yet.
    LuaTrackedObject(const LuaTrackedObject&) {}
    LuaTrackedObject& operator=(const LuaTrackedObject&) { return *this; }
};

} // namespace cocos2d

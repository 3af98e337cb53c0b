#pragma once
// Frees what the world removes while script code runs only once the frame is
// over. The world calls the scripts from the middle of its own operations
// (script events, functions called by name); a script there may remove the
// ghost, the record or the map whose operation is still on the native stack.
//
// How the world uses it: the owner that removes an object takes it out at
// once (out of its tables, off its layers, PixesGhost::isRemoved set) and
// hands it to dispose(). dispose() clears the object's userdata, so a script
// still holding it raises the bindings' invalid-'cobj' error from then on.
// Removed while a script runs, the object is kept until the engine drains
// its autorelease pool at the end of the frame; removed by native code
// outside any script, it is freed at once (that caller holds nothing of it).
// Native code that called a script re-checks afterwards that its object is
// still there (PixesGhost::isRemoved, the client's current map) and stops
// when it is not: until the frame ends its memory is still valid.
//
// A world object the script made and still owns takes the same way when the
// script's collector drops it (collectedByScript): the collector runs as a
// Lua function, so the object is kept until the frame ends, and native code
// that was running for it (its own timer, a call that reached the scripts)
// finds it removed. Collected while the Lua state closes, it is freed at once.
//
// Main thread only.

#include <memory>

#include "scripting/lua/luatrackedobject.h"

class DeferredDelete {
public:
    // A Lua function is running on the engine's state: a script (or a
    // binding it called) is on the native stack.
    static bool scriptRunning();

    // Takes the object out of the scripts' reach and lets go of it: now, or
    // at the end of the frame while a script runs. Null is ignored.
    static void dispose(std::shared_ptr<cocos2d::LuaTrackedObject> object);

    // Keeps the object until the engine drains its autorelease pool at the
    // end of the frame, for an owner that let go of it from inside one of
    // the object's own calls. Null is ignored.
    static void keepUntilFrameEnd(std::shared_ptr<void> object);
};

/*
 * Lets scripts drive the download queue as the class DownManager. A path added with requestAdd
 * waits in state 1, goes to 2 when onDownLoad starts it from the head of the queue, and reaches 4
 * once the file is present. Results come back as script events, not as return values. The base URL
 * and the save folder belong in place before the first path is queued, because the tick may start
 * it without a further call.
 */
#include <string>

#include "assets/downmanager.h"
#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "scripting/lua/cclua.h"

using cocos2d::LuaClass;
using cocos2d::LuaDefaults;
using cocos2d::LuaDoc;

// The download queue. `new` makes a further manager with its own downloader
// and tick; its collector runs the destructor, which drops both. The allow
// switch is class-wide although the scripts call it on an object.
int lua_register_cocos2dx_orvane_DownManager(lua_State* L)
{
    // The base URL and the path are joined as they stand: "files" and "a.zip" give "filesa.zip",
    // so the base has to end in "/". setAllowDown ignores the object it is called on, so a call on
    // one manager also stops or frees the shared one. clearDown does not cancel a running
    // transfer, so a script can still get its events afterwards.
    LuaClass<DownManager>(L, "DownManager")
        .describe("Downloads files named by relative path, one at a time, from a base URL into a save folder, with a "
                  "state per path (0 absent, 1 queued, 2 downloading, 4 present); results raise script events 35 "
                  "(done), 36 (progress) and 37 (failed).")
        .constructor<>(LuaDoc("Makes a manager of its own (getInstance is the shared one)."))
        .method(
            "requestAdd", &DownManager::requestAdd, LuaDefaults(false),
            LuaDoc(
                "Queues the path unless it is queued, downloading or present; force downloads a present file again."))
        .method("getDownLoadState", &DownManager::getDownLoadState,
                LuaDoc("The path's state; a path without one gets 4 when the search paths find it, else 0."))
        .method("clearDown", &DownManager::clearDown,
                LuaDoc("Empties the queue; states below 4 become 0 (a running download goes on)."))
        .method("onDownLoad", &DownManager::onDownLoad,
                LuaDoc("Starts the head of the queue when nothing downloads (a one-second tick does it); whether a "
                       "download runs."))
        .method("decompress", &DownManager::decompress,
                LuaDoc("Unpacks the zip into its own folder; false at the first entry that fails or leads outside it."))
        .method("setSavePath", &DownManager::setSavePath, LuaDoc("The folder files are saved in."))
        .method("getDownListSize", &DownManager::getDownListSize, LuaDoc("Queued paths, the one downloading included."))
        .method("setDownLoadState", &DownManager::setDownLoadState,
                LuaDoc("Stores a state for the path; 0 also wakes the tick."))
        .method("setDownForce", &DownManager::setDownForce, LuaDoc("Stores the force flag."))
        .method("setDownUrl", &DownManager::setDownUrl,
                LuaDoc("The base URL, joined directly with the paths (no \"/\" added)."))
        .method(
            "setAllowDown", [](DownManager*, bool allow) { DownManager::setAllowDown(allow); },
            LuaDoc("Switch for every manager: while off nothing is queued or started."))
        .function("getInstance", &DownManager::getInstance, LuaDoc("The shared manager."));
    return 1;
}

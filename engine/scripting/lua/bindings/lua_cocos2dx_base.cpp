// Script rows of cc.Ref, cc.Director, cc.Scheduler, cc.GLView and cc.FileUtils.

#include <utility>

#include "2d/actionmanager.h"
#include "2d/scene.h"
#include "base/autoreleasepool.h"
#include "base/director.h"
#include "base/eventdispatcher.h"
#include "base/scheduler.h"
#include "platform/fileutils.h"
#include "platform/glview.h"
#include "renderer/renderer.h"
#include "renderer/texturecache.h"
#include "scripting/lua/bindings/luabindinghelpers.h"
#include "scripting/lua/bindings/luaenginebindings.h"

namespace cocos2d {

namespace {

// Passed to the class registrations below as their common prefix; local to this file through the
// unnamed namespace.
const char* const kPrefix = "lua_cocos2dx_";

// The scheduler owns the entry's handler and releases it when the entry goes.
unsigned int scheduleScriptFunc(Scheduler* scheduler, LuaFunction fn, float interval, bool paused)
{
    // The script function goes in as its handler number, cast to the unsigned type the scheduler
    // takes. What comes back is the id of the entry, a different number from the handler, and it
    // is the one that unscheduleScriptEntry expects.
    return scheduler->scheduleScriptFunc(static_cast<unsigned int>(fn.handler), interval, paused);
}

// Counterpart of scheduleScriptFunc. A script that drops the id it was given has no other row here
// to stop that one entry.
void unscheduleScriptEntry(Scheduler* scheduler, unsigned int id)
{
    scheduler->unscheduleScriptEntry(id);
}

// The live engine object at index 1, or null.
Ref* liveRef(lua_State* L)
{
    // Filled by the type check and then dropped: a mismatch is no error at this point. The callers
    // treat null as nothing to count and leave it to the wrapped row to judge the argument.
    tolua_Error err;
    // isLive has to be asked first. The userdata of a deleted object still carries its type, so
    // the type check alone would let a dangling pointer through to the callers, which read _luaID
    // and the reference count from it.
    if (!LuaObjectRegistry::isLive(L, 1) || !tolua_isusertype(L, 1, "cc.Ref", 0, &err)) return nullptr;
    return static_cast<Ref*>(tolua_tousertype(L, 1, nullptr));
}

// Calls the row (upvalue 1) with the arguments as given.
int callRow(lua_State* L)
{
    // For obj:release() the stack goes from [obj] to [obj, row], and the insert makes it [row,
    // obj], the layout lua_call needs.
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    // The top counts the function as well, hence the minus 1: with [row, obj] it is 2 - 1 = 1
    // argument. The call removes function and arguments and leaves the results, so afterwards the
    // top is the number of results, which is what a C function has to return.
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// In front of retain: counts the reference the script now holds.
int countScriptRetain(lua_State* L)
{
    // Taken before callRow, which uses up the arguments: afterwards index 1 holds a result, if
    // anything, and no longer the object.
    Ref* object = liveRef(L);
    const int luaId = object ? object->_luaID : 0;
    // The row runs before the count is raised. If it throws, the code below is not reached, and no
    // reference is recorded that was never taken.
    const int results = callRow(L);
    // The id is 0 when there was no live object, in which case nothing is counted.
    if (luaId != 0) {
        // Two retains in a row take the count from 0 to 1 to 2, and so allow two releases.
        // guardScriptRelease reads this same count.
        LuaObjectRegistry::setScriptReferences(L, luaId, LuaObjectRegistry::scriptReferences(L, luaId) + 1);
    }
    return results;
}

// In front of release and autorelease, which give away a reference: only one
// the script holds (taken with retain) may go. Any other belongs to a parent,
// a container, an action or the autorelease pool, which would go on using the
// object after the script freed it; such a call is refused with an error
// naming the object and its count.
int guardScriptRelease(lua_State* L)
{
    // Without a live engine object both tests below are skipped, held stays 0 and the call goes
    // straight to the row.
    Ref* object = liveRef(L);
    // Kept apart from the pointer because the object may be deleted by the row, while its id is
    // still needed afterwards.
    const int luaId = object ? object->_luaID : 0;
    unsigned int held = 0;
    if (object) {
        // (tolua_typename pushes the name: only read on the way to an error.)
        const char* row = lua_tostring(L, lua_upvalueindex(2));
        const unsigned int count = object->getReferenceCount();
        // True when the pool is going to release every reference there is. A new object has count
        // 1 and 1 pending release: 1 <= 1, refused. After a retain the count is 2 with 1 pending,
        // so the call goes on to the next test.
        if (count <= PoolManager::getInstance()->pendingReleases(object)) {
            return luaL_error(L, "cc.Ref:%s refused: %s %p is held only by the autorelease pool", row,
                              tolua_typename(L, 1), static_cast<void*>(object));
        }
        // The first test cannot tell whose the remaining references are. A new object that was
        // added to a parent has count 2 and 1 pending, which passes above, but the script never
        // retained it, so held is 0 and the call is refused here.
        held = LuaObjectRegistry::scriptReferences(L, luaId);
        if (held == 0) {
            return luaL_error(L,
                              "cc.Ref:%s refused: %s %p (reference count %u) has no reference left that the "
                              "script took with retain",
                              row, tolua_typename(L, 1), static_cast<void*>(object), count);
        }
    }
    // The release may delete the object, so the pointer must not be used from here on; the code
    // below works with luaId and held.
    const int results = callRow(L);
    // Unless the object died with it (its count is then forgotten).
    if (held > 0 && LuaObjectRegistry::scriptReferences(L, luaId) == held) {
        // With two retains held is 2 and becomes 1. For autorelease the count falls at once,
        // although the pool lets go later: the reference is already given away, and a second
        // autorelease must not spend it again. If the object died in the row, its count no longer
        // equals held and nothing is written, which would otherwise bring back an entry for a dead
        // id.
        LuaObjectRegistry::setScriptReferences(L, luaId, held - 1);
    }
    return results;
}

// Replaces a row of a registered class by a guard that carries the old row as upvalue 1 and its
// name as upvalue 2. callRow relies on the first and guardScriptRelease on both, so the order of
// the pushes matters. The class and the row must exist already. Wrapping the same row twice would
// nest the guards, and one retain would then be counted twice.
void guardRow(lua_State* L, const char* userType, const char* name, lua_CFunction guard)
{
    luaL_getmetatable(L, userType);
    lua_pushstring(L, name);
    // The name is pushed twice because lua_rawget replaces the upper copy with the row, while the
    // lower one stays as the key for lua_rawset.
    lua_pushstring(L, name);
    // Raw access, here and in the store below, touches just this class's own table and keeps its
    // metamethods out of the way. The stack is now [metatable, name, row].
    lua_rawget(L, -3);
    lua_pushstring(L, name);
    // Takes row and name off the stack as the two upvalues and leaves [metatable, name, guard],
    // which lua_rawset then stores; the final pop removes the metatable.
    lua_pushcclosure(L, guard, 2);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void registerRef(lua_State* L)
{
    // The root of the script hierarchy, hence the null base. Classes that name cc.Ref as their
    // base find retain, release and autorelease here, and so get the guarded versions. A derived
    // class that registered its own row under one of these names would bypass the counting.
    LuaClass<Ref>(L, "Ref", "cc.Ref", nullptr, kPrefix)
        .describe("The base of engine objects: a reference count; create functions (and new) give autoreleased "
                  "objects that the frame's pool releases. A script gives back only the references it took with "
                  "retain: release or autorelease of any other raises an error and changes nothing.")
        .method("retain", &Ref::retain,
                LuaDoc("Adds a reference the script holds, to be given back with release (or autorelease)."))
        .method("release", &Ref::release,
                LuaDoc("Gives back a reference the script took with retain; the object is deleted at 0. Any other "
                       "reference (a parent's, the pool's for create and new) is refused with an error naming the "
                       "object and its count."))
        .method(
            "autorelease", [](Ref* self) { return self->autorelease(); },
            LuaDoc("Hands a reference the script took with retain to the pool, released at the end of the frame; "
                   "gives the object. Refused with an error like release otherwise."))
        .method("getReferenceCount", &Ref::getReferenceCount, LuaDoc("The reference count."));
    // Runs after the class statement because guardRow wraps rows that are already there. Retain
    // has to be guarded along with the other two: without its count, held would stay 0 and every
    // release by a script would be refused.
    guardRow(L, "cc.Ref", "retain", countScriptRetain);
    guardRow(L, "cc.Ref", "release", guardScriptRelease);
    // Shares its guard with release, since both give away one reference; the name in upvalue 2
    // tells them apart in the error text.
    guardRow(L, "cc.Ref", "autorelease", guardScriptRelease);
}

void registerDirector(lua_State* L)
{
    // getInstance is a function row, called on the class; the others are method rows that need the
    // director it returns. End is offered as endToLua alone, because `end` is a Lua keyword and
    // director:end() would not parse. Most of the engine's other shared objects bound here, such
    // as the scheduler and the view, are reached through the getters of this class. None of the
    // rows has defaults, so the arguments named in the docs have to be passed.
    LuaClass<Director>(L, "Director", "cc.Director", "cc.Ref", kPrefix)
        .describe("The one director: runs the scene, steps the frame and owns the scheduler, action manager, event "
                  "dispatcher, texture cache, renderer and view.")
        .function(
            "getInstance", []() { return Director::getInstance(); }, LuaDoc("The director."))
        .method("getRunningScene", &Director::getRunningScene, LuaDoc("The scene shown; nil before the first."))
        .method("runWithScene", &Director::runWithScene, LuaDoc("scene", "Shows the first scene."))
        .method("replaceScene", &Director::replaceScene,
                LuaDoc("scene", "Replaces the running scene with scene from the next frame."))
        .method("pushScene", &Director::pushScene, LuaDoc("scene", "Shows scene and keeps the running one under it."))
        .method("popScene", &Director::popScene,
                LuaDoc("Goes back to the scene under the running one; with none, ends the run."))
        .method("popToRootScene", &Director::popToRootScene, LuaDoc("Goes back to the first scene of the stack."))
        .method("popToSceneStackLevel", &Director::popToSceneStackLevel,
                LuaDoc("level", "Goes back to the scene at stack level (1 the root); level 0 ends the run."))
        .method("endToLua", &Director::end, LuaDoc("Ends the run after this frame (the window closes)."))
        .method("isSendCleanupToScene", &Director::isSendCleanupToScene,
                LuaDoc("Whether the scene being replaced gets cleanup."))
        .method("getScheduler", &Director::getScheduler, LuaDoc("The scheduler."))
        .method("getActionManager", &Director::getActionManager, LuaDoc("The action manager."))
        .method("getEventDispatcher", &Director::getEventDispatcher, LuaDoc("The event dispatcher."))
        .method("getTextureCache", &Director::getTextureCache, LuaDoc("The texture cache."))
        .method("getRenderer", &Director::getRenderer, LuaDoc("The renderer."))
        .method("getOpenGLView", &Director::getOpenGLView, LuaDoc("The view; nil before one is set."))
        .method("setOpenGLView", &Director::setOpenGLView, LuaDoc("view", "Sets the view the frames are drawn to."))
        .method(
            "getWinSize", [](Director* self) { return self->getWinSize(); }, LuaDoc("The design resolution in points."))
        .method("getVisibleSize", &Director::getVisibleSize,
                LuaDoc("The visible part of the design resolution, in points."))
        .method("getVisibleOrigin", &Director::getVisibleOrigin,
                LuaDoc("The view point of the visible part's bottom-left corner."))
        .method("convertToGL", &Director::convertToGL,
                LuaDoc("point", "A window point (y down from the top) to a view point (y up)."))
        .method("convertToUI", &Director::convertToUI,
                LuaDoc("point", "A view point (y up) to a window point (y down from the top)."))
        .method("setAnimationInterval", &Director::setAnimationInterval,
                LuaDoc("seconds", "Seconds per frame the loop aims at."))
        .method("getAnimationInterval", &Director::getAnimationInterval, LuaDoc("Seconds per frame the loop aims at."))
        .method("startAnimation", &Director::startAnimation, LuaDoc("Starts the frame loop again."))
        .method("stopAnimation", &Director::stopAnimation, LuaDoc("Stops drawing frames."))
        .method("pause", &Director::pause, LuaDoc("Pauses the scheduler's timers and actions (drawing goes on)."))
        .method("resume", &Director::resume, LuaDoc("Resumes after pause."))
        .method("isPaused", &Director::isPaused, LuaDoc("Whether paused."))
        .method("getTotalFrames", &Director::getTotalFrames, LuaDoc("Frames drawn since start."))
        .method("getDeltaTime", &Director::getDeltaTime, LuaDoc("Seconds since the last frame."))
        .method("getContentScaleFactor", &Director::getContentScaleFactor, LuaDoc("Pixels per point of the textures."))
        .method("setContentScaleFactor", &Director::setContentScaleFactor,
                LuaDoc("scale", "Sets the pixels per point of the textures."));
}

void registerScheduler(lua_State* L)
{
    // The two script rows are free functions whose first parameter, the Scheduler*, is the self of
    // the call, so a script passes just what follows it: scheduleScriptFunc(handler, 0.5, false)
    // calls the handler every half second, starting unpaused. There is no default for paused. The
    // time scale acts on everything the scheduler runs, not on a single entry.
    LuaClass<Scheduler>(L, "Scheduler", "cc.Scheduler", "cc.Ref", kPrefix)
        .describe("Runs timers once a frame: per-frame updates, keyed timers and script functions.")
        .method("scheduleScriptFunc", scheduleScriptFunc,
                LuaDoc("handler, interval, paused",
                       "Calls handler(dt) every interval seconds (0: every frame), paused or not; gives the entry id."))
        .method("unscheduleScriptEntry", unscheduleScriptEntry,
                LuaDoc("id", "Stops the script entry of the id (and releases its function)."))
        .method("setTimeScale", &Scheduler::setTimeScale,
                LuaDoc("scale", "Multiplies the time every timer and action sees (1 normal)."))
        .method("getTimeScale", &Scheduler::getTimeScale, LuaDoc("The time scale."));
}

void registerGLView(lua_State* L)
{
    // Where a lambda with a deduced result stands in for a getter, as for the sizes and the name,
    // the row gives a value even if the C++ function returns a reference. Scripts see the enum of
    // the resolution policy as a plain int, in both directions.
    LuaClass<GLView>(L, "GLView", "cc.GLView", "cc.Ref", kPrefix)
        .describe(
            "The window (or the headless view): frame size in pixels and the design resolution points are laid out in.")
        .method(
            "getFrameSize", [](GLView* self) { return self->getFrameSize(); }, LuaDoc("The window size in pixels."))
        .method("setFrameSize", &GLView::setFrameSize, LuaDoc("width, height", "Resizes the window, in pixels."))
        .method(
            "setDesignResolutionSize",
            [](GLView* self, float width, float height, int policy) {
                // A script can pass any int, so the range is checked before the cast to the enum.
                // The upper bound is inclusive: UNKNOWN itself is let through, while -1 or a
                // number above it is not.
                if (policy < 0 || policy > static_cast<int>(ResolutionPolicy::UNKNOWN)) {
                    log("GLView:setDesignResolutionSize: unknown policy %d", policy);
                    // A refused policy is logged and the call ends without a Lua error, so the
                    // script goes on and the view keeps the resolution it had.
                    return;
                }
                self->setDesignResolutionSize(width, height, static_cast<ResolutionPolicy>(policy));
            },
            LuaDoc("width, height, policy",
                   "The design resolution in points and how it fits the window (cc.ResolutionPolicy)."))
        .method(
            "getDesignResolutionSize", [](GLView* self) { return self->getDesignResolutionSize(); },
            LuaDoc("The design resolution in points."))
        .method(
            "getResolutionPolicy", [](GLView* self) { return static_cast<int>(self->getResolutionPolicy()); },
            LuaDoc("The resolution policy."))
        .method("getVisibleSize", &GLView::getVisibleSize,
                LuaDoc("The visible part of the design resolution, in points."))
        .method("getVisibleOrigin", &GLView::getVisibleOrigin,
                LuaDoc("The view point of the visible part's bottom-left corner."))
        .method("getVisibleRect", &GLView::getVisibleRect, LuaDoc("The visible part in view points."))
        .method("getScaleX", &GLView::getScaleX, LuaDoc("Window pixels per point across."))
        .method("getScaleY", &GLView::getScaleY, LuaDoc("Window pixels per point up."))
        .method("setViewName", &GLView::setViewName, LuaDoc("name", "Sets the window title."))
        .method(
            "getViewName", [](GLView* self) { return self->getViewName(); }, LuaDoc("The window title."))
        .method("isOpenGLReady", &GLView::isOpenGLReady, LuaDoc("Whether the drawing context is up."))
        .method("windowShouldClose", &GLView::windowShouldClose, LuaDoc("Whether the window was asked to close."))
        .method("setIMEKeyboardState", &GLView::setIMEKeyboardState,
                LuaDoc("open", "Accepted; there is no on-screen keyboard."))
        .method("endToLua", &GLView::end, LuaDoc("Closes the view."));
}

void registerFileUtils(lua_State* L)
{
    // The null base sets this class apart from the others in this file: the file helper has no
    // retain or release in scripts. writeStringToFile takes the text first and the path second.
    // getStringFromFile gives "" for an empty file as well as for one that is not found;
    // isFileExist tells the two apart. addSearchPath with one argument runs with front as false
    // and adds the path at the end.
    LuaClass<FileUtils>(L, "FileUtils", "cc.FileUtils", nullptr, kPrefix)
        .describe("Files: search paths, the writable path, whole-file reads and writes, folders and property lists; "
                  "look-ups never remember a miss.")
        .function(
            "getInstance", []() { return FileUtils::getInstance(); }, LuaDoc("The file helper."))
        .method("fullPathForFilename", &FileUtils::fullPathForFilename,
                LuaDoc("filename", "The full path found through the search paths; \"\" when not found."))
        .method("isFileExist", &FileUtils::isFileExist,
                LuaDoc("path", "Whether the file is found (search paths for a relative path)."))
        .method("isDirectoryExist", &FileUtils::isDirectoryExist, LuaDoc("path", "Whether the folder exists."))
        .method("isAbsolutePath", &FileUtils::isAbsolutePath, LuaDoc("path", "Whether the path is absolute."))
        .method("createDirectory", &FileUtils::createDirectory,
                LuaDoc("path", "Creates the folder and its parents; false when it cannot."))
        .method("removeFile", &FileUtils::removeFile, LuaDoc("path", "Deletes the file; false when it cannot."))
        .method("removeDirectory", &FileUtils::removeDirectory,
                LuaDoc("path", "Deletes the folder and everything in it; false when it cannot."))
        .method("renameFile",
                LuaOverload(LuaCandidate([](FileUtils* self, const std::string& from, const std::string& to) {
                                // The candidates differ in their number of strings: two are full
                                // paths, three are a folder and two names in it. The lambdas
                                // choose the C++ overload by their parameters and take the file
                                // helper as self in front.
                                return self->renameFile(from, to);
                            }),
                            LuaCandidate([](FileUtils* self, const std::string& dir, const std::string& from,
                                            const std::string& to) { return self->renameFile(dir, from, to); })),
                LuaDoc("oldPath, newPath | folder, oldName, newName",
                       "Renames a file (given two full paths, or a folder and two names); false when it cannot."))
        .method("getFileSize", &FileUtils::getFileSize, LuaDoc("path", "The file's size in bytes; -1 when not found."))
        .method("listFiles", &FileUtils::listFiles, LuaDoc("folder", "The full paths of the folder's entries."))
        .method("getStringFromFile", &FileUtils::getStringFromFile,
                LuaDoc("path", "The whole file as a string; \"\" when not found."))
        .method("writeStringToFile", &FileUtils::writeStringToFile,
                LuaDoc("text, path", "Writes the text to the file; false when it cannot."))
        .method("getValueMapFromFile", &FileUtils::getValueMapFromFile,
                LuaDoc("path", "The property list file as a table; empty when it cannot be read."))
        .method("getValueVectorFromFile", &FileUtils::getValueVectorFromFile,
                LuaDoc("path", "The property list file (an array) as a table; empty when it cannot be read."))
        .method("getWritablePath", &FileUtils::getWritablePath, LuaDoc("The writable folder (ends in \"/\")."))
        .method("setWritablePath", &FileUtils::setWritablePath, LuaDoc("path", "Sets the writable folder."))
        .method("getDefaultResourceRootPath", &FileUtils::getDefaultResourceRootPath,
                LuaDoc("The resource root every look-up tries last."))
        .method("setDefaultResourceRootPath", &FileUtils::setDefaultResourceRootPath,
                LuaDoc("path", "Sets the resource root."))
        .method("getSearchPaths", &FileUtils::getSearchPaths, LuaDoc("The search paths, in order."))
        .method("setSearchPaths", &FileUtils::setSearchPaths,
                LuaDoc("paths",
                       "Replaces the search paths, kept as given (relative ones resolve against the resource root)."))
        .method("addSearchPath", &FileUtils::addSearchPath, LuaDefaults(false),
                LuaDoc("path, front", "Adds a search path at the end (front: at the start)."));
}

} // namespace

// Sets up the classes that other binding files build on; cc.Ref above all, which the actions name
// as their base.
int register_cocos2dx_base(lua_State* L)
{
    LuaModule cc(L, "cc");
    // First, because Director, Scheduler and GLView name cc.Ref as their base, and its rows are
    // already wrapped by their guards when this call returns.
    registerRef(L);
    registerDirector(L);
    registerScheduler(L);
    registerGLView(L);
    registerFileUtils(L);
    return 1;
}

} // namespace cocos2d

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

const char* const kPrefix = "lua_cocos2dx_";

// The scheduler owns the entry's handler and releases it when the entry goes.
unsigned int scheduleScriptFunc(Scheduler* scheduler, LuaFunction fn, float interval, bool paused)
{
    return scheduler->scheduleScriptFunc(static_cast<unsigned int>(fn.handler), interval, paused);
}

void unscheduleScriptEntry(Scheduler* scheduler, unsigned int id)
{
    scheduler->unscheduleScriptEntry(id);
}

// In front of a row that gives a reference to the autorelease pool or takes
// one away (release, autorelease): refused with an error naming the object
// when only references the pool still owes are left, since the pool would
// then release freed memory. Otherwise the row (upvalue 1) runs as usual.
int guardPoolReference(lua_State* L)
{
    tolua_Error err;
    if (LuaObjectRegistry::isLive(L, 1) && tolua_isusertype(L, 1, "cc.Ref", 0, &err)) {
        auto* object = static_cast<Ref*>(tolua_tousertype(L, 1, nullptr));
        const size_t owed = PoolManager::getInstance()->pendingReleases(object);
        if (object->getReferenceCount() <= owed) {
            const char* row = lua_tostring(L, lua_upvalueindex(2));
            const char* type = tolua_typename(L, 1);
            return luaL_error(L, "cc.Ref:%s refused: %s %p is held only by the autorelease pool", row, type,
                              static_cast<void*>(object));
        }
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

void guardRow(lua_State* L, const char* userType, const char* name)
{
    luaL_getmetatable(L, userType);
    lua_pushstring(L, name);
    lua_pushstring(L, name);
    lua_rawget(L, -3);
    lua_pushstring(L, name);
    lua_pushcclosure(L, guardPoolReference, 2);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void registerRef(lua_State* L)
{
    LuaClass<Ref>(L, "Ref", "cc.Ref", nullptr, kPrefix)
        .method("retain", &Ref::retain)
        .method("release", &Ref::release)
        .method("autorelease", [](Ref* self) { return self->autorelease(); })
        .method("getReferenceCount", &Ref::getReferenceCount);
    guardRow(L, "cc.Ref", "release");
    guardRow(L, "cc.Ref", "autorelease");
}

void registerDirector(lua_State* L)
{
    LuaClass<Director>(L, "Director", "cc.Director", "cc.Ref", kPrefix)
        .function("getInstance", []() { return Director::getInstance(); })
        .method("getRunningScene", &Director::getRunningScene)
        .method("runWithScene", &Director::runWithScene)
        .method("replaceScene", &Director::replaceScene)
        .method("pushScene", &Director::pushScene)
        .method("popScene", &Director::popScene)
        .method("popToRootScene", &Director::popToRootScene)
        .method("popToSceneStackLevel", &Director::popToSceneStackLevel)
        .method("endToLua", &Director::end)
        .method("isSendCleanupToScene", &Director::isSendCleanupToScene)
        .method("getScheduler", &Director::getScheduler)
        .method("getActionManager", &Director::getActionManager)
        .method("getEventDispatcher", &Director::getEventDispatcher)
        .method("getTextureCache", &Director::getTextureCache)
        .method("getRenderer", &Director::getRenderer)
        .method("getOpenGLView", &Director::getOpenGLView)
        .method("setOpenGLView", &Director::setOpenGLView)
        .method("getWinSize", [](Director* self) { return self->getWinSize(); })
        .method("getVisibleSize", &Director::getVisibleSize)
        .method("getVisibleOrigin", &Director::getVisibleOrigin)
        .method("convertToGL", &Director::convertToGL)
        .method("convertToUI", &Director::convertToUI)
        .method("setAnimationInterval", &Director::setAnimationInterval)
        .method("getAnimationInterval", &Director::getAnimationInterval)
        .method("startAnimation", &Director::startAnimation)
        .method("stopAnimation", &Director::stopAnimation)
        .method("pause", &Director::pause)
        .method("resume", &Director::resume)
        .method("isPaused", &Director::isPaused)
        .method("getTotalFrames", &Director::getTotalFrames)
        .method("getDeltaTime", &Director::getDeltaTime)
        .method("getContentScaleFactor", &Director::getContentScaleFactor)
        .method("setContentScaleFactor", &Director::setContentScaleFactor);
}

void registerScheduler(lua_State* L)
{
    LuaClass<Scheduler>(L, "Scheduler", "cc.Scheduler", "cc.Ref", kPrefix)
        .method("scheduleScriptFunc", scheduleScriptFunc)
        .method("unscheduleScriptEntry", unscheduleScriptEntry)
        .method("setTimeScale", &Scheduler::setTimeScale)
        .method("getTimeScale", &Scheduler::getTimeScale);
}

void registerGLView(lua_State* L)
{
    LuaClass<GLView>(L, "GLView", "cc.GLView", "cc.Ref", kPrefix)
        .method("getFrameSize", [](GLView* self) { return self->getFrameSize(); })
        .method("setFrameSize", &GLView::setFrameSize)
        .method("setDesignResolutionSize",
                [](GLView* self, float width, float height, int policy) {
                    if (policy < 0 || policy > static_cast<int>(ResolutionPolicy::UNKNOWN)) {
                        log("GLView:setDesignResolutionSize: unknown policy %d", policy);
                        return;
                    }
                    self->setDesignResolutionSize(width, height, static_cast<ResolutionPolicy>(policy));
                })
        .method("getDesignResolutionSize", [](GLView* self) { return self->getDesignResolutionSize(); })
        .method("getResolutionPolicy", [](GLView* self) { return static_cast<int>(self->getResolutionPolicy()); })
        .method("getVisibleSize", &GLView::getVisibleSize)
        .method("getVisibleOrigin", &GLView::getVisibleOrigin)
        .method("getVisibleRect", &GLView::getVisibleRect)
        .method("getScaleX", &GLView::getScaleX)
        .method("getScaleY", &GLView::getScaleY)
        .method("setViewName", &GLView::setViewName)
        .method("getViewName", [](GLView* self) { return self->getViewName(); })
        .method("isOpenGLReady", &GLView::isOpenGLReady)
        .method("windowShouldClose", &GLView::windowShouldClose)
        .method("setIMEKeyboardState", &GLView::setIMEKeyboardState)
        .method("endToLua", &GLView::end);
}

void registerFileUtils(lua_State* L)
{
    LuaClass<FileUtils>(L, "FileUtils", "cc.FileUtils", nullptr, kPrefix)
        .function("getInstance", []() { return FileUtils::getInstance(); })
        .method("fullPathForFilename", &FileUtils::fullPathForFilename)
        .method("isFileExist", &FileUtils::isFileExist)
        .method("isDirectoryExist", &FileUtils::isDirectoryExist)
        .method("isAbsolutePath", &FileUtils::isAbsolutePath)
        .method("createDirectory", &FileUtils::createDirectory)
        .method("removeFile", &FileUtils::removeFile)
        .method("removeDirectory", &FileUtils::removeDirectory)
        .method("renameFile",
                LuaOverload(LuaCandidate([](FileUtils* self, const std::string& from, const std::string& to) {
                                return self->renameFile(from, to);
                            }),
                            LuaCandidate([](FileUtils* self, const std::string& dir, const std::string& from,
                                            const std::string& to) { return self->renameFile(dir, from, to); })))
        .method("getFileSize", &FileUtils::getFileSize)
        .method("listFiles", &FileUtils::listFiles)
        .method("getStringFromFile", &FileUtils::getStringFromFile)
        .method("writeStringToFile", &FileUtils::writeStringToFile)
        .method("getValueMapFromFile", &FileUtils::getValueMapFromFile)
        .method("getValueVectorFromFile", &FileUtils::getValueVectorFromFile)
        .method("getWritablePath", &FileUtils::getWritablePath)
        .method("setWritablePath", &FileUtils::setWritablePath)
        .method("getDefaultResourceRootPath", &FileUtils::getDefaultResourceRootPath)
        .method("setDefaultResourceRootPath", &FileUtils::setDefaultResourceRootPath)
        .method("getSearchPaths", &FileUtils::getSearchPaths)
        .method("setSearchPaths", &FileUtils::setSearchPaths)
        .method("addSearchPath", &FileUtils::addSearchPath, LuaDefaults(false));
}

} // namespace

int register_cocos2dx_base(lua_State* L)
{
    LuaModule cc(L, "cc");
    registerRef(L);
    registerDirector(L);
    registerScheduler(L);
    registerGLView(L);
    registerFileUtils(L);
    return 1;
}

} // namespace cocos2d

/*
 * Keeps, per object address, a list of handler ids with at most one entry per type. Adding goes
 * through removal, so a replaced handler is released before the new one is stored. Both removal
 * paths take entries out of the map before the script engine is told to drop their ids.
 */
#include "scripting/lua/scripthandlermgr.h"

#include <memory>

#include "base/scriptenginemanager.h"

namespace cocos2d {

namespace {

ScriptHandlerMgr* g_instance = nullptr;

void releaseHandler(int handler)
{
    if (auto* engine = ScriptEngineManager::getInstance()->getScriptEngine()) {
        engine->removeScriptHandler(handler);
    }
}

} // namespace

ScriptHandlerMgr* ScriptHandlerMgr::getInstance()
{
    if (!g_instance) g_instance = new ScriptHandlerMgr();
    return g_instance;
}

void ScriptHandlerMgr::destroyInstance()
{
    // Stored ids are dropped without being released; the next getInstance starts with an empty
    // map.
    delete g_instance;
    g_instance = nullptr;
}

void ScriptHandlerMgr::addObjectHandler(void* object, int handler, HandlerType type)
{
    if (!object) return;
    // An id already stored for this type is released here, so handler must be a different one.
    removeObjectHandler(object, type);
    _handlers[object].emplace_back(type, handler);
}

void ScriptHandlerMgr::removeObjectHandler(void* object, HandlerType type)
{
    auto it = _handlers.find(object);
    if (it == _handlers.end()) return;
    auto& list = it->second;
    for (auto entry = list.begin(); entry != list.end(); ++entry) {
        if (entry->first == type) {
            // Copied out because the erase invalidates entry, and the release has to come last.
            int handler = entry->second;
            list.erase(entry);
            if (list.empty()) _handlers.erase(it);
            releaseHandler(handler);
            return;
        }
    }
}

int ScriptHandlerMgr::getObjectHandler(void* object, HandlerType type) const
{
    auto it = _handlers.find(object);
    if (it == _handlers.end()) return 0;
    for (const auto& entry : it->second) {
        if (entry.first == type) return entry.second;
    }
    return 0;
}

void ScriptHandlerMgr::removeObjectAllHandlers(void* object)
{
    auto it = _handlers.find(object);
    if (it == _handlers.end()) return;
    // Detach the list first: releasing may run code that registers again.
    auto list = std::move(it->second);
    _handlers.erase(it);
    for (const auto& entry : list) releaseHandler(entry.second);
}

} // namespace cocos2d

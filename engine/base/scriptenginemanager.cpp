#include "base/scriptenginemanager.h"

namespace cocos2d {

namespace {
ScriptEngineManager* g_instance = nullptr;
}

ScriptEngineManager* ScriptEngineManager::getInstance()
{
    if (!g_instance) g_instance = new ScriptEngineManager();
    return g_instance;
}

void ScriptEngineManager::destroyInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

ScriptEngineManager::~ScriptEngineManager()
{
    removeScriptEngine();
}

void ScriptEngineManager::setScriptEngine(ScriptEngineProtocol* engine)
{
    if (_engine == engine) return;
    removeScriptEngine();
    _engine = engine;
}

void ScriptEngineManager::removeScriptEngine()
{
    // Clear first: objects dying while the engine is torn down must not call it.
    ScriptEngineProtocol* engine = _engine;
    _engine = nullptr;
    delete engine;
}

} // namespace cocos2d

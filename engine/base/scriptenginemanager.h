#pragma once
// The hook between engine objects and the installed script engine. The engine
// layer knows only this protocol; the Lua layer implements it.

namespace cocos2d {

class Ref;

enum ccScriptType {
    kScriptTypeNone = 0,
    kScriptTypeLua,
    kScriptTypeJavascript
};

class ScriptEngineProtocol {
public:
    virtual ~ScriptEngineProtocol() = default;
    virtual ccScriptType getScriptType() { return kScriptTypeNone; }
    // Called by every dying Ref: drop the script's reference to it and the
    // handlers registered for it.
    virtual void removeScriptObjectByObject(Ref* obj) = 0;
    // Releases one script handler id.
    virtual void removeScriptHandler(int handler) { (void)handler; }
    // Runs one scheduled script function entry; returns its integer result.
    virtual int executeSchedule(int handler, float dt, Ref* target) { (void)handler; (void)dt; (void)target; return 0; }
};

class ScriptEngineManager {
public:
    static ScriptEngineManager* getInstance();
    static void destroyInstance();

    ScriptEngineProtocol* getScriptEngine() const { return _engine; }
    // Takes ownership; a previously installed engine is deleted.
    void setScriptEngine(ScriptEngineProtocol* engine);
    void removeScriptEngine();

private:
    ScriptEngineManager() = default;
    ~ScriptEngineManager();
    ScriptEngineProtocol* _engine = nullptr;
};

} // namespace cocos2d

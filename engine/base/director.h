#pragma once
// The Director runs the frame and owns the scene stack, the scheduler, the
// action manager, the event dispatcher, the texture cache and the renderer.
//
// One frame (stepFrame, and mainLoop with the measured delta):
//   before-update event -> scheduler update (the action manager is its first
//   system-priority update, the texture cache's async loads complete after
//   every system-priority update) -> after-update event -> pending scene switch ->
//   draw pass (the renderer is cleared and given the view's visible rect for
//   culling, the running scene's visit fills its command list, render() batches
//   it and the view submits it) -> after-visit event
//   -> after-draw event -> the current autorelease pool is drained.
// While paused, the three update steps are skipped and drawing goes on.
// Scene changes asked for during a frame take effect at the next draw step,
// all at once and with the result they would have one per frame.

#include "base/ref.h"
#include "math/size.h"
#include "math/vec2.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace cocos2d {

class ActionManager;
class EventCustom;
class EventDispatcher;
class GLView;
class Node;
class Renderer;
class Scene;
class Scheduler;
class TextureCache;

class Director : public Ref {
public:
    static const char* EVENT_PROJECTION_CHANGED;
    static const char* EVENT_BEFORE_UPDATE;
    static const char* EVENT_AFTER_UPDATE;
    static const char* EVENT_AFTER_VISIT;
    static const char* EVENT_AFTER_DRAW;

    // Created on first use.
    static Director* getInstance();
    // Purges the director if one exists (tests use it for a fresh start).
    static void destroyInstance();

    Scheduler* getScheduler() const { return _scheduler; }
    ActionManager* getActionManager() const { return _actionManager; }
    EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }
    Renderer* getRenderer() const { return _renderer.get(); }
    // Made when the director starts; its async loads complete in the system-priority updates.
    TextureCache* getTextureCache() const { return _textureCache; }

    GLView* getOpenGLView() const { return _openGLView; }
    // Retains the view; the window size follows its design resolution.
    void setOpenGLView(GLView* openGLView);

    Scene* getRunningScene() const { return _runningScene; }
    void runWithScene(Scene* scene);
    void replaceScene(Scene* scene);
    void pushScene(Scene* scene);
    // Popping the last scene ends the director.
    void popScene();
    void popToRootScene();
    void popToSceneStackLevel(int level);
    // Whether the running scene is cleaned up at the pending switch (it left the stack).
    bool isSendCleanupToScene() const;

    // One frame with the real elapsed time since the last one (Clock). Purges
    // the director instead when end() was called.
    void mainLoop();
    // One frame with a chosen delta (tests); otherwise the same as mainLoop.
    void stepFrame(float dt);

    void setAnimationInterval(float interval);
    float getAnimationInterval() const { return _animationInterval; }
    // A stopped director draws no frames (mainLoop and stepFrame do nothing).
    void startAnimation();
    void stopAnimation();
    bool isAnimationRunning() const { return !_invalid; }

    // A paused director draws but runs no updates.
    void pause();
    void resume();
    bool isPaused() const { return _paused; }

    // Ends the loop: the next mainLoop (or stepFrame) purges the director.
    void end();
    bool isEnded() const { return _purgeDirectorInNextLoop; }
    // Set by the application loop for the end of the process: ending the
    // director then also removes the script engine (closing its state), after
    // the scenes went (their cleanup may run script code) and before the caches
    // and the view (objects the scripts owned are collected as the state closes).
    void setEndsScriptEngine(bool ends) { _endsScriptEngine = ends; }
    // Exits and cleans up the scenes, drops every timer and listener, ends
    // the view and destroys the director. getInstance makes a new one.
    void purgeDirector();

    unsigned int getTotalFrames() const { return _totalFrames; }
    float getDeltaTime() const { return _deltaTime; }

    // Design-resolution size of the view (zero without a view).
    const Size& getWinSize() const;
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    // UI points (y down) to GL points (y up) and back.
    Vec2 convertToGL(const Vec2& point) const;
    Vec2 convertToUI(const Vec2& point) const;

    float getContentScaleFactor() const { return _contentScaleFactor; }
    void setContentScaleFactor(float scaleFactor);

private:
    Director();
    ~Director() override;
    bool init();
    void drawScene();
    void setNextScene();
    // Moves the top scene, with the stack's reference, to the leaving scenes.
    void popStack();
    bool isInStack(const Scene* scene) const;
    // Cleans up the leaving scenes that did not come back to the stack, but
    // not `skip` (the running scene, which its caller handles), and releases them.
    void dropLeavingScenes(const Scene* skip);
    void calculateDeltaTime();
    // Stops the loader thread and drops the cache's references.
    void destroyTextureCache();

    Scheduler* _scheduler = nullptr;
    ActionManager* _actionManager = nullptr;
    EventDispatcher* _eventDispatcher = nullptr;
    std::unique_ptr<Renderer> _renderer;
    TextureCache* _textureCache = nullptr;
    GLView* _openGLView = nullptr;

    EventCustom* _eventBeforeUpdate = nullptr;
    EventCustom* _eventAfterUpdate = nullptr;
    EventCustom* _eventAfterVisit = nullptr;
    EventCustom* _eventAfterDraw = nullptr;
    EventCustom* _eventProjectionChanged = nullptr;

    // Retained; the last one is the top.
    std::vector<Scene*> _scenesStack;
    Scene* _runningScene = nullptr;
    // The stack's top once requests were made since the last switch (held
    // by the stack).
    Scene* _nextScene = nullptr;
    // Taken off the stack since the last switch (retained, possibly repeated).
    std::vector<Scene*> _leavingScenes;

    float _animationInterval = 1.0f / 60.0f;
    bool _invalid = false;
    bool _paused = false;
    bool _purgeDirectorInNextLoop = false;
    bool _endsScriptEngine = false;
    bool _nextDeltaTimeZero = false;
    int64_t _lastUpdateMicros = 0;
    float _deltaTime = 0.0f;
    unsigned int _totalFrames = 0;
    float _contentScaleFactor = 1.0f;
    mutable Size _winSizeInPoints;
};

} // namespace cocos2d

/*
 * Drives the frame loop and switches scenes. Scene requests change the stack at once but only note
 * the next scene; drawScene carries out the switch between the updates and the drawing, so exit
 * and enter callbacks do not run in the middle of an update. The stack, the leaving list and the
 * running scene each hold their own references, which is what keeps a scene alive while it moves
 * between them. Ending works in the same delayed way: a flag is set, and the following loop call
 * purges everything and gives up the director's own reference.
 */
#include "base/director.h"

#include <algorithm>

#include "2d/actionmanager.h"
#include "2d/fontatlascache.h"
#include "2d/scene.h"
#include "2d/spriteframecache.h"
#include "base/autoreleasepool.h"
#include "base/clock.h"
#include "base/eventcustom.h"
#include "base/eventdispatcher.h"
#include "base/scheduler.h"
#include "base/scriptenginemanager.h"
#include "math/mat4.h"
#include "platform/application.h"
#include "platform/glview.h"
#include "renderer/renderer.h"
#include "renderer/texturecache.h"

namespace cocos2d {

const char* Director::EVENT_PROJECTION_CHANGED = "director_projection_changed";
const char* Director::EVENT_BEFORE_UPDATE = "director_before_update";
const char* Director::EVENT_AFTER_UPDATE = "director_after_update";
const char* Director::EVENT_AFTER_VISIT = "director_after_visit";
const char* Director::EVENT_AFTER_DRAW = "director_after_draw";

namespace {
Director* s_director = nullptr;
}

Director* Director::getInstance()
{
    if (!s_director) {
        s_director = new (std::nothrow) Director();
        s_director->init();
    }
    return s_director;
}

void Director::destroyInstance()
{
    if (s_director) s_director->purgeDirector();
}

Director::Director() = default;

bool Director::init()
{
    _scheduler = new (std::nothrow) Scheduler();
    _actionManager = new (std::nothrow) ActionManager();
    // First system-priority update: actions step before anything else; the
    // game's socket pump registers at system priority after it.
    _scheduler->scheduleUpdate(_actionManager, Scheduler::PRIORITY_SYSTEM, false);
    // Async loads complete every frame after every system update, since their
    // callbacks are script code.
    _textureCache = new (std::nothrow) TextureCache();
    _scheduler->scheduleUpdate(_textureCache, Scheduler::PRIORITY_NON_SYSTEM_MIN, false);
    _eventDispatcher = new (std::nothrow) EventDispatcher();
    _renderer = std::make_unique<Renderer>();

    // The events are built once and sent again in each frame, with the director as their user
    // data.
    _eventBeforeUpdate = new (std::nothrow) EventCustom(EVENT_BEFORE_UPDATE);
    _eventBeforeUpdate->setUserData(this);
    _eventAfterUpdate = new (std::nothrow) EventCustom(EVENT_AFTER_UPDATE);
    _eventAfterUpdate->setUserData(this);
    _eventAfterVisit = new (std::nothrow) EventCustom(EVENT_AFTER_VISIT);
    _eventAfterVisit->setUserData(this);
    _eventAfterDraw = new (std::nothrow) EventCustom(EVENT_AFTER_DRAW);
    _eventAfterDraw->setUserData(this);
    _eventProjectionChanged = new (std::nothrow) EventCustom(EVENT_PROJECTION_CHANGED);
    _eventProjectionChanged->setUserData(this);

    _lastUpdateMicros = Clock::nowMicros();
    return true;
}

Director::~Director()
{
    CC_SAFE_RELEASE(_eventBeforeUpdate);
    CC_SAFE_RELEASE(_eventAfterUpdate);
    CC_SAFE_RELEASE(_eventAfterVisit);
    CC_SAFE_RELEASE(_eventAfterDraw);
    CC_SAFE_RELEASE(_eventProjectionChanged);
    CC_SAFE_RELEASE(_openGLView);
    destroyTextureCache();
    CC_SAFE_RELEASE(_actionManager);
    CC_SAFE_RELEASE(_scheduler);
    CC_SAFE_RELEASE(_eventDispatcher);
    if (s_director == this) s_director = nullptr;
}

// --- view and sizes ------------------------------------------------------------------

void Director::setOpenGLView(GLView* openGLView)
{
    // Passing null drops the view and keeps the last window size that was read.
    if (openGLView == _openGLView) return;
    CC_SAFE_RETAIN(openGLView);
    CC_SAFE_RELEASE(_openGLView);
    _openGLView = openGLView;
    if (_openGLView) {
        _winSizeInPoints = _openGLView->getDesignResolutionSize();
        _eventDispatcher->dispatchEvent(_eventProjectionChanged);
    }
}

const Size& Director::getWinSize() const
{
    // The view may change its design resolution at any time.
    if (_openGLView) _winSizeInPoints = _openGLView->getDesignResolutionSize();
    return _winSizeInPoints;
}

Size Director::getVisibleSize() const
{
    return _openGLView ? _openGLView->getVisibleSize() : getWinSize();
}

Vec2 Director::getVisibleOrigin() const
{
    return _openGLView ? _openGLView->getVisibleOrigin() : Vec2::ZERO;
}

Vec2 Director::convertToGL(const Vec2& point) const
{
    // Flips y against the window height: with a height of 640, y 100 becomes 540.
    return Vec2(point.x, getWinSize().height - point.y);
}

Vec2 Director::convertToUI(const Vec2& point) const
{
    // The flip is its own inverse, so the same formula leads back: 540 becomes 100.
    return Vec2(point.x, getWinSize().height - point.y);
}

void Director::setContentScaleFactor(float scaleFactor)
{
    if (scaleFactor <= 0.0f) {
        log("Director::setContentScaleFactor: %f is not a scale", static_cast<double>(scaleFactor));
        return;
    }
    _contentScaleFactor = scaleFactor;
}

// --- scene stack -----------------------------------------------------------------------

void Director::runWithScene(Scene* scene)
{
    if (!scene) {
        log("Director::runWithScene: null scene");
        return;
    }
    if (_runningScene) {
        log("Director::runWithScene: a scene is already running, use replaceScene");
        return;
    }
    // This only queues the scene; _runningScene stays null until the next drawScene makes the
    // switch.
    pushScene(scene);
    startAnimation();
}

void Director::replaceScene(Scene* scene)
{
    if (!scene) {
        log("Director::replaceScene: null scene");
        return;
    }
    if (!_runningScene) {
        runWithScene(scene);
        return;
    }
    // This reference belongs to the stack. With A, B stacked, replacing with C gives A, C, and B
    // waits in the leaving list with the reference the stack had.
    scene->retain();
    if (!_scenesStack.empty()) popStack();
    _scenesStack.push_back(scene);
    _nextScene = scene;
}

void Director::pushScene(Scene* scene)
{
    if (!scene) {
        log("Director::pushScene: null scene");
        return;
    }
    scene->retain();
    _scenesStack.push_back(scene);
    _nextScene = scene;
}

void Director::popScene()
{
    if (!_runningScene || _scenesStack.empty()) {
        log("Director::popScene: no running scene");
        return;
    }
    popStack();
    if (_scenesStack.empty()) {
        // With nothing left to switch to, the running scene stays in place until the purge exits
        // it.
        _nextScene = nullptr;
        end();
        return;
    }
    _nextScene = _scenesStack.back();
}

void Director::popToRootScene()
{
    popToSceneStackLevel(1);
}

void Director::popToSceneStackLevel(int level)
{
    if (!_runningScene) {
        log("Director::popToSceneStackLevel: no running scene");
        return;
    }
    if (level <= 0) {
        end();
        return;
    }
    // A level at or above the current depth changes nothing. With four scenes and level 2, the top
    // two leave and the second becomes the next scene.
    if (static_cast<size_t>(level) >= _scenesStack.size()) return;
    while (_scenesStack.size() > static_cast<size_t>(level)) popStack();
    _nextScene = _scenesStack.back();
}

bool Director::isSendCleanupToScene() const
{
    // The same test decides in setNextScene whether the old scene gets its cleanup.
    return _runningScene && !isInStack(_runningScene);
}

bool Director::isInStack(const Scene* scene) const
{
    return std::find(_scenesStack.begin(), _scenesStack.end(), scene) != _scenesStack.end();
}

void Director::popStack()
{
    // The stack's reference moves to the leaving list; the scene is cleaned up
    // at the switch unless a later request in the frame brings it back.
    _leavingScenes.push_back(_scenesStack.back());
    _scenesStack.pop_back();
}

void Director::dropLeavingScenes(const Scene* skip)
{
    // The list is swapped out first, so scene requests made by onExit or cleanup fill a new list
    // and do not disturb this loop.
    std::vector<Scene*> leaving;
    leaving.swap(_leavingScenes);
    for (auto it = leaving.begin(); it != leaving.end(); ++it) {
        Scene* scene = *it;
        // A scene may have left more than once in a frame. For B, C, B, the search in the earlier
        // entries lets B be cleaned up once, while the loop below still releases it twice, once
        // per entry.
        if (scene == skip || isInStack(scene) || std::find(leaving.begin(), it, scene) != it) continue;
        if (scene->isRunning()) scene->onExit();
        scene->cleanup();
    }
    // Releasing waits until all cleanups are done, so no scene in the list is freed while later
    // entries are still being compared and used.
    for (Scene* scene : leaving) scene->release();
}

// Applies every request of the frame at once, with the result of applying
// them one per frame: the running scene exits, and is cleaned up only when it
// left the stack; scenes that left the stack without running are cleaned up;
// an incoming scene that already runs is left alone.
void Director::setNextScene()
{
    Scene* next = _nextScene;
    // Cleared before any callback runs, so a request made in onExit or onEnter survives and is
    // handled in the next frame.
    _nextScene = nullptr;
    dropLeavingScenes(_runningScene);
    // Happens when a scene is pushed and popped again within one frame: the running scene is on
    // top again and gets no exit or enter calls.
    if (next == _runningScene) return;
    // The running scene's own reference, separate from the stack's, so it stays alive after being
    // popped until the next switch.
    next->retain();
    if (Scene* old = _runningScene) {
        if (old->isRunning()) {
            old->onExitTransitionDidStart();
            old->onExit();
        }
        // A scene that was merely covered by a push is still in the stack; it exits but keeps its
        // state for its return.
        if (!isInStack(old)) old->cleanup();
        old->release();
    }
    _runningScene = next;
    _eventDispatcher->setDirtyForSceneGraph();
    _runningScene->onEnter();
    _runningScene->onEnterTransitionDidFinish();
}

// --- animation and the loop -----------------------------------------------------------

void Director::setAnimationInterval(float interval)
{
    if (interval <= 0.0f) {
        log("Director::setAnimationInterval: %f is not an interval", static_cast<double>(interval));
        return;
    }
    _animationInterval = interval;
    // Without an application the value is just stored, and startAnimation passes it on later.
    if (Application* app = Application::getInstance()) app->setAnimationInterval(interval);
}

void Director::startAnimation()
{
    // Restarts the measurement, so the time spent stopped does not show up in the first delta.
    _lastUpdateMicros = Clock::nowMicros();
    _invalid = false;
    if (Application* app = Application::getInstance()) app->setAnimationInterval(_animationInterval);
}

void Director::stopAnimation()
{
    _invalid = true;
}

void Director::pause()
{
    _paused = true;
}

void Director::resume()
{
    if (!_paused) return;
    _paused = false;
    // The time spent paused is not handed to the updates.
    _nextDeltaTimeZero = true;
}

void Director::end()
{
    _purgeDirectorInNextLoop = true;
}

void Director::calculateDeltaTime()
{
    int64_t now = Clock::nowMicros();
    // Used up by one frame. The frame after it measures normally, since the time stamp below is
    // updated in both cases: from 1000000 to 1016000 gives 0.016 s.
    if (_nextDeltaTimeZero) {
        _deltaTime = 0.0f;
        _nextDeltaTimeZero = false;
    } else {
        // A clock that went back gives 0, never a negative step.
        _deltaTime = now > _lastUpdateMicros ? static_cast<float>(now - _lastUpdateMicros) / 1e6f : 0.0f;
    }
    _lastUpdateMicros = now;
}

void Director::mainLoop()
{
    if (_purgeDirectorInNextLoop) {
        // Cleared before the purge, because the purge may destroy this object; for the same reason
        // the function returns without touching a member.
        _purgeDirectorInNextLoop = false;
        purgeDirector();
        return;
    }
    if (_invalid) return;
    calculateDeltaTime();
    drawScene();
    // Drained after drawing, so objects autoreleased during the updates live to the end of the
    // frame.
    PoolManager::getInstance()->getCurrentPool()->clear();
}

void Director::stepFrame(float dt)
{
    if (_purgeDirectorInNextLoop) {
        _purgeDirectorInNextLoop = false;
        purgeDirector();
        return;
    }
    if (_invalid) return;
    _deltaTime = dt > 0.0f ? dt : 0.0f;
    // The given delta takes the place of the zero step that resume asked for, so that request is
    // dropped.
    _nextDeltaTimeZero = false;
    drawScene();
    PoolManager::getInstance()->getCurrentPool()->clear();
}

void Director::drawScene()
{
    if (!_paused) {
        _scheduler->beginFrame();
        _eventDispatcher->dispatchEvent(_eventBeforeUpdate);
        _scheduler->update(_deltaTime);
        _eventDispatcher->dispatchEvent(_eventAfterUpdate);
    }

    _renderer->clear();
    _renderer->setVisibleRect(_openGLView ? _openGLView->getVisibleRect() : Rect::ZERO);
    // Comes after the updates and before the visit, so a scene requested during an update is
    // already drawn in this frame. While paused, switches still happen.
    if (_nextScene) setNextScene();
    if (_runningScene) {
        _runningScene->visit(_renderer.get(), Mat4::IDENTITY, 0);
    }
    _renderer->render();
    if (_openGLView) _openGLView->submit(_renderer.get());
    // Sent only when a scene was there to visit, unlike the after-draw event, which goes out in
    // each frame drawn.
    if (_runningScene) _eventDispatcher->dispatchEvent(_eventAfterVisit);
    _eventDispatcher->dispatchEvent(_eventAfterDraw);

    ++_totalFrames;
    FontAtlasCache::frameEnded();
    if (_openGLView) _openGLView->swapBuffers();
}

void Director::destroyTextureCache()
{
    // Both purgeDirector and the destructor come through here; after the first call the pointer is
    // null and the second does nothing.
    if (!_textureCache) return;
    // The loader has to stop before the cache it works for is released.
    _textureCache->waitForQuit();
    _textureCache->release();
    _textureCache = nullptr;
}

void Director::purgeDirector()
{
    FontAtlasCache::frameEnded();
    Scene* running = _runningScene;
    if (running) {
        // Cleared before the callbacks, so code run by onExit or cleanup finds no running scene.
        _runningScene = nullptr;
        if (running->isRunning()) {
            running->onExitTransitionDidStart();
            running->onExit();
        }
        running->cleanup();
        running->release();
    }
    _nextScene = nullptr;
    std::vector<Scene*> stack;
    // Emptying the stack first makes isInStack false for each leaving scene, so none of them
    // misses its cleanup in the call below.
    stack.swap(_scenesStack);
    // The running scene was cleaned up above and may be freed by now; the pointer is passed for
    // comparison only.
    dropLeavingScenes(running);
    for (Scene* scene : stack) scene->release();
    stopAnimation();

    // Timers, actions and listeners go after the scenes, whose exit and cleanup callbacks may
    // still use them.
    _scheduler->unscheduleAll();
    _scheduler->removeAllFunctionsToBePerformedInCocosThread();
    _actionManager->removeAllActions();
    _eventDispatcher->removeAllEventListeners();
    if (_endsScriptEngine) ScriptEngineManager::getInstance()->removeScriptEngine();
    SpriteFrameCache::destroyInstance();
    destroyTextureCache();

    if (_openGLView) {
        _openGLView->end();
        _openGLView->release();
        _openGLView = nullptr;
    }
    // Reset before the release, so a getInstance call from then on builds a new director instead
    // of returning this one.
    if (s_director == this) s_director = nullptr;
    // Gives up the reference held since creation, which may delete this object, so it has to stay
    // the last statement.
    Ref::release();
}

} // namespace cocos2d

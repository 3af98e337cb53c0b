#pragma once
// The client's application object: the launch hook that turns the engine into
// the running client (script engine, script interfaces in their fixed order,
// search paths, the entry script src/main), the per-frame housekeeping and
// the background/foreground hooks.

#include <functional>

#include "cocos2d.h"

struct lua_State;
class DispatchMsgNode;

class AppDelegate : public cocos2d::Application {
public:
    // The clean-ups of the once-a-second rotation, in turn, filled with the
    // asset classes' releases (AnimateInfoCache::releaseUnused(true),
    // ResourceMgr::releaseUnused(true), CacheManager::releaseUnused(false));
    // datedTextures runs right after textures (TextureCache::clearDated on the
    // Director's texture cache). An empty slot is skipped, the turn still counts.
    struct CleanupSlots {
        std::function<void()> animations;
        std::function<void()> resources;
        std::function<void()> textures;
        std::function<void()> datedTextures;
    };
    static CleanupSlots& cleanupSlots();

    // The cache clock (seconds of summed frame time) that only update()
    // advances: the animation record cache's clock.
    static double* cacheClock;

    // The asset classes' script registrations, called by the launch hook with
    // the Lua state when set (tests may clear them).
    using Registration = int (*)(lua_State* L);
    static Registration registerHttpDownloader;
    static Registration registerAnimateSprite;

    AppDelegate();
    ~AppDelegate() override;

    bool startGame() override;
    void pauseApp() override;
    void resumeApp() override;
    void setupGLContext() override;

    // Frame time after the launch at which the audio device opens even on a
    // screen without a world (see update).
    static constexpr double AUDIO_OPEN_DEADLINE = 2.0;

    // Advances the cache clock, steps the HTTP task list and, once the clock
    // is more than 1.0 s past the last clean-up, runs the next clean-up.
    // After a launch (startGame) it also starts opening the audio device in
    // the background, once a frame of the world has been drawn or
    // AUDIO_OPEN_DEADLINE seconds have passed, whichever comes first.
    void update(float dt);

    double getLastCleanupTime() const { return _lastCleanupTime; }
    // Clean-ups run so far in this process; modulo 3 it picks the next one.
    static int getCleanupTurn() { return s_cleanupTurn; }

private:
    void openAudioWhenDue(float dt);

    DispatchMsgNode* _msgNode = nullptr;
    double _lastCleanupTime = 0.0;
    // Set by startGame, cleared once the audio device is opening.
    bool _audioPending = false;
    double _sinceLaunch = 0.0;
    static int s_cleanupTurn;
};

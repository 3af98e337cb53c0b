#pragma once
// The engine scene that shows the game world. Each entry builds its three
// layers: the shake layer "shake_db" holding the ground layer "map_dest"
// (z -200: the current map's minimap backdrop and tiles) and the ghost layer
// "map_alive" (z -100: every ghost and effect). Each frame (update) counts
// the frame, updates the ghosts, places the camera over the own avatar,
// renders ghosts, skills and effects, streams the map's tiles for the view
// and raises script event 14. It also shakes the world on the custom event
// "shake_screen", switches it to grey-scale drawing and scales it.
//
// The ghosts' update and render call the scripts, which may replace or
// remove the map or take the scene down; after each of those steps the frame
// reads the current map again and ends when it is not the one it began with.
// Main thread only.

#include "cocos2d.h"
#include "core/retainedref.h"

class PixesMap;

class SceneGame : public cocos2d::Scene
{
public:
    static constexpr int EVENT_ENTER = 12;
    static constexpr int EVENT_EXIT = 13;
    static constexpr int EVENT_FRAME = 14;
    static constexpr const char* SHAKE_EVENT = "shake_screen";

    // The director's window size and visible rectangle at the last entry.
    static cocos2d::Size winSize;
    static cocos2d::Rect visibleRect;
    // Multiplies the world layers' positions each frame.
    static float gameScale;
    // Texture-memory limit in megabytes, from the script global
    // "G_Cache_Limit" at each entry (0: none).
    static int cacheLimit;

    // Constructed, initialised and autoreleased; null when init fails.
    static SceneGame* create();
    // Not initialised; reference counted like every node.
    SceneGame() = default;

    bool init() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void update(float dt) override;

    // Both need an entered scene; before entry or after exit they are
    // refused with a log line.
    void setGameScale(float scale);
    void EnableSceneGrayscale(bool on);

    cocos2d::Layer* getShakeLayer() const { return _shakeLayer; }
    cocos2d::Layer* getGroundLayer() const { return _groundLayer; }
    cocos2d::Layer* getGhostLayer() const { return _ghostLayer; }

protected:
    ~SceneGame() override;

private:
    void raiseEvent(int id);
    // The scene is still entered and map still the current map.
    bool stillOn(const PixesMap* map) const;
    void onShake(cocos2d::EventCustom* event);

    // Held from entry until exit: a script may clear the scene (as it does
    // before putting up its own layers), and the frame still positions them.
    RetainedRef<cocos2d::Layer> _groundLayer;
    RetainedRef<cocos2d::Layer> _ghostLayer;
    RetainedRef<cocos2d::Layer> _shakeLayer;
    // This scene's "shake_screen" listener while entered, held.
    cocos2d::EventListenerCustom* _shakeListener = nullptr;
};

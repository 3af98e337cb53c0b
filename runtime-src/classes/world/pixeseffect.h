#pragma once
// One effect animation played on the map: a cast flash, a projectile, a hit
// burst, a death effect. Frames are cut from the effect's texture with the
// rectangles of its frame table (type 4), in the order its effect record
// lists, at 30 ticks a second, for a number of loops; the scripts are asked to
// play the effect's sound once per loop.
//
// The outer sprite is the one its users place and rotate on the ghost layer;
// the inner sprite, its child, carries texture, frame rectangle, frame offset
// and blending. The clock starts at attach, before the texture arrives, so a
// late texture catches up one loop per frame. The picture is never downloaded
// here: a missing one ends the effect. Main thread only.

#include <string>

#include "cocos2d.h"
#include "core/retainedref.h"
#include "scripting/lua/luatrackedobject.h"

class LoadEvent;

class PixesEffect : public cocos2d::LuaTrackedObject
{
public:
    // A tick of the effect clock: the float 1/30 s in milliseconds.
    static constexpr float FRAME_INTERVAL = 1.0f / 30.0f * 1000.0f;
    static constexpr int NO_DIR = 4;

    // Ended at once when the effect's frame table or record is missing, or its
    // file id does not fit an int.
    PixesEffect(int effectId, int ownerId, int dir, int loops);
    ~PixesEffect() override;
    PixesEffect(const PixesEffect&) = delete;
    PixesEffect& operator=(const PixesEffect&) = delete;

    // Puts the effect on parent, starts its clock and asks for its texture;
    // ends it when neither picture form is present.
    virtual void attach(cocos2d::Node* parent);
    // Cancels the texture request and removes the outer sprite for good.
    virtual void detach();
    // The script's collector dropped an effect the script made and still
    // owned: detached at once, freed through DeferredDelete.
    void collectedByScript();
    // Once a frame: loops, sound, frame and depth from the game clock.
    virtual void onRender();
    virtual bool isEnd() const { return ended; }
    virtual void setGhostRotate(int degrees);
    virtual void setEffectRotate(int degrees);
    // Applied with the next new frame.
    virtual void setEffectOffset(cocos2d::Vec2 offset);
    // The outer sprite at the pixel of cell (x, y) when a map is loaded; the
    // first argument is not read.
    void setMapPosition(int ignored, int x, int y);
    cocos2d::Sprite* getSprite() const { return ghostSprite; }

    int getFileId() const { return fileId; }
    const std::string& getResName() const { return resName; }
    int getLoops() const { return loops; }
    bool isReady() const { return ready; }
    bool isAdditive() const { return additive; }
    cocos2d::Sprite* getEffectSprite() const { return effectSprite; }

private:
    void onTexture(cocos2d::Texture2D* loaded);
    // Asks for resName + ext when the download manager has it; false when absent.
    bool requestPicture(const char* ext);
    void cancelRequest();
    void startLoop(double now);

    int fileId = 0;
    int curFrame = 0;
    bool ended = false;
    int frameCount = 0;
    bool ready = false;
    double startTime = 0.0;
    double endTime = 0.0;
    float frameInterval = FRAME_INTERVAL;
    // Retained from construction until detach.
    cocos2d::Sprite* ghostSprite = nullptr;
    // The child of ghostSprite, which a script reaches (getSprite,
    // getEffectSprite) and may take off: held until detach.
    RetainedRef<cocos2d::Sprite> effectSprite;
    // Only tells that the picture arrived; the effect sprite holds it.
    cocos2d::Texture2D* texture = nullptr;
    cocos2d::Vec2 effectOffset;
    int dir = 0;
    int loops = 0;
    bool additive = false;
    bool soundPlayed = false;
    int ownerId = 0;
    std::string resName;
    // Retained while the texture request is pending.
    LoadEvent* loadEvent = nullptr;
};

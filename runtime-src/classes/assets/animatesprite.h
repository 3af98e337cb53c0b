#pragma once
// An engine sprite that plays one direction of an AnimateInfo frame by frame
// on its own per-frame update: the frame follows from the elapsed time, plays
// are counted, the last frame is held or the sprite stops, each frame is
// placed by its offset, and a listener hears start, frame and stop. Given an
// image path it takes the animation from AnimateInfoCache, or loads it through
// the resource loader first.

#include <functional>
#include <memory>
#include <string>

#include "cocos2d.h"

class AnimateInfo;

enum AnimateEventType {
    ANIMATE_EVENT_START = 0,
    ANIMATE_EVENT_FRAME = 1,
    ANIMATE_EVENT_STOP = 2,
};

class AnimateSprite : public cocos2d::Sprite {
public:
    using Listener = std::function<void(AnimateSprite*, AnimateEventType, int)>;

    static AnimateSprite* create();
    // create() then setAnimate(); null when setAnimate refuses.
    static AnimateSprite* create(const std::string& path, const std::string& key, int loops, float interval,
                                 bool flipX, int type, int id, int dir);

    AnimateSprite();
    ~AnimateSprite() override;

    bool init() override;
    void onEnter() override;
    void draw(cocos2d::Renderer* renderer, const cocos2d::Mat4& transform, uint32_t flags) override;
    void update(float dt) override;
    // Only swaps the texture (retain new, release old) and follows its blend;
    // null leaves the sprite without picture.
    void setTexture(cocos2d::Texture2D* texture) override;
    void setTexture(const std::string& filename) override;

    // False (nothing changed) when loops < 1 or interval <= 0. The animation
    // plays direction 4 whatever dir is: scripts rely on it. forcedFrame and
    // listener are accepted for the callers' sake and ignored.
    bool setAnimate(const std::string& path, const std::string& key, int loops, float interval, bool flipX,
                    int type, int id, int dir, int forcedFrame = -1, const Listener& listener = nullptr);
    void setAnimateInfo(AnimateInfo* info, int dir);
    void setStart(int frame);
    void setStop();
    void setElapsed(float t);
    void gotoFrame(int frame);

    void addEventListener(const Listener& listener) { _listener = listener; }

    int getCurrFrame() const { return _currFrame; }
    int getCurrLoop() const { return _currLoop; }
    float getElapsed() const { return _elapsed; }
    float getFrameInterval() const { return _frameInterval; }
    void setFrameInterval(float interval) { _frameInterval = interval; }
    int getLoops() const { return _loops; }
    void setLoops(int loops) { _loops = loops; }
    int getTotalCount() const { return _totalCount; }
    bool isPauseLastFrame() const { return _pauseLastFrame; }
    void setIsPauseLastFrame(bool pause) { _pauseLastFrame = pause; }
    bool isUpdateCallback() const { return _updateCallback; }
    void setIsUpdateCallback(bool value) { _updateCallback = value; }
    bool isStart() const { return _started; }
    bool isFlipX() const { return isFlippedX(); }
    void setIsFlipX(bool flipX) { setFlippedX(flipX); }
    // For the avatar: back to frame 0 when an action starts, and the
    // clear-after-stop flag (off keeps the last frame after a stop).
    void resetCurrFrame() { _currFrame = 0; }
    void setClearPending(bool clear) { _clearPending = clear; }
    bool isClearPending() const { return _clearPending; }

    float getHeight() const;
    // (x, y) relative to the sprite's position.
    bool isClick(float x, float y) const;
    // Stored only; nothing draws with it.
    void setViewRect(const cocos2d::Rect& rect);
    void cancelUseViewRect() { _viewRect.reset(); }
    const cocos2d::Rect* getViewRect() const { return _viewRect.get(); }

    AnimateInfo* getAnimateInfo() const { return _info; }
    int getDir() const { return _dir; }
    int getRequestId() const { return _requestId; }
    bool isUpdateScheduled() const { return _scheduled; }
    const std::string& getPath() const { return _path; }
    const std::string& getKey() const { return _key; }

private:
    void showFrame(bool announce);
    void clearPicture();
    void raise(AnimateEventType type);
    void onLoaded(bool ok);

    // What every update reads, next to the sprite's drawn fields (see the constructor).
    AnimateInfo* _info = nullptr;
    float _elapsed = 0.0f;
    float _frameInterval = 0.2f;
    int _currLoop = 0;
    int _currFrame = -1;
    int _totalCount = 0;
    int _loops = 2147483647;
    int _forcedFrame = -1;
    int _dir = 0;
    bool _pauseLastFrame = false;
    bool _clearPending = false;

    bool _updateCallback = false;
    bool _started = false;
    bool _scheduled = false;
    bool _reentry = true;
    int _requestId = 0;
    int _type = 0;
    int _id = 0;
    std::string _path;
    std::string _loadPath;
    std::string _key;
    std::unique_ptr<cocos2d::Rect> _viewRect;
    Listener _listener;
};

/*
 * Plays an animation by deriving the frame from elapsed time on each update. setAnimate stops the
 * old playback, stores the settings and takes a record from the cache, or waits for the loader to
 * call onLoaded; both ways lead to setAnimateInfo, which shows frame 0 and starts playback. The
 * sprite retains its record in _info and gives it back with releaseUse. After a stop the same
 * update keeps running for a while to clear the picture, and then unschedules itself.
 */
#include "assets/animatesprite.h"

#include <climits>
#include <cmath>

#include "assets/animateinfo.h"
#include "assets/animateinfocache.h"
#include "assets/animresourceloader.h"

using cocos2d::Rect;
using cocos2d::SpriteFrame;
using cocos2d::Texture2D;
using cocos2d::Vec2;

namespace {
// Both the direct and the loaded path bind this direction.
constexpr int kPlayedDirection = 4;
} // namespace

AnimateSprite* AnimateSprite::create()
{
    auto* sprite = new (std::nothrow) AnimateSprite();
    if (sprite && sprite->init()) {
        sprite->autorelease();
        return sprite;
    }
    delete sprite;
    return nullptr;
}

AnimateSprite* AnimateSprite::create(const std::string& path, const std::string& key, int loops, float interval,
                                     bool flipX, int type, int id, int dir)
{
    AnimateSprite* sprite = create();
    if (!sprite) return nullptr;
    // On refusal the sprite needs no delete, because create() has already put it in the
    // autorelease pool.
    if (!sprite->setAnimate(path, key, loops, interval, flipX, type, id, dir, -1, nullptr)) return nullptr;
    return sprite;
}

// The range ends one byte past _clearPending, so it depends on the declaration order in the class.
// A field that update reads belongs before _clearPending to stay inside it.
AnimateSprite::AnimateSprite()
{
    // The update's fields follow the drawn ones, so a loop over the sprites
    // (the scheduler's, a visit) asks for both at once.
    setDrawBytes(&_texture, &_clearPending + 1);
}

AnimateSprite::~AnimateSprite()
{
    if (_info) {
        _info->releaseUse();
        _info = nullptr;
    }
    _viewRect.reset();
    if (_scheduled) unscheduleUpdate();
    // The load callback captures this as a raw pointer, so a pending request must not outlive the
    // sprite.
    if (_requestId != 0) {
        AnimResourceLoader::current()->cancelLoadRes(_loadPath, _requestId);
        _requestId = 0;
    }
}

bool AnimateSprite::init()
{
    if (!Sprite::init()) return false;
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

void AnimateSprite::onEnter()
{
    Sprite::onEnter();
    // A cleanup while away dropped the update; the sprite still expects it.
    if (_scheduled) scheduleUpdate();
}

void AnimateSprite::draw(cocos2d::Renderer* renderer, const cocos2d::Mat4& transform, uint32_t flags)
{
    if (!renderer || !_texture) return;
    Sprite::draw(renderer, transform, flags);
}

// Retaining the new texture before releasing the old one, and assigning before updateBlendFunc,
// keeps _texture valid throughout and lets the blend follow the new texture.
void AnimateSprite::setTexture(Texture2D* texture)
{
    if (texture == _texture) return;
    CC_SAFE_RETAIN(texture);
    CC_SAFE_RELEASE(_texture);
    _texture = texture;
    updateBlendFunc();
}

void AnimateSprite::setTexture(const std::string& filename) { Sprite::setTexture(filename); }

bool AnimateSprite::setAnimate(const std::string& path, const std::string& key, int loops, float interval,
                               bool flipX, int type, int id, int dir, int, const Listener&)
{
    // Written as a negated comparison so that a NaN interval is refused too.
    if (loops < 1 || !(interval > 0.0f)) return false;

    _reentry = true;
    // Must come before the settings are stored: stopping a running animation zeroes
    // _frameInterval, and cancelling a load needs the old _loadPath.
    setStop();
    // The stop listener called setAnimate itself: that call's settings stand.
    if (!_reentry) return true;
    _reentry = false;

    _path = path;
    _loadPath = path;
    _key = key;
    _loops = loops;
    _frameInterval = interval;
    setFlippedX(flipX);
    _type = type;
    _id = id;
    _dir = dir;

    // Empty paths make this a pure look-up, so nothing is loaded or built here.
    if (AnimateInfo* info = AnimateInfoCache::getInstance()->createAnimateInfo(path, type, id, "", "")) {
        setAnimateInfo(info, kPlayedDirection);
        return true;
    }
    // The id is kept so that setStop or the destructor can cancel the request.
    _requestId = AnimResourceLoader::current()->asyncLoadRes(
        path, path, type, id, [this](const std::string&, bool ok, Texture2D*) { onLoaded(ok); });
    return true;
}

// The cache is asked for the record with the stored path, type and id. After a failed load there
// is no retry, and playback is not started.
void AnimateSprite::onLoaded(bool ok)
{
    _requestId = 0;
    if (!ok) {
        cocos2d::log("AnimateSprite::asyncLoadTexture fail %s", _path.c_str());
        return;
    }
    if (AnimateInfo* info = AnimateInfoCache::getInstance()->createAnimateInfo(_path, _type, _id, "", "")) {
        info->addUser();
        setAnimateInfo(info, kPlayedDirection);
    }
}

// A negative dir keeps the current direction; a new one restarts the time at 0. The new record is
// retained and stored before the old one is let go.
void AnimateSprite::setAnimateInfo(AnimateInfo* info, int dir)
{
    if (info != _info) {
        if (info) info->retain();
        AnimateInfo* old = _info;
        _info = info;
        if (old) old->releaseUse();
    }
    if (_info) {
        _totalCount = _info->getFrameCount();
        if (dir >= 0 && dir != _dir) {
            _dir = dir;
            _elapsed = 0.0f;
        }
        if (_totalCount > 0 && _elapsed >= 0.0f) {
            // Frame 0 is drawn silently so that a picture is there before the first update.
            // _currFrame is then put back, which leaves the frame event to update.
            const int shown = _currFrame;
            _currFrame = 0;
            showFrame(false);
            _currFrame = shown;
        }
    }
    // Starting at -1 makes frame 0 count as a change, so the first update past time 0 announces it
    // as well.
    setStart(-1);
}

// Does nothing while already started. Otherwise it cancels a pending clear and schedules the
// update again if that had run out.
void AnimateSprite::setStart(int frame)
{
    if (_started) return;
    _started = true;
    _currLoop = 0;
    _currFrame = frame;
    _clearPending = false;
    if (!_scheduled) {
        _scheduled = true;
        scheduleUpdate();
    }
    raise(ANIMATE_EVENT_START);
}

// Cancels a pending load even when nothing is playing, but raises the stop event only for a
// started animation. The zeroed count and interval send update into its clean-up branch, and
// _elapsed then measures the time since the stop.
void AnimateSprite::setStop()
{
    if (_requestId != 0) {
        AnimResourceLoader::current()->cancelLoadRes(_loadPath, _requestId);
        _requestId = 0;
    }
    _elapsed = 0.0f;
    if (!_started) return;
    _started = false;
    _totalCount = 0;
    _frameInterval = 0.0f;
    _clearPending = true;
    raise(ANIMATE_EVENT_STOP);
}

void AnimateSprite::showFrame(bool announce)
{
    if (!_info || _totalCount <= 0 || _currFrame < 0) return;
    // A direction or frame outside the record (the direction comes from the
    // server) finds nothing and leaves the picture as it is.
    SpriteFrame* frame = _info->getSpriteFrame(_dir, _currFrame);
    const SpriteFrameInfo* geometry = _info->getFrameInfo(_dir, _currFrame);
    if (frame && geometry) {
        // The offset is shifted by fixed amounts: (10, 30) places the sprite at (34, 14).
        setPosition(Vec2(24.0f + geometry->offset.x, geometry->offset.y - 16.0f));
        setSpriteFrame(frame);
    }
    if (announce) raise(ANIMATE_EVENT_FRAME);
}

void AnimateSprite::clearPicture()
{
    setTexture(static_cast<Texture2D*>(nullptr));
    if (SpriteFrame* empty = SpriteFrame::createWithTexture(nullptr, Rect(0, 0, 0, 0))) setSpriteFrame(empty);
}

void AnimateSprite::update(float dt)
{
    _elapsed += dt;
    if (_info && _frameInterval > 0.0f && _totalCount > 0) {
        // A negative time acts as a start delay: from -0.5, no frame is shown for half a second.
        if (_elapsed <= 0.0f) return;
        // A forced frame replaces the computed one for a single update and sets the time to that
        // frame's start, so playback goes on from there.
        if (_forcedFrame >= 0) {
            _currFrame = _forcedFrame;
            _elapsed = float(_forcedFrame) * _frameInterval;
            showFrame(true);
            _forcedFrame = -1;
            return;
        }
        // Saturated: a tiny interval from a script must not overflow the count.
        const float ratio = _elapsed / _frameInterval;
        // 2147483520 is the largest float below 2^31; converting a ratio of 2^31 or more to int
        // would be undefined.
        const int steps = ratio < 2147483520.0f ? int(ratio) : INT_MAX;
        // With 4 frames at 0.25 s, an elapsed time of 1.5 gives 6 steps: loop 1, frame 2. If only
        // one loop was asked for, loop 1 is already past the end, so frame 3 is held or the sprite
        // stops.
        _currLoop = steps / _totalCount;
        int frame = steps % _totalCount;
        if (_currLoop >= _loops) {
            frame = _totalCount - 1;
            if (!_pauseLastFrame) {
                setStop();
                return;
            }
        }
        // Several updates can fall within one frame; only a change redraws and tells the listener.
        if (frame != _currFrame) {
            _currFrame = frame;
            showFrame(true);
        }
        return;
    }

    // The short wait lets a new animation start within 0.1 s of a stop without a blank picture in
    // between, since setStart resets the flag.
    if (_clearPending && _elapsed >= 0.1f) {
        _clearPending = false;
        clearPicture();
        if (_info) {
            AnimateInfo* old = _info;
            _info = nullptr;
            old->releaseUse();
        }
    }
    // The update ends here to save idle ticks. Clearing _scheduled lets setStart schedule it again
    // and keeps onEnter from doing so.
    if (_elapsed >= 3.0f) {
        unscheduleUpdate();
        _scheduled = false;
    }
}

void AnimateSprite::setElapsed(float t)
{
    _elapsed = t;
    if (t < 0.0f) {
        clearPicture();
        // Shown again once the time is past 0, even when it is the same frame.
        _currFrame = -1;
    }
}

// With a count of 0, as after a stop, every frame is out of range. Otherwise frame 3 at 0.25 s
// sets the time to 0.75, and the next update takes up _forcedFrame.
void AnimateSprite::gotoFrame(int frame)
{
    if (frame < 0 || frame >= _totalCount) {
        cocos2d::log("Frame %d is out of range, total count is %d", frame, _totalCount);
        return;
    }
    _forcedFrame = frame;
    _elapsed = float(frame) * _frameInterval;
    showFrame(true);
}

void AnimateSprite::raise(AnimateEventType type)
{
    if (!_listener) return;
    // The listener may drop the last other reference to the sprite.
    retain();
    // The copy keeps the running function alive if the listener installs another one through
    // addEventListener.
    Listener listener = _listener;
    listener(this, type, _currFrame);
    release();
}

// Half the height plus the vertical offset, scaled: height 100, offset 20 and scale 2 give (50 +
// 20) * 2 = 140. Without a texture the result is 0.
float AnimateSprite::getHeight() const
{
    if (!_texture) return 0.0f;
    const Vec2& offset = getUnflippedOffsetPositionFromCenter();
    return (_rect.size.height / 2.0f + offset.y) * std::fabs(getScaleY());
}

// Builds the picture's scaled box around the sprite's position, edges included. Width 40 with
// offset 10 at scale 1 spans x from -10 to 30. The absolute scale keeps the box from turning
// inside out when a scale is negative.
bool AnimateSprite::isClick(float x, float y) const
{
    if (!_texture) return false;
    const float w = _rect.size.width;
    const float h = _rect.size.height;
    const Vec2& offset = getUnflippedOffsetPositionFromCenter();
    const float sx = std::fabs(getScaleX());
    const float sy = std::fabs(getScaleY());
    const float left = (offset.x - w / 2.0f) * sx;
    const float bottom = (offset.y - h / 2.0f) * sy;
    return left <= x && x <= left + w * sx && bottom <= y && y <= bottom + h * sy;
}

void AnimateSprite::setViewRect(const Rect& rect)
{
    if (_viewRect) {
        *_viewRect = rect;
    } else {
        _viewRect = std::make_unique<Rect>(rect);
    }
}

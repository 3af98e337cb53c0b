/*
 * Builds and copies the frame lists that Animate plays. Each create allocates without throwing,
 * runs its init and returns an autoreleased object, or null when either step fails. Frames arrive
 * one at a time through addSpriteFrame, where the file and texture variants also end, or as a
 * whole list through setFrames. Both routes update _totalDelayUnits, which getDuration multiplies
 * by the delay per unit.
 */
#include "2d/animation.h"

#include <new>

#include "2d/animationframe.h"
#include "2d/spriteframe.h"
#include "base/director.h"
#include "base/log.h"
#include "renderer/texture2d.h"
#include "renderer/texturecache.h"

namespace cocos2d {

Animation* Animation::create()
{
    auto* animation = new (std::nothrow) Animation();
    if (animation && animation->init()) {
        animation->autorelease();
        return animation;
    }
    delete animation;
    return nullptr;
}

Animation* Animation::createWithSpriteFrames(const Vector<SpriteFrame*>& frames, float delay, unsigned int loops)
{
    auto* animation = new (std::nothrow) Animation();
    if (animation && animation->initWithSpriteFrames(frames, delay, loops)) {
        animation->autorelease();
        return animation;
    }
    delete animation;
    return nullptr;
}

Animation* Animation::create(const Vector<AnimationFrame*>& frames, float delayPerUnit, unsigned int loops)
{
    auto* animation = new (std::nothrow) Animation();
    if (animation && animation->initWithAnimationFrames(frames, delayPerUnit, loops)) {
        animation->autorelease();
        return animation;
    }
    delete animation;
    return nullptr;
}

// The duration stays 0 until frames are added and a delay per unit is set.
bool Animation::init() { return initWithSpriteFrames(Vector<SpriteFrame*>(), 0.0f, 1); }

bool Animation::initWithSpriteFrames(const Vector<SpriteFrame*>& frames, float delay, unsigned int loops)
{
    _delayPerUnit = delay;
    _loops = loops;
    _frames.clear();
    // Zeroed before the loop because addSpriteFrame adds 1 per frame: four frames at 0.1 s give 4
    // units, a 0.4 s loop.
    _totalDelayUnits = 0.0f;
    for (SpriteFrame* frame : frames) addSpriteFrame(frame);
    return true;
}

bool Animation::initWithAnimationFrames(const Vector<AnimationFrame*>& frames, float delayPerUnit,
                                        unsigned int loops)
{
    _delayPerUnit = delayPerUnit;
    _loops = loops;
    setFrames(frames);
    return true;
}

void Animation::setFrames(const Vector<AnimationFrame*>& frames)
{
    _frames = frames;
    _totalDelayUnits = 0.0f;
    // Units are read as they stand now: 1, 2 and 0.5 make 3.5, so 0.2 s per unit lasts 0.7 s.
    // Units changed on a frame later reach the total only through another setFrames.
    for (AnimationFrame* frame : _frames) _totalDelayUnits += frame->getDelayUnits();
}

void Animation::addSpriteFrame(SpriteFrame* frame)
{
    if (!frame) {
        log("Animation::addSpriteFrame: null frame");
        return;
    }
    AnimationFrame* animationFrame = AnimationFrame::create(frame, 1.0f, ValueMap());
    if (!animationFrame) return;
    _frames.pushBack(animationFrame);
    _totalDelayUnits += 1.0f;
}

void Animation::addSpriteFrameWithFile(const std::string& filename)
{
    TextureCache* cache = Director::getInstance()->getTextureCache();
    Texture2D* texture = cache ? cache->addImage(filename) : nullptr;
    if (!texture) {
        log("Animation::addSpriteFrameWithFile: cannot load %s", filename.c_str());
        return;
    }
    addSpriteFrameWithTexture(texture, Rect(Vec2::ZERO, texture->getContentSize()));
}

void Animation::addSpriteFrameWithTexture(Texture2D* texture, const Rect& rect)
{
    // A null sprite frame stops at addSpriteFrame's check, so nothing is appended.
    addSpriteFrame(SpriteFrame::createWithTexture(texture, rect));
}

// Frames are cloned one by one, so new delay units in the copy leave this animation alone. The
// restore flag is set afterwards because create does not take it.
Animation* Animation::clone() const
{
    Vector<AnimationFrame*> frames;
    for (AnimationFrame* frame : _frames) {
        if (AnimationFrame* copy = frame->clone()) frames.pushBack(copy);
    }
    Animation* copy = create(frames, _delayPerUnit, _loops);
    if (copy) copy->setRestoreOriginalFrame(_restoreOriginalFrame);
    return copy;
}

} // namespace cocos2d

/*
 * Plays an Animation on a sprite by turning the action's progress into frame indexes.
 * initWithAnimation stores for each frame the fraction of one loop at which it begins;
 * startWithTarget resets the playback position and may save the sprite's current frame; update
 * then shows the frames whose start has been reached, and stop puts the saved frame back.
 */
#include "2d/animate.h"

#include <cmath>
#include <new>

#include "2d/animation.h"
#include "2d/animationframe.h"
#include "2d/sprite.h"
#include "2d/spriteframe.h"
#include "base/log.h"

namespace cocos2d {

Animate* Animate::create(Animation* animation)
{
    auto* animate = new (std::nothrow) Animate();
    if (animate && animate->initWithAnimation(animation)) {
        animate->autorelease();
        return animate;
    }
    delete animate;
    return nullptr;
}

bool Animate::initWithAnimation(Animation* animation)
{
    if (!animation) {
        log("Animate::initWithAnimation: null animation");
        return false;
    }
    const float singleDuration = animation->getDuration();
    if (!initWithDuration(singleDuration * static_cast<float>(animation->getLoops()))) return false;
    _nextFrame = 0;
    setAnimation(animation);
    _splitTimes.clear();
    _splitTimes.reserve(static_cast<size_t>(animation->getFrames().size()));
    const float totalUnits = animation->getTotalDelayUnits();
    float accumulatedUnits = 0.0f;
    for (AnimationFrame* frame : animation->getFrames()) {
        // Start of the frame within one loop: delay units 1, 2 and 1 give 0, 0.25 and 0.75. If the
        // total is 0, every start is 0 and the first update runs through to the last frame.
        _splitTimes.push_back(totalUnits > 0.0f ? accumulatedUnits / totalUnits : 0.0f);
        accumulatedUnits += frame->getDelayUnits();
    }
    return true;
}

Animate::~Animate()
{
    CC_SAFE_RELEASE(_animation);
    CC_SAFE_RELEASE(_origFrame);
}

// Retains the new animation before releasing the old one. The duration and split times stay those
// set by initWithAnimation.
void Animate::setAnimation(Animation* animation)
{
    if (animation == _animation) return;
    CC_SAFE_RETAIN(animation);
    CC_SAFE_RELEASE(_animation);
    _animation = animation;
}

Animate* Animate::clone() const
{
    return _animation ? create(_animation->clone()) : nullptr;
}

void Animate::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    auto* sprite = dynamic_cast<Sprite*>(target);
    if (target && !sprite) log("Animate::startWithTarget: the target is not a sprite");
    CC_SAFE_RELEASE_NULL(_origFrame);
    if (sprite && _animation && _animation->getRestoreOriginalFrame()) {
        _origFrame = sprite->getSpriteFrame();
        CC_SAFE_RETAIN(_origFrame);
    }
    _nextFrame = 0;
    _currFrameIndex = -1;
    _executedLoops = 0;
}

void Animate::stop()
{
    // Runs before the base stop because it still needs _target.
    if (_animation && _animation->getRestoreOriginalFrame() && _origFrame) {
        if (auto* sprite = dynamic_cast<Sprite*>(_target)) sprite->setSpriteFrame(_origFrame);
    }
    CC_SAFE_RELEASE_NULL(_origFrame);
    ActionInterval::stop();
}

void Animate::update(float t)
{
    auto* sprite = dynamic_cast<Sprite*>(_target);
    if (!sprite || !_animation) return;
    if (t < 1.0f) {
        // Progress over all loops; a new loop starts again at its first frame.
        t *= static_cast<float>(_animation->getLoops());
        // With 2 loops, progress 0.6 becomes 1.2: loop 1 begins again at frame 0, and 0.2 is the
        // position within it. Progress 1 skips this block, so the last loop runs out to its final
        // frame instead of wrapping to 0.
        const auto loop = static_cast<unsigned int>(t);
        if (loop > _executedLoops) {
            _nextFrame = 0;
            ++_executedLoops;
        }
        t = std::fmod(t, 1.0f);
    }
    const Vector<AnimationFrame*>& frames = _animation->getFrames();
    const auto count = static_cast<int>(_splitTimes.size());
    // Resumes at _nextFrame, so a long step passes in order through the frames it would otherwise
    // skip.
    for (int i = _nextFrame; i < count && i < frames.size(); ++i) {
        if (_splitTimes[static_cast<size_t>(i)] > t) break;
        _currFrameIndex = i;
        _nextFrame = i + 1;
        if (SpriteFrame* frame = frames.at(i)->getSpriteFrame()) sprite->setSpriteFrame(frame);
        // The frame may have stopped this action (a listener on the sprite).
        if (_target != sprite) return;
    }
}

} // namespace cocos2d

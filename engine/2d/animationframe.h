/*
 * Declares the reference-counted entry that Animation keeps in its list, made through create and
 * freed by release.
 */
#pragma once
// One frame of an Animation: a sprite frame (retained), how many delay units
// it lasts, and optional user data.

#include "base/ref.h"
#include "base/value.h"

namespace cocos2d {

class SpriteFrame;

class AnimationFrame : public Ref {
public:
    static AnimationFrame* create(SpriteFrame* spriteFrame, float delayUnits, const ValueMap& userInfo);
    bool initWithSpriteFrame(SpriteFrame* spriteFrame, float delayUnits, const ValueMap& userInfo);

    SpriteFrame* getSpriteFrame() const { return _spriteFrame; }
    void setSpriteFrame(SpriteFrame* frame);
    // A share of time, not seconds: 2 units at 0.1 s per unit last 0.2 s.
    float getDelayUnits() const { return _delayUnits; }
    void setDelayUnits(float delayUnits) { _delayUnits = delayUnits; }
    const ValueMap& getUserInfo() const { return _userInfo; }
    void setUserInfo(const ValueMap& userInfo) { _userInfo = userInfo; }

    AnimationFrame* clone() const;

protected:
    // Protected along with the destructor, so outside code cannot put a frame on the stack or
    // delete it past its reference count.
    AnimationFrame() = default;
    ~AnimationFrame() override;

private:
    // A member-wise copy would share _spriteFrame without retaining it, and both destructors would
    // release it; clone is the way to copy.
    AnimationFrame(const AnimationFrame&) = delete;
    AnimationFrame& operator=(const AnimationFrame&) = delete;

    SpriteFrame* _spriteFrame = nullptr;
    float _delayUnits = 0.0f;
    ValueMap _userInfo;
};

} // namespace cocos2d

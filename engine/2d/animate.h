#pragma once
// Plays an Animation on a sprite: an interval action lasting the animation's
// duration times its loops, which shows each frame when its start time is
// reached (each frame once per loop, none skipped at the start of a loop).
// Stopping it, when it ends or when it is removed early, gives the sprite its
// original frame back if the animation asks for that. A target that is not a
// Sprite is left alone (logged).

#include <vector>

#include "2d/actioninterval.h"

namespace cocos2d {

class Animation;
class SpriteFrame;

class Animate : public ActionInterval {
public:
    // null (logged) without an animation. The animation is retained.
    static Animate* create(Animation* animation);
    bool initWithAnimation(Animation* animation);

    Animation* getAnimation() const { return _animation; }
    void setAnimation(Animation* animation);
    // Index of the frame last shown (-1 before the first).
    int getCurrentFrameIndex() const { return _currFrameIndex; }

    Animate* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

protected:
    Animate() = default;
    ~Animate() override;

private:
    Animation* _animation = nullptr;
    // Start of each frame as a share of one loop.
    std::vector<float> _splitTimes;
    int _nextFrame = 0;
    int _currFrameIndex = -1;
    unsigned int _executedLoops = 0;
    SpriteFrame* _origFrame = nullptr;
};

} // namespace cocos2d

#pragma once
// The rise of a floating damage or heal number as one action. After `delay`
// seconds it shows the node and places it at `from`; over 1.5 s it eases it
// (sine out) to `to` while, from 0.8 s on, fading it out over 0.4 s from the
// opacity it has then; then it removes the node. Frame by frame it gives what
//   Sequence(DelayTime(delay), Show, Place(from),
//            Spawn(EaseSineOut(MoveTo(1.5, to)), Sequence(DelayTime(0.8), FadeOut(0.4))),
//            RemoveSelf)
// gives, with the same arithmetic, but in one object instead of sixteen: a
// mass fight steps thousands of numbers every frame, and visiting the parts
// of so many composed actions cost more than all the rest of the frame.
// With fadeSeconds above 0 it also fades the node out over that time from
// its start, before its own parts in every step, as FadeOut(fadeSeconds) run
// on the node just before it would.
// Main thread only.

#include "cocos2d.h"

class NumberRise : public cocos2d::ActionInterval {
public:
    static NumberRise* create(float delay, const cocos2d::Vec2& from, const cocos2d::Vec2& to,
                              float fadeSeconds = 0.0f);

    NumberRise* clone() const override;
    void startWithTarget(cocos2d::Node* target) override;
    void step(float dt) override;
    void update(float time) override;

private:
    NumberRise() = default;
    bool init(float delay, const cocos2d::Vec2& from, const cocos2d::Vec2& to, float fadeSeconds);
    // One step of the fade beside the rise, as ActionInterval::step runs FadeOut.
    void stepSideFade(float dt);

    // The parts of the composed action, each as the engine would drive it.
    void updateBeforeRemove(float time);
    void updateShowAndPlace(float time);
    void startSpawn();
    void updateSpawn(float time);
    void updateFade(float time);

    float _delay = 0.0f;
    cocos2d::Vec2 _from;
    cocos2d::Vec2 _to;
    float _fadeSeconds = 0.0f;

    // The fade beside the rise: its duration, time and start opacity.
    float _sideDuration = 0.0f;
    float _sideElapsed = 0.0f;
    bool _sideFirstTick = true;
    bool _sideDone = true;
    cocos2d::GLubyte _sideFrom = 0;

    // Where each sequence switches from its first part to its second, in
    // its own progress, as Sequence computes it from the parts' durations.
    float _splitRemove = 0.0f; // (wait, show, place, spawn) | remove
    float _splitSpawn = 0.0f;  // (wait, show, place) | spawn
    float _splitPlace = 0.0f;  // (wait, show) | place
    float _splitShow = 0.0f;   // wait | show
    float _splitPad = 0.0f;    // (delay 0.8, fade 0.4) | the wait that pads it to 1.5
    float _splitFade = 0.0f;   // delay 0.8 | fade 0.4
    // The part each sequence ran last (-1: none yet), as Sequence keeps it.
    int _lastRemove = -1;
    int _lastSpawn = -1;
    int _lastPlace = -1;
    int _lastShow = -1;
    int _lastPad = -1;
    int _lastFade = -1;

    // MoveTo's state: moves by others since the last step shift the start.
    cocos2d::Vec2 _moveStart;
    cocos2d::Vec2 _movePrevious;
    cocos2d::Vec2 _moveDelta;
    cocos2d::GLubyte _fadeFrom = 0;
};

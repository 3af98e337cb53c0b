#pragma once
// Actions that run over a duration: moves, fades, scales, delays and the
// composites Sequence, Spawn, Repeat and RepeatForever.
//
// The first step of an interval action happens at elapsed time 0 (update(0));
// later steps add the frame time, and the action is done once the elapsed
// time reaches the duration (update(1) has been called).

#include <cstdarg>

#include "2d/action.h"
#include "base/types.h"
#include "base/vector.h"
#include "math/vec2.h"

namespace cocos2d {

class ActionInterval : public FiniteTimeAction {
public:
    float getElapsed() const { return _elapsed; }

    ActionInterval* clone() const override = 0;

    bool isDone() const override;
    void step(float dt) override;
    void startWithTarget(Node* target) override;

protected:
    ActionInterval() = default;
    ~ActionInterval() override = default;
    // A duration of 0 becomes the smallest positive one, so progress is defined.
    bool initWithDuration(float d);

    float _elapsed = 0.0f;
    bool _firstTick = true;
    bool _done = false;
};

class Sequence : public ActionInterval {
public:
    // Null-terminated list of actions.
    static Sequence* create(FiniteTimeAction* action1, ...) __attribute__((sentinel));
    static Sequence* createWithVariableList(FiniteTimeAction* action1, va_list args);
    static Sequence* create(const Vector<FiniteTimeAction*>& arrayOfActions);
    static Sequence* createWithTwoActions(FiniteTimeAction* actionOne, FiniteTimeAction* actionTwo);

    bool initWithTwoActions(FiniteTimeAction* actionOne, FiniteTimeAction* actionTwo);
    Sequence* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

protected:
    Sequence() = default;
    ~Sequence() override;

    FiniteTimeAction* _actions[2] = {nullptr, nullptr};
    // An instant action runs once per start of the sequence.
    bool _instant[2] = {false, false};
    float _split = 0.0f;
    int _last = -1;
};

// Runs its actions side by side; it lasts as long as the longest.
class Spawn : public ActionInterval {
public:
    static Spawn* create(FiniteTimeAction* action1, ...) __attribute__((sentinel));
    static Spawn* createWithVariableList(FiniteTimeAction* action1, va_list args);
    static Spawn* create(const Vector<FiniteTimeAction*>& arrayOfActions);
    static Spawn* createWithTwoActions(FiniteTimeAction* action1, FiniteTimeAction* action2);

    bool initWithTwoActions(FiniteTimeAction* action1, FiniteTimeAction* action2);
    Spawn* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float time) override;

protected:
    Spawn() = default;
    ~Spawn() override;

    FiniteTimeAction* _one = nullptr;
    FiniteTimeAction* _two = nullptr;
    // An instant action runs once per start of the spawn.
    bool _oneInstant = false;
    bool _twoInstant = false;
    bool _oneRan = false;
    bool _twoRan = false;
};

// Runs its inner action a number of times (0 runs it never).
class Repeat : public ActionInterval {
public:
    static Repeat* create(FiniteTimeAction* action, unsigned int times);

    bool initWithAction(FiniteTimeAction* action, unsigned int times);
    Repeat* clone() const override;
    bool isDone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float dt) override;

    FiniteTimeAction* getInnerAction() const { return _innerAction; }

protected:
    Repeat() = default;
    ~Repeat() override;

    unsigned int _times = 0;
    unsigned int _total = 0;
    bool _actionInstant = false;
    float _nextDt = 0.0f;
    FiniteTimeAction* _innerAction = nullptr;
};

// Restarts its inner action each time it ends; never done.
class RepeatForever : public ActionInterval {
public:
    static RepeatForever* create(ActionInterval* action);

    bool initWithAction(ActionInterval* action);
    RepeatForever* clone() const override;
    bool isDone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;

    ActionInterval* getInnerAction() const { return _innerAction; }

protected:
    RepeatForever() = default;
    ~RepeatForever() override;

    ActionInterval* _innerAction = nullptr;
};

class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float d);
    DelayTime* clone() const override;
    void update(float time) override;
};

// Moves by an offset. Moves running side by side on one node add up: each
// applies its own change on top of where the others put the node.
class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float duration, const Vec2& deltaPosition);
    bool initWithDuration(float duration, const Vec2& deltaPosition);
    MoveBy* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float time) override;

protected:
    MoveBy() = default;
    ~MoveBy() override = default;

    Vec2 _positionDelta;
    Vec2 _startPosition;
    Vec2 _previousPosition;
};

// Moves to a position; the offset is taken when the move starts.
class MoveTo : public MoveBy {
public:
    static MoveTo* create(float duration, const Vec2& position);
    bool initWithDuration(float duration, const Vec2& position);
    MoveTo* clone() const override;
    void startWithTarget(Node* target) override;

protected:
    MoveTo() = default;
    ~MoveTo() override = default;

    Vec2 _endPosition;
};

class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float s);
    static ScaleTo* create(float duration, float sx, float sy);
    bool initWithDuration(float duration, float sx, float sy);
    ScaleTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float time) override;

protected:
    ScaleTo() = default;
    ~ScaleTo() override = default;

    float _startScaleX = 1.0f, _startScaleY = 1.0f;
    float _endScaleX = 1.0f, _endScaleY = 1.0f;
    float _deltaX = 0.0f, _deltaY = 0.0f;
};

class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, GLubyte opacity);
    bool initWithDuration(float duration, GLubyte opacity);
    FadeTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float time) override;

protected:
    FadeTo() = default;
    ~FadeTo() override = default;

    GLubyte _toOpacity = 0;
    GLubyte _fromOpacity = 0;
};

// Fades to full opacity.
class FadeIn : public FadeTo {
public:
    static FadeIn* create(float d);
    FadeIn* clone() const override;
};

// Fades to transparent.
class FadeOut : public FadeTo {
public:
    static FadeOut* create(float d);
    FadeOut* clone() const override;
};

} // namespace cocos2d

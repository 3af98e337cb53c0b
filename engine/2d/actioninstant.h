#pragma once
// Actions that happen in one step: Show, Hide, Place, CallFunc, RemoveSelf.

#include <functional>

#include "2d/action.h"
#include "math/vec2.h"

namespace cocos2d {

class ActionInstant : public FiniteTimeAction {
public:
    ActionInstant* clone() const override = 0;

    bool isDone() const override;
    void startWithTarget(Node* target) override;
    // Performs the action (update(1)) and is then done.
    void step(float dt) override;

protected:
    ActionInstant() = default;
    ~ActionInstant() override = default;

    bool _done = false;
};

// Does nothing; pads a one-action Sequence or Spawn.
class ExtraAction : public ActionInstant {
public:
    static ExtraAction* create();
    ExtraAction* clone() const override;
    void update(float time) override;
};

class Show : public ActionInstant {
public:
    static Show* create();
    Show* clone() const override;
    void update(float time) override;
};

class Hide : public ActionInstant {
public:
    static Hide* create();
    Hide* clone() const override;
    void update(float time) override;
};

class Place : public ActionInstant {
public:
    static Place* create(const Vec2& position);
    bool initWithPosition(const Vec2& position);
    Place* clone() const override;
    void update(float time) override;

private:
    Vec2 _position;
};

class CallFunc : public ActionInstant {
public:
    static CallFunc* create(const std::function<void()>& func);
    bool initWithFunction(const std::function<void()>& func);
    CallFunc* clone() const override;
    void update(float time) override;
    // Calls the function; update() does so only while the action runs.
    virtual void execute();

protected:
    std::function<void()> _function;
};

// Removes its node from the parent, with cleanup unless told otherwise.
class RemoveSelf : public ActionInstant {
public:
    static RemoveSelf* create(bool isNeedCleanUp = true);
    bool init(bool isNeedCleanUp);
    RemoveSelf* clone() const override;
    void update(float time) override;

private:
    bool _isNeedCleanUp = true;
};

} // namespace cocos2d

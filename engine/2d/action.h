#pragma once
// Actions change a node over time. The ActionManager steps a running action
// once per frame; composite actions drive their inner actions with update().
//
// stop() is called when an action finishes and when it is removed from the
// manager before it finishes; afterwards getTarget() and getOriginalTarget()
// are null. A composite that
// is stopped while one of its inner actions runs (a CallFunc stopping its own
// node's actions) does not go on to the next inner action.

#include <string>

#include "base/ref.h"

namespace cocos2d {

class Node;

class Action : public Ref, public Clonable {
public:
    static const int INVALID_TAG = -1;

    virtual std::string description() const;

    // A fresh, autoreleased copy that has not been started.
    Action* clone() const override = 0;

    virtual bool isDone() const;
    virtual void startWithTarget(Node* target);
    virtual void stop();
    // One frame of the action, called by the ActionManager.
    virtual void step(float dt);
    // Sets the state at progress time in [0, 1].
    virtual void update(float time);

    Node* getTarget() const { return _target; }
    void setTarget(Node* target) { _target = target; }
    Node* getOriginalTarget() const { return _originalTarget; }
    void setOriginalTarget(Node* originalTarget) { _originalTarget = originalTarget; }
    int getTag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }
    unsigned int getFlags() const { return _flags; }
    void setFlags(unsigned int flags) { _flags = flags; }

protected:
    Action() = default;
    ~Action() override = default;

    // Changes at every start and stop; a composite compares it around an inner
    // action's update to see whether it was stopped or restarted meanwhile.
    unsigned int getRunSerial() const { return _runSerial; }

    // Neither is retained: the ActionManager holds the node while the action
    // runs, and stop() clears both when it lets go.
    Node* _originalTarget = nullptr;
    Node* _target = nullptr;
    int _tag = INVALID_TAG;
    unsigned int _flags = 0;

private:
    unsigned int _runSerial = 0;
};

// An action with a duration in seconds (0 for instant ones).
class FiniteTimeAction : public Action {
public:
    float getDuration() const { return _duration; }
    void setDuration(float duration) { _duration = duration; }

    FiniteTimeAction* clone() const override = 0;

protected:
    FiniteTimeAction() = default;
    ~FiniteTimeAction() override = default;

    float _duration = 0.0f;
};

} // namespace cocos2d

#pragma once
// Easing: an action that runs its inner action with a reshaped progress time.

#include "2d/actioninterval.h"

namespace cocos2d {

class ActionEase : public ActionInterval {
public:
    bool initWithAction(ActionInterval* action);
    ActionInterval* getInnerAction() const { return _inner; }

    ActionEase* clone() const override = 0;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float time) override;

protected:
    ActionEase() = default;
    ~ActionEase() override;

    ActionInterval* _inner = nullptr;
};

// Starts slowly: progress t^4.
class EaseQuarticActionIn : public ActionEase {
public:
    static EaseQuarticActionIn* create(ActionInterval* action);
    EaseQuarticActionIn* clone() const override;
    void update(float time) override;
};

// Ends slowly: progress 1 - (1 - t)^4.
class EaseQuarticActionOut : public ActionEase {
public:
    static EaseQuarticActionOut* create(ActionInterval* action);
    EaseQuarticActionOut* clone() const override;
    void update(float time) override;
};

// Ends gently: progress sin(t * pi / 2).
class EaseSineOut : public ActionEase {
public:
    static EaseSineOut* create(ActionInterval* action);
    EaseSineOut* clone() const override;
    void update(float time) override;
};

} // namespace cocos2d

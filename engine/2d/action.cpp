#include "2d/action.h"

#include "base/log.h"

namespace cocos2d {

std::string Action::description() const
{
    return "<Action | Tag = " + std::to_string(_tag) + ">";
}

bool Action::isDone() const { return true; }

void Action::startWithTarget(Node* target)
{
    _originalTarget = _target = target;
    ++_runSerial;
}

void Action::stop()
{
    // Neither target is held once the manager lets go of the node.
    _originalTarget = nullptr;
    _target = nullptr;
    ++_runSerial;
}

void Action::step(float dt)
{
    (void)dt;
    log("Action::step: override me");
}

void Action::update(float time)
{
    (void)time;
    log("Action::update: override me");
}

} // namespace cocos2d

/*
 * Performs one-off changes on a node, such as showing, placing or removing it, or calls a
 * function. Run on its own, an action goes through step(), which calls update() and marks it done;
 * a composite calls update() directly. Each update() ignores its time argument, and those that act
 * do nothing once stop() has cleared the target.
 */
#include "2d/actioninstant.h"

#include <new>

#include "2d/node.h"

namespace cocos2d {

namespace {
template <class T>
T* autoreleased(T* action)
{
    if (action) action->autorelease();
    return action;
}
} // namespace

// --- ActionInstant -----------------------------------------------------------

bool ActionInstant::isDone() const { return _done; }

void ActionInstant::startWithTarget(Node* target)
{
    FiniteTimeAction::startWithTarget(target);
    // Cleared so that an action started again is not reported as done before its step().
    _done = false;
}

void ActionInstant::step(float dt)
{
    (void)dt;
    update(1.0f);
    // Set only here, so isDone() stays false for an instant driven by update() alone; Sequence and
    // Spawn therefore keep flags of their own. The write comes after the callback, so the action
    // must still be alive when update() returns.
    _done = true;
}

// --- ExtraAction ---------------------------------------------------------------

ExtraAction* ExtraAction::create() { return autoreleased(new (std::nothrow) ExtraAction()); }
ExtraAction* ExtraAction::clone() const { return create(); }
void ExtraAction::update(float time) { (void)time; }

// --- Show / Hide ------------------------------------------------------------------

Show* Show::create() { return autoreleased(new (std::nothrow) Show()); }
Show* Show::clone() const { return create(); }
void Show::update(float time)
{
    (void)time;
    if (_target) _target->setVisible(true);
}

Hide* Hide::create() { return autoreleased(new (std::nothrow) Hide()); }
Hide* Hide::clone() const { return create(); }
void Hide::update(float time)
{
    (void)time;
    if (_target) _target->setVisible(false);
}

// --- Place ----------------------------------------------------------------------------

Place* Place::create(const Vec2& position)
{
    auto* action = new (std::nothrow) Place();
    if (action && action->initWithPosition(position)) return autoreleased(action);
    delete action;
    return nullptr;
}

bool Place::initWithPosition(const Vec2& position)
{
    _position = position;
    return true;
}

Place* Place::clone() const { return create(_position); }

void Place::update(float time)
{
    (void)time;
    if (_target) _target->setPosition(_position);
}

// --- CallFunc ---------------------------------------------------------------------------

CallFunc* CallFunc::create(const std::function<void()>& func)
{
    auto* action = new (std::nothrow) CallFunc();
    if (action && action->initWithFunction(func)) return autoreleased(action);
    delete action;
    return nullptr;
}

bool CallFunc::initWithFunction(const std::function<void()>& func)
{
    _function = func;
    return true;
}

// State the function captured by value is duplicated, while captured pointers and references still
// lead to the same objects.
CallFunc* CallFunc::clone() const { return create(_function); }

void CallFunc::update(float time)
{
    (void)time;
    // A stopped CallFunc (its node's actions were stopped) never calls back.
    if (_target) execute();
}

void CallFunc::execute()
{
    // Calling an empty std::function throws std::bad_function_call, so a CallFunc made without a
    // function does nothing.
    if (_function) _function();
}

// --- RemoveSelf ----------------------------------------------------------------------------

RemoveSelf* RemoveSelf::create(bool isNeedCleanUp)
{
    auto* action = new (std::nothrow) RemoveSelf();
    if (action && action->init(isNeedCleanUp)) return autoreleased(action);
    delete action;
    return nullptr;
}

bool RemoveSelf::init(bool isNeedCleanUp)
{
    _isNeedCleanUp = isNeedCleanUp;
    return true;
}

RemoveSelf* RemoveSelf::clone() const { return create(_isNeedCleanUp); }

void RemoveSelf::update(float time)
{
    (void)time;
    if (_target) _target->removeFromParentAndCleanup(_isNeedCleanUp);
}

} // namespace cocos2d

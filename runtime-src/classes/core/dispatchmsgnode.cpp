/*
 * A node whose per-frame callback is switched on and off by hand, with a flag guarding against
 * double registration.
 */
#include "core/dispatchmsgnode.h"

DispatchMsgNode* DispatchMsgNode::create()
{
    auto* node = new DispatchMsgNode();
    if (!node->init()) {
        delete node;
        return nullptr;
    }
    // The pool owns the node from here, so a caller keeping it must retain it.
    node->autorelease();
    return node;
}

DispatchMsgNode::~DispatchMsgNode() = default;

bool DispatchMsgNode::init()
{
    _running = false;
    return Node::init();
}

void DispatchMsgNode::start()
{
    if (_running) return;
    _running = true;
    // The target passed here is the one stop() unschedules by.
    cocos2d::Director::getInstance()->getScheduler()->schedulePerFrame([this](float dt) { update(dt); }, this, 0,
                                                                      false);
}

void DispatchMsgNode::stop()
{
    if (!_running) return;
    _running = false;
    cocos2d::Director::getInstance()->getScheduler()->unscheduleUpdate(this);
}

void DispatchMsgNode::update(float /*dt*/) {}

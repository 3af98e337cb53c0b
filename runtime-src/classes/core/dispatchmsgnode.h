#pragma once
// A node kept by the application delegate and stepped every frame; it is
// never added to a scene.

#include "cocos2d.h"

class DispatchMsgNode : public cocos2d::Node {
public:
    static DispatchMsgNode* create();
    ~DispatchMsgNode() override;

    bool init() override;
    // Registers the per-frame update with the Director's scheduler; a second
    // call does nothing.
    void start();
    void stop();
    bool isRunningUpdates() const { return _running; }

    void update(float dt) override;

private:
    bool _running = false;
};

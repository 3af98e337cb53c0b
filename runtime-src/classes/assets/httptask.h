#pragma once
// One entry of the process-wide HTTP task list: stepped once a frame on the
// main thread by HttpManager::tick while anything besides the list holds it.

#include "cocos2d.h"

class HttpTask : public cocos2d::Ref {
public:
    ~HttpTask() override;

    // One step of the task; nothing in the base.
    virtual void tick();

    // The longest wait of one step, in milliseconds.
    int interval;

protected:
    HttpTask();
};

#include "assets/httpmanager.h"

#include <new>

#include "assets/httptask.h"
#include "cocos2d.h"

HttpManager::TaskList& HttpManager::getTaskList()
{
    // Never destroyed: the tasks it holds live until the process ends (a
    // script's downloader is never released), so they stay reachable to the end.
    alignas(TaskList) static unsigned char storage[sizeof(TaskList)];
    static TaskList* list = new (storage) TaskList();
    return *list;
}

void HttpManager::tick(TaskList& list)
{
    // A task's tick may append new tasks (std::list keeps iterators valid);
    // only this walk erases.
    auto it = list.begin();
    while (it != list.end()) {
        HttpTask* task = *it;
        if (task->getReferenceCount() == 1) {
            cocos2d::log("HttpManager:release %p", static_cast<void*>(task));
            it = list.erase(it);
            task->release();
        } else {
            ++it;
            task->tick();
        }
    }
}

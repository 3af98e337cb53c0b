#pragma once
// The process-wide HTTP task list. It holds one reference of every task in it;
// the per-frame tick steps each task and releases the ones only the list still
// holds. Main thread only.

#include <list>

class HttpTask;

class HttpManager {
public:
    using TaskList = std::list<HttpTask*>;

    // The list, made empty on first use and kept for the life of the process.
    static TaskList& getTaskList();

    // The per-frame step, called from the application's update:
    // HttpManager::tick(HttpManager::getTaskList()).
    static void tick(TaskList& list);
};

#pragma once
// Script functions registered for native objects, keyed by (object, handler
// type). A handler is an integer id of a function kept in the Lua registry
// (LuaStack::retainFunction). Registering a type again releases the previous
// handler; an object's handlers are released when it dies.

#include <unordered_map>
#include <utility>
#include <vector>

namespace cocos2d {

class ScriptHandlerMgr {
public:
    enum class HandlerType : int {
        NODE = 0,
        MENU_CLICKED,
        CALLFUNC,
        SCHEDULE,
        TOUCHES,
        KEYPAD,
        ACCELEROMETER,

        EVENT_TOUCH_BEGAN,
        EVENT_TOUCH_MOVED,
        EVENT_TOUCH_ENDED,
        EVENT_TOUCH_CANCELLED,

        EVENT_TOUCHES_BEGAN,
        EVENT_TOUCHES_MOVED,
        EVENT_TOUCHES_ENDED,
        EVENT_TOUCHES_CANCELLED,

        EVENT_MOUSE_DOWN,
        EVENT_MOUSE_UP,
        EVENT_MOUSE_MOVE,
        EVENT_MOUSE_SCROLL,

        EVENT_KEYBOARD_PRESSED,
        EVENT_KEYBOARD_RELEASED,

        EVENT_CUSTOM,

        WIDGET_TOUCH,
        EVENT_LISTENER,
    };

    static ScriptHandlerMgr* getInstance();
    static void destroyInstance();

    void addObjectHandler(void* object, int handler, HandlerType type);
    void removeObjectHandler(void* object, HandlerType type);
    // 0 when the object has no handler of that type.
    int getObjectHandler(void* object, HandlerType type) const;
    void removeObjectAllHandlers(void* object);

    // Forgets every entry without releasing (the script state is going away).
    void clear() { _handlers.clear(); }

private:
    ScriptHandlerMgr() = default;
    ~ScriptHandlerMgr() = default;

    std::unordered_map<void*, std::vector<std::pair<HandlerType, int>>> _handlers;
};

} // namespace cocos2d

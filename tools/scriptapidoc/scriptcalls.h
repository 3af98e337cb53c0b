#pragma once
// The calls the client makes into a game's scripts, for the script author's
// reference: the numbered script events (bound with
// LuaEventListener:addLuaEventListener(id, "functionName")) with the
// arguments each raise passes, and the global functions the client calls by
// name. The raisers are spread over the game classes, so the list is kept
// here; a bindings test greps the game sources and fails when an event
// number or a function name there is missing from it, or one here is no
// longer raised.

#include <vector>

struct ScriptEvent {
    int id;
    const char* raisedBy;  // the class that raises it
    const char* arguments; // as the script function receives them
    const char* when;      // when it is raised, and what its result does
};

struct ScriptFunction {
    const char* name;
    const char* calledBy;
    const char* arguments;
    const char* when; // when it is called, and what its result means
};

class ScriptCalls {
public:
    static const std::vector<ScriptEvent>& events();
    static const std::vector<ScriptFunction>& functions();
};

#pragma once
// Base of everything the EventDispatcher delivers.

#include "base/ref.h"

namespace cocos2d {

class Node;

class Event : public Ref {
public:
    enum class Type {
        TOUCH,
        KEYBOARD,
        ACCELERATION,
        MOUSE,
        FOCUS,
        GAME_CONTROLLER,
        CUSTOM
    };

    explicit Event(Type type);
    ~Event() override;

    Type getType() const { return _type; }
    // Stops delivery to the listeners after the current one.
    void stopPropagation() { _isStopped = true; }
    bool isStopped() const { return _isStopped; }
    // The node of the scene-graph listener being called (null for
    // fixed-priority listeners, and once the dispatch is over).
    Node* getCurrentTarget() { return _currentTarget; }

protected:
    friend class EventDispatcher;
    void setCurrentTarget(Node* target);

    Type _type;
    bool _isStopped = false;
    // Retained while set: a listener may remove its node, and a script may
    // keep the event and ask for its target later.
    Node* _currentTarget = nullptr;
};

} // namespace cocos2d

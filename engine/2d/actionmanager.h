#pragma once
// Steps every running action once per frame. The Director registers its
// update at system priority before anything else.
//
// The manager holds a reference to every running action and to every node
// that has one. While an action steps, the manager also holds the action and
// its node, so a callback inside may stop actions, run new ones, or remove the
// node from the tree (releasing its last other owner) safely. An action
// stopped during a step never runs again; an action added during a step is
// first stepped in the next frame.

#include <memory>
#include <unordered_map>
#include <vector>

#include "base/ref.h"
#include "base/vector.h"

namespace cocos2d {

class Action;
class Node;

class ActionManager : public Ref {
public:
    ActionManager();
    ~ActionManager() override;

    // Starts the action on the target. `paused` applies when the target has
    // no running action yet; otherwise the target keeps its paused state.
    void addAction(Action* action, Node* target, bool paused);

    void removeAllActions();
    void removeAllActionsFromTarget(Node* target);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsByTag(int tag, Node* target);

    Action* getActionByTag(int tag, const Node* target) const;
    ssize_t getNumberOfRunningActionsInTarget(const Node* target) const;
    ssize_t getNumberOfRunningActions() const;

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    bool isTargetPaused(const Node* target) const;
    // Pauses every target; returns those that were running, for resumeTargets.
    Vector<Node*> pauseAllRunningActions();
    void resumeTargets(const Vector<Node*>& targets);

    void update(float dt);

private:
    struct Element {
        Node* target = nullptr;       // retained while the element exists
        std::vector<Action*> actions; // retained; null marks one removed during update
        bool paused = false;
        bool holed = false;           // listed in _holed
        ssize_t live = 0;             // non-null entries in actions
    };

    Element* findElement(const Node* target) const;
    // Takes the action out of its slot: stops it and drops the manager's reference.
    void removeActionAt(Element* element, size_t index);
    // Drops elements without actions (after an update, or at once outside one).
    void purgeElement(Element* element);
    // After an update: closes the holes of the elements in _holed and drops
    // those left without actions. Only those are touched: a frame of
    // thousands of running actions ends few of them.
    void compact();

    std::vector<std::unique_ptr<Element>> _elements;
    std::unordered_map<const Node*, Element*> _byTarget;
    // Elements with actions removed during the running update.
    std::vector<Element*> _holed;
    bool _updating = false;
};

} // namespace cocos2d

/*
 * Groups running actions into one heap-allocated element per target, owned by _elements and
 * indexed by _byTarget. addAction fills the elements, update walks them, and removals go through
 * removeActionAt. The _updating flag decides how a removal works: outside a pass the slot is
 * erased and an empty element dropped at once; during a pass the slot is nulled and the element
 * waits in _holed for compact. That keeps indexes and element pointers valid while actions call
 * back into the manager.
 */
#include "2d/actionmanager.h"

#include <algorithm>

#include "2d/action.h"
#include "2d/node.h"
#include "base/log.h"

namespace cocos2d {

ActionManager::ActionManager() = default;

ActionManager::~ActionManager() { removeAllActions(); }

// Returns null for a node without an element, a null node included, since addAction stores none.
// The pointer stays good while _elements grows, because the vector moves the owning pointers and
// not the elements.
ActionManager::Element* ActionManager::findElement(const Node* target) const
{
    auto it = _byTarget.find(target);
    return it == _byTarget.end() ? nullptr : it->second;
}

void ActionManager::addAction(Action* action, Node* target, bool paused)
{
    if (!action || !target) {
        log("ActionManager::addAction: action or target is null");
        return;
    }
    // An element emptied earlier in the same update is still found here and takes the new action;
    // its live count rises again, so compact() keeps it.
    Element* element = findElement(target);
    if (!element) {
        auto owned = std::make_unique<Element>();
        element = owned.get();
        element->target = target;
        element->paused = paused;
        target->retain();
        _elements.push_back(std::move(owned));
        _byTarget[target] = element;
    } else if (std::find(element->actions.begin(), element->actions.end(), action) != element->actions.end()) {
        log("ActionManager::addAction: the action already runs on this target");
        return;
    }
    // Retained, listed and counted before it starts, so code run by startWithTarget already finds
    // the action in the manager.
    action->retain();
    element->actions.push_back(action);
    ++element->live;
    action->startWithTarget(target);
}

void ActionManager::removeActionAt(Element* element, size_t index)
{
    Action* action = element->actions[index];
    if (!action) return;
    // Erasing during a pass would shift later actions under update's index: erasing slot 0 while j
    // is 0 makes the loop miss the action that moves there. A null keeps the positions, and holed
    // queues the element once however many slots it loses.
    if (_updating) {
        element->actions[index] = nullptr;
        if (!element->holed) {
            element->holed = true;
            _holed.push_back(element);
        }
    } else {
        element->actions.erase(element->actions.begin() + static_cast<std::ptrdiff_t>(index));
    }
    // The slot and the count are settled before stop(), so a call back from there no longer sees
    // the action. The release comes last because it may destroy the action.
    --element->live;
    action->stop();
    action->release();
}

void ActionManager::purgeElement(Element* element)
{
    if (element->live > 0 || _updating) return;
    // Copied out because erasing the element destroys the struct that holds it; the reference is
    // dropped once neither container mentions the node.
    Node* target = element->target;
    _byTarget.erase(target);
    auto it = std::find_if(_elements.begin(), _elements.end(),
                           [element](const std::unique_ptr<Element>& e) { return e.get() == element; });
    if (it != _elements.end()) _elements.erase(it);
    target->release();
}

void ActionManager::compact()
{
    if (_holed.empty()) return;
    std::vector<Element*> emptied;
    for (Element* element : _holed) {
        element->holed = false;
        auto& actions = element->actions;
        actions.erase(std::remove(actions.begin(), actions.end(), nullptr), actions.end());
        if (element->live == 0) emptied.push_back(element);
    }
    _holed.clear();
    if (emptied.empty()) return;
    // Found by address, so the elements that keep running are not read.
    std::sort(emptied.begin(), emptied.end());
    // Targets are copied out because the elements are destroyed before the releases below.
    std::vector<Node*> released;
    released.reserve(emptied.size());
    for (Element* element : emptied) {
        _byTarget.erase(element->target);
        released.push_back(element->target);
    }
    _elements.erase(std::remove_if(_elements.begin(), _elements.end(),
                                   [&emptied](const std::unique_ptr<Element>& element) {
                                       return std::binary_search(emptied.begin(), emptied.end(), element.get());
                                   }),
                    _elements.end());
    // Last: a release may destroy a node, whose destructor may call back here.
    for (Node* target : released) target->release();
}

void ActionManager::removeAllActions()
{
    // Copied first, because outside an update removing a target's actions erases from _elements,
    // which would break a loop over it.
    std::vector<Node*> targets;
    targets.reserve(_elements.size());
    for (const auto& element : _elements) targets.push_back(element->target);
    for (Node* target : targets) removeAllActionsFromTarget(target);
}

void ActionManager::removeAllActionsFromTarget(Node* target)
{
    Element* element = findElement(target);
    if (!element) return;
    // From the back, so erasing outside an update keeps the indexes valid.
    for (size_t i = element->actions.size(); i-- > 0;) {
        if (i < element->actions.size()) removeActionAt(element, i);
    }
    purgeElement(element);
}

void ActionManager::removeAction(Action* action)
{
    if (!action) return;
    // The action itself names the element to search, so an action this manager does not hold ends
    // at one of the early returns.
    Node* target = action->getOriginalTarget();
    Element* element = findElement(target);
    if (!element) return;
    auto it = std::find(element->actions.begin(), element->actions.end(), action);
    if (it == element->actions.end()) return;
    removeActionAt(element, static_cast<size_t>(it - element->actions.begin()));
    purgeElement(element);
}

void ActionManager::removeActionByTag(int tag, Node* target)
{
    if (tag == Action::INVALID_TAG) {
        log("ActionManager::removeActionByTag: invalid tag");
        return;
    }
    Element* element = findElement(target);
    if (!element) return;
    for (size_t i = 0; i < element->actions.size(); ++i) {
        Action* action = element->actions[i];
        if (action && action->getTag() == tag) {
            removeActionAt(element, i);
            break;
        }
    }
    purgeElement(element);
}

void ActionManager::removeAllActionsByTag(int tag, Node* target)
{
    if (tag == Action::INVALID_TAG) {
        log("ActionManager::removeAllActionsByTag: invalid tag");
        return;
    }
    Element* element = findElement(target);
    if (!element) return;
    // Backwards, so an erase moves only entries already checked: with matches in slots 1 and 2,
    // slot 2 goes first and slot 1 stays put.
    for (size_t i = element->actions.size(); i-- > 0;) {
        if (i >= element->actions.size()) continue;
        Action* action = element->actions[i];
        if (action && action->getTag() == tag) removeActionAt(element, i);
    }
    purgeElement(element);
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const
{
    if (tag == Action::INVALID_TAG) {
        log("ActionManager::getActionByTag: invalid tag");
        return nullptr;
    }
    Element* element = findElement(target);
    if (!element) return nullptr;
    for (Action* action : element->actions) {
        if (action && action->getTag() == tag) return action;
    }
    return nullptr;
}

ssize_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const
{
    Element* element = findElement(target);
    // The list's size would count the nulls left during an update, so live is used.
    return element ? element->live : 0;
}

ssize_t ActionManager::getNumberOfRunningActions() const
{
    ssize_t count = 0;
    for (const auto& element : _elements) count += element->live;
    return count;
}

void ActionManager::pauseTarget(Node* target)
{
    // Without an element there is nowhere to keep the flag, so the call has no effect and is not
    // remembered for later actions.
    if (Element* element = findElement(target)) element->paused = true;
}

void ActionManager::resumeTarget(Node* target)
{
    if (Element* element = findElement(target)) element->paused = false;
}

bool ActionManager::isTargetPaused(const Node* target) const
{
    Element* element = findElement(target);
    return element && element->paused;
}

Vector<Node*> ActionManager::pauseAllRunningActions()
{
    Vector<Node*> paused;
    for (const auto& element : _elements) {
        // Targets paused earlier are left out, so passing the result to resumeTargets does not
        // wake them.
        if (!element->paused && element->live > 0) {
            element->paused = true;
            paused.pushBack(element->target);
        }
    }
    return paused;
}

void ActionManager::resumeTargets(const Vector<Node*>& targets)
{
    for (Node* target : targets) resumeTarget(target);
}

void ActionManager::update(float dt)
{
    // A nested pass would step actions twice in the frame, and its compact() would close holes
    // under the outer loop.
    if (_updating) {
        log("ActionManager::update: called again from inside an action; ignored");
        return;
    }
    _updating = true;
    // Targets and actions that arrive during this pass wait for the next frame.
    const size_t elementCount = _elements.size();
    // Elements, their action lists, actions and targets lie all over the
    // heap: each level is asked for a few elements before it is used.
    constexpr size_t kElementsAhead = 6;
    constexpr size_t kListsAhead = 3;
    constexpr size_t kActionsAhead = 1;
    // Fewer elements than this stay in cache from frame to frame.
    constexpr size_t kPrefetchedElements = 256;
    const bool ahead = elementCount >= kPrefetchedElements;
    for (size_t i = 0; i < elementCount; ++i) {
        if (ahead && i + kElementsAhead < elementCount) __builtin_prefetch(_elements[i + kElementsAhead].get());
        if (ahead && i + kListsAhead < elementCount) {
            // The three distances follow the pointer chain: at i = 10 the pass requests element
            // 16, the list and target of 13 and the actions of 11. No element is erased during the
            // pass, so these pointers stay good.
            const Element* later = _elements[i + kListsAhead].get();
            if (!later->actions.empty()) __builtin_prefetch(later->actions.data());
            if (later->target) later->target->prefetch(Node::PREFETCH_FRONT);
        }
        if (ahead && i + kActionsAhead < elementCount) {
            for (const Action* action : _elements[i + kActionsAhead]->actions) {
                if (action) __builtin_prefetch(action);
            }
        }
        Element* element = _elements[i].get();
        if (element->paused || element->live == 0) continue;
        // The element holds the target until compact(), after this pass.
        const size_t actionCount = element->actions.size();
        for (size_t j = 0; j < actionCount; ++j) {
            Action* action = element->actions[j];
            if (!action) continue;
            // Keeps the action alive through the checks below when its own step removes it from
            // the manager.
            action->retain();
            action->step(dt);
            // Still in its slot: it was not stopped by something it called.
            if (element->actions[j] == action && action->isDone()) removeActionAt(element, j);
            action->release();
            // A step may pause its own target; the actions after it then wait too.
            if (element->paused) break;
        }
    }
    // Cleared before compact(), whose releases may call back: removals made then must take effect
    // at once, as no further compaction follows in this pass.
    _updating = false;
    compact();
}

} // namespace cocos2d

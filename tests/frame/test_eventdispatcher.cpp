// Delivery order, pausing and removal of listeners, and touches fed through a
// headless view.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cocos2d.h"
#include "directorfixture.h"
#include "logcapture.h"

using namespace cocos2d;

namespace {

using Log = std::vector<std::string>;

// Gives the tests a dispatcher and a log. Listeners append their tag to the log, so one comparison
// checks both who was called and in which order. The dispatcher belongs to the Director, so a test
// that recreates the Director must fetch the dispatcher again.
class Dispatcher : public DirectorFixture {
protected:
    void SetUp() override
    {
        // Has to come first: it creates the Director from which the dispatcher is taken.
        DirectorFixture::SetUp();
        dispatcher = director->getEventDispatcher();
    }

    EventListenerCustom* custom(const std::string& name, const std::string& tag)
    {
        // The tag is copied, but the log is reached through the fixture, so the listener must not
        // fire after the fixture is gone. It is returned unregistered, and the caller chooses its
        // priority or node.
        return EventListenerCustom::create(name, [this, tag](EventCustom*) { log.push_back(tag); });
    }

    Scene* runScene()
    {
        Scene* scene = Scene::create();
        director->runWithScene(scene);
        // The step makes the scene the running one. Nodes added afterwards enter at once, and
        // their listeners become active.
        director->stepFrame(0.0f);
        return scene;
    }

    EventDispatcher* dispatcher = nullptr;
    Log log;
};

TEST_F(Dispatcher, FixedPrioritiesThenRegistrationOrder)
{
    const int priorities[] = {5, -1, 1, -1, -7, 1};
    const char* tags[] = {"5", "-1 first", "1 first", "-1 second", "-7", "1 second"};
    // Both -1 and 1 occur twice. Lower values are called first, and equal values keep the order in
    // which they were added, as the "first" and "second" tags show.
    for (int i = 0; i < 6; ++i) dispatcher->addEventListenerWithFixedPriority(custom("e", tags[i]), priorities[i]);
    dispatcher->dispatchCustomEvent("e");
    EXPECT_EQ(log, (Log{"-7", "-1 first", "-1 second", "1 first", "1 second", "5"}));
}

TEST_F(Dispatcher, SceneGraphListenersSitBetweenNegativeAndPositiveTopMostFirst)
{
    Scene* scene = runScene();
    Node* parent = Node::create();
    scene->addChild(parent);
    Node* front = Node::create();
    Node* middle = Node::create();
    Node* behind = Node::create();
    Node* sameZLater = Node::create();
    parent->addChild(front, 1);
    parent->addChild(middle, 0);
    parent->addChild(behind, -1);
    parent->addChild(sameZLater, 0); // same z as middle, arrives later: drawn over it

    // The order of registration differs from the expected order of calls, so only priority and
    // drawing order can produce the result.
    dispatcher->addEventListenerWithFixedPriority(custom("e", "fixed +2"), 2);
    dispatcher->addEventListenerWithSceneGraphPriority(custom("e", "behind"), behind);
    dispatcher->addEventListenerWithSceneGraphPriority(custom("e", "parent"), parent);
    dispatcher->addEventListenerWithSceneGraphPriority(custom("e", "middle"), middle);
    dispatcher->addEventListenerWithSceneGraphPriority(custom("e", "front"), front);
    dispatcher->addEventListenerWithSceneGraphPriority(custom("e", "same z later"), sameZLater);
    dispatcher->addEventListenerWithFixedPriority(custom("e", "fixed -2"), -2);

    dispatcher->dispatchCustomEvent("e");
    // Listeners tied to nodes take the place of priority 0 and run in reverse drawing order. A
    // child with negative z is drawn before its parent, which is why "behind" comes after
    // "parent".
    EXPECT_EQ(log, (Log{"fixed -2", "front", "same z later", "middle", "parent", "behind", "fixed +2"}));

    // Raising a node's z reorders its listener.
    log.clear();
    // With 5 it passes the front node's 1, and its listener moves from last to first among those
    // tied to nodes.
    behind->setLocalZOrder(5);
    dispatcher->dispatchCustomEvent("e");
    EXPECT_EQ(log, (Log{"fixed -2", "behind", "front", "same z later", "middle", "parent", "fixed +2"}));
}

TEST_F(Dispatcher, ListenersOfNodesOutsideTheRunningSceneOrPausedAreSkipped)
{
    Scene* scene = runScene();
    Node* node = Node::create();
    // The node has no parent and is not running, so its listener is registered but stays paused.
    dispatcher->addEventListenerWithSceneGraphPriority(custom("e", "node"), node);
    dispatcher->dispatchCustomEvent("e");
    EXPECT_TRUE(log.empty());

    scene->addChild(node); // onEnter resumes its listeners
    dispatcher->dispatchCustomEvent("e");
    EXPECT_EQ(log, (Log{"node"}));

    log.clear();
    // Pausing keeps the registration, so the resume below is enough to bring the listener back.
    dispatcher->pauseEventListenersForTarget(node);
    dispatcher->dispatchCustomEvent("e");
    EXPECT_TRUE(log.empty());
    dispatcher->resumeEventListenersForTarget(node);
    dispatcher->dispatchCustomEvent("e");
    EXPECT_EQ(log, (Log{"node"}));

    log.clear();
    node->removeFromParent(); // cleanup removes the listener for good
    // Entering the scene resumes only listeners that are still registered, and this node has none
    // left.
    scene->addChild(node);
    dispatcher->dispatchCustomEvent("e");
    EXPECT_TRUE(log.empty());
}

// A node that counts how often its children are sorted.
class SortCountingNode : public Node {
public:
    static SortCountingNode* create(int* sorts)
    {
        auto* node = new (std::nothrow) SortCountingNode();
        // The counter belongs to the test and is shared by all these nodes, so it must outlive the
        // last sort of any of them.
        node->_sorts = sorts;
        // The pool owns the new node until addChild retains it.
        node->autorelease();
        return node;
    }
    void sortAllChildren() override
    {
        // Counted on every call, even with nothing to sort, so a walk over an already sorted tree
        // is noticed too.
        ++*_sorts;
        Node::sortAllChildren();
    }

private:
    int* _sorts = nullptr;
};

// Delivering events keeps the listener order between changes: it does not
// walk the scene (no node's children are sorted) for every event.
TEST_F(Dispatcher, RepeatedEventsDoNotWalkTheScene)
{
    Scene* scene = runScene();
    int sorts = 0;
    // Builds 50 children with z from 0 to 2, each with one child of its own at 0 or -1, so that a
    // walk of the scene would call sortAllChildren many times.
    for (int i = 0; i < 50; ++i) {
        Node* node = SortCountingNode::create(&sorts);
        scene->addChild(node, i % 3);
        node->addChild(SortCountingNode::create(&sorts), -(i % 2));
    }
    Node* a = Node::create();
    Node* b = Node::create();
    scene->addChild(a, 1);
    scene->addChild(b, 2);
    dispatcher->addEventListenerWithSceneGraphPriority(custom("e", "a"), a);
    dispatcher->addEventListenerWithSceneGraphPriority(custom("e", "b"), b);
    dispatcher->dispatchCustomEvent("e");
    // The first event may sort, since the order has to be built once. Only the ten events after it
    // must not.
    sorts = 0;
    for (int i = 0; i < 10; ++i) dispatcher->dispatchCustomEvent("e");
    EXPECT_EQ(sorts, 0);
    // Eleven events reach two listeners each, which makes 22 entries. The last pair is b before a,
    // because b has the higher z.
    EXPECT_EQ(log.size(), 22u);
    EXPECT_EQ(log[20], "b");
    EXPECT_EQ(log[21], "a");
}

// The kept order follows every change that moves a listener's node in the
// drawing order, made after an event was delivered.
TEST_F(Dispatcher, ListenerOrderFollowsTreeZOrderAndListenerChanges)
{
    struct Case {
        const char* name;
        // Receives low at z 1, high at z 2 and other at z 5, all children of the scene. The
        // expected log covers only the event sent after this change.
        std::function<void(Node* scene, Node* low, Node* high, Node* other)> change;
        Log expected;
    };
    const Case cases[] = {
        {"z order raised", [](Node*, Node* low, Node*, Node*) { low->setLocalZOrder(9); }, {"low", "high"}},
        {"same z, reordered later",
         [](Node* scene, Node* low, Node* high, Node*) {
             // Both nodes end at z 0. Reordering low last makes it the later arrival, so it is
             // drawn over high and is called first.
             high->setLocalZOrder(0);
             scene->reorderChild(low, 0);
         },
         {"low", "high"}},
        {"moved under a node on top",
         [](Node*, Node* low, Node*, Node* other) {
             // The extra reference keeps the node alive while it has no parent, and skipping
             // cleanup keeps its listener registered. Under other, at z 5, it then lies above high
             // at z 2.
             low->retain();
             low->removeFromParentAndCleanup(false);
             other->addChild(low);
             low->release();
         },
         {"low", "high"}},
        {"moved behind its new parent",
         [](Node*, Node*, Node* high, Node* other) {
             high->retain();
             high->removeFromParentAndCleanup(false);
             // At -1 high is drawn before its new parent, yet still after low, because the whole
             // subtree of other sits at z 5. Called in reverse, that gives other, high, low.
             other->addChild(high, -1);
             high->release();
         },
         {"other", "high", "low"}},
        {"listener added on top",
         [this](Node* scene, Node*, Node*, Node*) {
             Node* top = Node::create();
             scene->addChild(top, 20);
             // The dispatcher is read through the fixture when the change runs, so it is the one
             // of this case's Director and not the one in use when the table was built.
             dispatcher->addEventListenerWithSceneGraphPriority(custom("e", "top"), top);
         },
         {"top", "high", "low"}},
        {"node with its listener removed",
         [](Node*, Node*, Node* high, Node*) { high->removeFromParent(); },
         {"low"}},
    };
    for (const Case& c : cases) {
        Director::destroyInstance();
        // The old Director took its dispatcher with it, so both fixture pointers must be renewed
        // before runScene and the registrations use them.
        director = Director::getInstance();
        dispatcher = director->getEventDispatcher();
        Scene* scene = runScene();
        Node* low = Node::create();
        Node* high = Node::create();
        Node* other = Node::create();
        scene->addChild(low, 1);
        scene->addChild(high, 2);
        scene->addChild(other, 5);
        dispatcher->addEventListenerWithSceneGraphPriority(custom("e", "low"), low);
        dispatcher->addEventListenerWithSceneGraphPriority(custom("e", "high"), high);
        // Only this case expects an entry from other; a listener there in every case would add one
        // to the other logs.
        if (std::string(c.name) == "moved behind its new parent") {
            dispatcher->addEventListenerWithSceneGraphPriority(custom("e", "other"), other);
        }
        // This event makes the dispatcher build its order before the change. Without it the order
        // would be computed for the first time afterwards, and a stale one could not be noticed.
        dispatcher->dispatchCustomEvent("e");
        log.clear();
        c.change(scene, low, high, other);
        dispatcher->dispatchCustomEvent("e");
        EXPECT_EQ(log, c.expected) << c.name;
        log.clear();
    }
}

// After a scene switch the new scene's listeners are ordered among themselves.
TEST_F(Dispatcher, ListenerOrderFollowsASceneSwitch)
{
    Scene* first = runScene();
    Node* a = Node::create();
    Node* b = Node::create();
    first->addChild(a, 1);
    first->addChild(b, 2);
    dispatcher->addEventListenerWithSceneGraphPriority(custom("e", "a"), a);
    dispatcher->addEventListenerWithSceneGraphPriority(custom("e", "b"), b);
    dispatcher->dispatchCustomEvent("e");
    EXPECT_EQ(log, (Log{"b", "a"}));

    // The second scene is filled and gets its listeners before it runs, so they stay paused until
    // the step in which it enters.
    Scene* second = Scene::create();
    Node* c = Node::create();
    Node* d = Node::create();
    second->addChild(c, 2);
    second->addChild(d, 1);
    dispatcher->addEventListenerWithSceneGraphPriority(custom("e", "c"), c);
    dispatcher->addEventListenerWithSceneGraphPriority(custom("e", "d"), d);
    // A push leaves the first scene on the stack without cleanup. Its listeners therefore remain
    // registered, and they must be absent from the next log because they are paused, not because
    // they are gone.
    director->pushScene(second);
    director->stepFrame(0.0f);
    log.clear();
    dispatcher->dispatchCustomEvent("e");
    EXPECT_EQ(log, (Log{"c", "d"}));
}

TEST_F(Dispatcher, RemovalAndAdditionDuringDispatchTakeEffectSafely)
{
    EventListenerCustom* later = custom("e", "later");
    EventListenerCustom* last = custom("e", "last");
    EventListenerCustom* first = nullptr;
    // The listener is captured by reference because its pointer is assigned only after the lambda
    // has been made. The captured locals outlive both events sent below.
    first = EventListenerCustom::create("e", [&](EventCustom*) {
        log.push_back("first");
        dispatcher->removeEventListener(first); // itself
        dispatcher->removeEventListener(later); // one still to come
        dispatcher->addEventListenerWithFixedPriority(custom("e", "added"), 1);
    });
    dispatcher->addEventListenerWithFixedPriority(first, 1);
    dispatcher->addEventListenerWithFixedPriority(later, 1);
    dispatcher->addEventListenerWithFixedPriority(last, 1);

    dispatcher->dispatchCustomEvent("e");
    // All listeners have priority 1 and run in the order added. "later" is removed before its turn
    // and is skipped, while "added" has to wait for the next event.
    EXPECT_EQ(log, (Log{"first", "last"}));
    log.clear();
    dispatcher->dispatchCustomEvent("e");
    EXPECT_EQ(log, (Log{"last", "added"}));
}

TEST_F(Dispatcher, ListenersAreRetainedWhileRegistered)
{
    EventListenerCustom* listener = custom("e", "x");
    listener->retain();
    // One reference is the pool's, from create(), and one is the test's. Registration adds a
    // third, and removal gives it back.
    EXPECT_EQ(listener->getReferenceCount(), 2u);
    dispatcher->addEventListenerWithFixedPriority(listener, 1);
    EXPECT_EQ(listener->getReferenceCount(), 3u);
    dispatcher->removeEventListener(listener);
    EXPECT_EQ(listener->getReferenceCount(), 2u);
    EXPECT_FALSE(listener->isRegistered());
    listener->release();
}

TEST_F(Dispatcher, RemoveCustomEventListenersRemovesEveryListenerOfThatName)
{
    Scene* scene = runScene();
    Node* node = Node::create();
    scene->addChild(node);
    dispatcher->addCustomEventListener("shake_screen", [&](EventCustom*) { log.push_back("a"); });
    dispatcher->addCustomEventListener("shake_screen", [&](EventCustom*) { log.push_back("b"); });
    // Tied to a node, while the others are added by name alone, so removal by name has to cover
    // both kinds.
    dispatcher->addEventListenerWithSceneGraphPriority(custom("shake_screen", "node"), node);
    dispatcher->addCustomEventListener("other", [&](EventCustom*) { log.push_back("other"); });

    dispatcher->removeCustomEventListeners("shake_screen");
    dispatcher->dispatchCustomEvent("shake_screen");
    dispatcher->dispatchCustomEvent("other");
    EXPECT_EQ(log, (Log{"other"}));
    // Asks the dispatcher directly, so a listener that is merely paused would not pass for a
    // removed one.
    EXPECT_FALSE(dispatcher->hasEventListener("shake_screen"));
}

TEST_F(Dispatcher, CustomEventsCarryUserDataAndCanStopPropagation)
{
    int payload = 42;
    void* seen = nullptr;
    std::string name;
    // At -1 this listener runs ahead of the one added below, and stopPropagation then keeps the
    // event from it.
    dispatcher->addEventListenerWithFixedPriority(EventListenerCustom::create("e",
                                                                              [&](EventCustom* event) {
                                                                                  seen = event->getUserData();
                                                                                  name = event->getEventName();
                                                                                  event->stopPropagation();
                                                                              }),
                                                  -1);
    dispatcher->addCustomEventListener("e", [&](EventCustom*) { log.push_back("after stop"); });
    dispatcher->dispatchCustomEvent("e", &payload);
    // The same address comes back, so the payload is handed on without a copy and must stay valid
    // during the dispatch.
    EXPECT_EQ(seen, &payload);
    EXPECT_EQ(name, "e");
    EXPECT_TRUE(log.empty());
}

TEST_F(Dispatcher, DisabledDispatcherAndDisabledListenersDeliverNothing)
{
    EventListenerCustom* listener = dispatcher->addCustomEventListener("e", [&](EventCustom*) { log.push_back("x"); });
    // The two switches are tried one at a time: first the listener is off and the dispatcher on,
    // then the reverse. Neither unregisters anything, so the event sent with both on gets through
    // and logs the single "x".
    listener->setEnabled(false);
    dispatcher->dispatchCustomEvent("e");
    listener->setEnabled(true);
    dispatcher->setEnabled(false);
    dispatcher->dispatchCustomEvent("e");
    EXPECT_TRUE(log.empty());
    dispatcher->setEnabled(true);
    dispatcher->dispatchCustomEvent("e");
    EXPECT_EQ(log, (Log{"x"}));
}

TEST_F(Dispatcher, InvalidRegistrationsAreRefusedWithALogLine)
{
    testsupport::LogCapture capture;
    EventListenerCustom* listener = custom("e", "x");
    // Priority 0 is the place of listeners tied to nodes, so it is refused as a fixed priority.
    // The listener stays unregistered and can still be added with 3.
    dispatcher->addEventListenerWithFixedPriority(listener, 0);
    EXPECT_FALSE(listener->isRegistered());
    dispatcher->addEventListenerWithFixedPriority(listener, 3);
    // A listener can be registered only once at a time. This second call changes nothing, which
    // the single "x" at the end confirms.
    dispatcher->addEventListenerWithFixedPriority(listener, 4);
    EXPECT_TRUE(capture.contains("priority 0"));
    EXPECT_TRUE(capture.contains("already registered"));
    dispatcher->addEventListenerWithFixedPriority(EventListenerTouchOneByOne::create(), 1); // no onTouchBegan
    EXPECT_FALSE(dispatcher->hasEventListener(EventListenerTouchOneByOne::LISTENER_ID));
    // Without a node the listener has no place in the drawing order and is not registered, so "y"
    // never appears.
    dispatcher->addEventListenerWithSceneGraphPriority(custom("e", "y"), nullptr);
    dispatcher->dispatchCustomEvent("e");
    EXPECT_EQ(log, (Log{"x"}));
}

TEST_F(Dispatcher, KeyboardAndMouseEventsReachTheirListeners)
{
    auto* keys = EventListenerKeyboard::create();
    keys->onKeyPressed = [&](EventKeyboard::KeyCode code, Event*) {
        log.push_back(code == EventKeyboard::KeyCode::KEY_A ? "press A" : "press ?");
    };
    keys->onKeyReleased = [&](EventKeyboard::KeyCode, Event*) { log.push_back("release"); };
    dispatcher->addEventListenerWithFixedPriority(keys, 1);
    auto* mouse = EventListenerMouse::create();
    mouse->onMouseDown = [&](EventMouse* event) {
        log.push_back(event->getMouseButton() == EventMouse::MouseButton::BUTTON_RIGHT ? "right down" : "down");
    };
    // The cast to int makes the float scroll value log as "-3", without decimals.
    mouse->onMouseScroll = [&](EventMouse* event) { log.push_back("scroll " + std::to_string(int(event->getScrollY()))); };
    // The same priority as the keyboard listener causes no conflict, since an event goes only to
    // listeners of its own type.
    dispatcher->addEventListenerWithFixedPriority(mouse, 1);

    // The events can live on the stack, because each dispatchEvent call delivers its event before
    // it returns.
    EventKeyboard press(EventKeyboard::KeyCode::KEY_A, true);
    EventKeyboard release(EventKeyboard::KeyCode::KEY_A, false);
    EventMouse down(EventMouse::MouseEventType::MOUSE_DOWN);
    down.setMouseButton(EventMouse::MouseButton::BUTTON_RIGHT);
    EventMouse scroll(EventMouse::MouseEventType::MOUSE_SCROLL);
    scroll.setScrollData(0, -3);
    dispatcher->dispatchEvent(&press);
    dispatcher->dispatchEvent(&release);
    dispatcher->dispatchEvent(&down);
    dispatcher->dispatchEvent(&scroll);
    EXPECT_EQ(log, (Log{"press A", "release", "right down", "scroll -3"}));
}

// --- touches through a headless view -----------------------------------------------------

class Touches : public Dispatcher {
protected:
    void SetUp() override
    {
        Dispatcher::SetUp();
        // Frame 960 x 640 showing a 480 x 320 design: two pixels per point.
        view = GLViewHeadless::create("touch");
        director->setOpenGLView(view);
        view->setDesignResolutionSize(480, 320, ResolutionPolicy::SHOW_ALL);
        // The scene already runs when the tests add nodes to it, so the touch listeners of those
        // nodes are active at once.
        scene = runScene();
    }

    // claim is what onTouchBegan returns: with true the listener also gets the later phases of
    // that touch. swallow matters only for a claimed touch, which it then hides from the listeners
    // after this one.
    EventListenerTouchOneByOne* oneByOne(const std::string& tag, Node* node, bool claim, bool swallow)
    {
        auto* listener = EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(swallow);
        listener->onTouchBegan = [this, tag, claim](Touch* touch, Event*) {
            log.push_back(tag + " began");
            // Kept apart from the log, so that a test can check how pixels were converted to
            // points.
            began.push_back(touch->getLocation());
            return claim;
        };
        listener->onTouchMoved = [this, tag](Touch*, Event*) { log.push_back(tag + " moved"); };
        listener->onTouchEnded = [this, tag](Touch*, Event*) { log.push_back(tag + " ended"); };
        listener->onTouchCancelled = [this, tag](Touch*, Event*) { log.push_back(tag + " cancelled"); };
        dispatcher->addEventListenerWithSceneGraphPriority(listener, node);
        return listener;
    }

    Node* child(int z)
    {
        // The nodes have no size, and the callbacks do not test whether the touch hits them, so z
        // alone decides who is asked first.
        Node* node = Node::create();
        scene->addChild(node, z);
        return node;
    }

    void touch(int phase, intptr_t id, float x, float y)
    {
        // The view takes parallel arrays with one entry per finger; here they hold a single
        // finger. Positions are frame pixels measured from the top left.
        intptr_t ids[] = {id};
        float xs[] = {x};
        float ys[] = {y};
        switch (phase) {
        case 0: view->handleTouchesBegin(1, ids, xs, ys); break;
        case 1: view->handleTouchesMove(1, ids, xs, ys); break;
        case 2: view->handleTouchesEnd(1, ids, xs, ys); break;
        default: view->handleTouchesCancel(1, ids, xs, ys); break;
        }
    }

    GLViewHeadless* view = nullptr;
    Scene* scene = nullptr;
    std::vector<Vec2> began;
};

// The order matters: the values 0 to 3 are the phases that touch() switches on, with CANCEL going
// to its default branch.
enum { BEGIN, MOVE, END, CANCEL };

TEST_F(Touches, OnlyListenersThatClaimedATouchFollowIt)
{
    // This listener is asked first but returns false, so it gets no later phase, and the touch
    // goes on to the one below.
    oneByOne("top", child(2), false, false);
    oneByOne("bottom", child(1), true, false);
    touch(BEGIN, 7, 200, 100);
    touch(MOVE, 7, 210, 100);
    touch(END, 7, 220, 100);
    EXPECT_EQ(log, (Log{"top began", "bottom began", "bottom moved", "bottom ended"}));
    // Pixels (200, 100) are points (100, 50) from the top: GL (100, 270).
    ASSERT_FALSE(began.empty());
    // The height of the design is 320 points, so 50 from the top becomes 320 - 50 = 270 from the
    // bottom.
    EXPECT_EQ(began[0], Vec2(100, 270));

    log.clear();
    touch(MOVE, 7, 230, 100); // the touch is over
    EXPECT_TRUE(log.empty());
}

TEST_F(Touches, SwallowingKeepsAClaimedTouchFromLaterListeners)
{
    oneByOne("top", child(2), true, true);
    oneByOne("bottom", child(1), true, false);
    auto* all = EventListenerTouchAllAtOnce::create();
    all->onTouchesBegan = [&](const std::vector<Touch*>& touches, Event*) {
        log.push_back("all began " + std::to_string(touches.size()));
    };
    // The swallowed touch is kept from this listener as well, although it is of another type and
    // not tied to a node.
    dispatcher->addEventListenerWithFixedPriority(all, 1);

    touch(BEGIN, 1, 10, 10);
    touch(END, 1, 10, 10);
    EXPECT_EQ(log, (Log{"top began", "top ended"}));
}

TEST_F(Touches, UnclaimedTouchesReachAllAtOnceListenersAndCancelEndsAClaim)
{
    // Claims the touch without swallowing it, so both this listener and the one for whole groups
    // of touches receive it.
    oneByOne("node", child(0), true, false);
    auto* all = EventListenerTouchAllAtOnce::create();
    all->onTouchesBegan = [&](const std::vector<Touch*>& touches, Event*) {
        log.push_back("all began " + std::to_string(touches.size()));
    };
    all->onTouchesCancelled = [&](const std::vector<Touch*>&, Event*) { log.push_back("all cancelled"); };
    dispatcher->addEventListenerWithFixedPriority(all, 1);

    touch(BEGIN, 3, 10, 10);
    // Cancelling ends the touch for both listeners and frees its id, so the end sent next finds no
    // touch and logs nothing.
    touch(CANCEL, 3, 10, 10);
    touch(END, 3, 10, 10); // already gone
    EXPECT_EQ(log, (Log{"node began", "all began 1", "node cancelled", "all cancelled"}));
}

TEST_F(Touches, RemovingAListenerInsideItsCallbackEndsItsClaims)
{
    EventListenerTouchOneByOne* listener = oneByOne("node", child(0), true, false);
    // Replaces the callback set by oneByOne. The local pointer is captured by reference and stays
    // valid for the whole test.
    listener->onTouchMoved = [&](Touch*, Event*) {
        log.push_back("moved then removed");
        // Removed while its own callback is running. The second move and the end then find no
        // listener that holds a claim on the touch, so neither is logged.
        dispatcher->removeEventListener(listener);
    };
    touch(BEGIN, 1, 10, 10);
    touch(MOVE, 1, 12, 10);
    touch(MOVE, 1, 14, 10);
    touch(END, 1, 14, 10);
    EXPECT_EQ(log, (Log{"node began", "moved then removed"}));
}

TEST_F(Touches, UnknownIdsAndEmptyCallsAreIgnored)
{
    oneByOne("node", child(0), true, false);
    // Id 99 never began, so there is no touch that could be moved or ended.
    touch(MOVE, 99, 10, 10);
    touch(END, 99, 10, 10);
    // With a count of 0 the arrays must not be read, which is why null pointers are allowed here.
    view->handleTouchesBegin(0, nullptr, nullptr, nullptr);
    EXPECT_TRUE(log.empty());
}

} // namespace

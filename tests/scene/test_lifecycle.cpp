// A node's timers and actions run only while it is in the running scene, and
// the action manager survives callbacks that stop actions or remove nodes.

#include <gtest/gtest.h>

#include "base/scheduler.h"
#include "logcapture.h"
#include "scenefixture.h"

using namespace cocos2d;
using scenetest::makeFlag;
using scenetest::Probe;
using scenetest::SceneTest;

// Checks when the timers and actions of a node run, and what happens when a callback changes the
// very actions being stepped. The first tests move work in and out of the running scene and
// compare counters on Probe nodes with the frames that passed. The later ones stop, remove,
// restart or add actions from inside a CallFunc, where the manager is in the middle of its step.
// Expected values follow from frames of 0.25 s with the first action step at time 0, so a 0.5 s
// delay fires in the third frame.
TEST_F(SceneTest, NothingRunsBeforeOnEnterAndNothingAfterRemovalWithCleanup)
{
    Probe* node = Probe::create("n");
    // The frames below drain the pool and the node changes parents several times, so the test
    // holds its own reference until the last line.
    node->retain();
    int keyed = 0;
    node->scheduleUpdate();
    node->schedule([&](float) { ++keyed; }, "keyed");
    // An interval of 0 fires on every frame, so ticks, keyed and updates must stay equal
    // throughout.
    node->schedule(CC_SCHEDULE_SELECTOR(Probe::tick), 0.0f);
    node->runAction(MoveBy::create(1.0f, Vec2(100, 0)));

    // Built and given work, but not yet in the scene.
    Node* holder = Node::create();
    // Outside the scene nothing else would hold the parent once the first frame has drained the
    // pool.
    holder->retain();
    holder->addChild(node);
    frames(3);
    EXPECT_FALSE(node->isRunning());
    EXPECT_EQ(node->updates, 0);
    EXPECT_EQ(keyed, 0);
    EXPECT_EQ(node->ticks, 0);
    EXPECT_EQ(node->getPositionX(), 0.0f);

    // Joining the running scene (through its parent) starts everything.
    scene->addChild(holder);
    EXPECT_TRUE(node->isRunning());
    frames(2);
    EXPECT_EQ(node->updates, 2);
    EXPECT_EQ(keyed, 2);
    EXPECT_EQ(node->ticks, 2);
    EXPECT_FLOAT_EQ(node->getPositionX(), 25.0f) << "first step at time 0, then a quarter second";

    // Leaving without cleanup pauses; coming back resumes where it was.
    holder->removeFromParentAndCleanup(false);
    frames(2);
    EXPECT_EQ(node->updates, 2);
    EXPECT_FLOAT_EQ(node->getPositionX(), 25.0f);
    scene->addChild(holder);
    // The move continues from 0.25 s to 0.5 s, which gives x 50. A restarted action would take a
    // step at time 0 instead and not get there.
    frame();
    EXPECT_EQ(node->updates, 3);
    EXPECT_FLOAT_EQ(node->getPositionX(), 50.0f);

    // Removal with cleanup drops all of it for good, even after re-adding.
    holder->removeFromParent();
    // A node that still has a parent is refused by addChild, so the child must leave the holder
    // before it can join the scene directly. No cleanup is asked for here, as the removal above
    // has done it already.
    holder->removeChild(node, false);
    holder->release();
    EXPECT_FALSE(node->isScheduled("keyed"));
    EXPECT_FALSE(node->isScheduled(CC_SCHEDULE_SELECTOR(Probe::tick)));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0);
    scene->addChild(node);
    // The counters stay at 3 and x at 50, the values from before the cleanup, although the node is
    // running again.
    frames(3);
    EXPECT_EQ(node->updates, 3);
    EXPECT_EQ(keyed, 3);
    EXPECT_EQ(node->ticks, 3);
    EXPECT_FLOAT_EQ(node->getPositionX(), 50.0f);
    node->release();
}

TEST_F(SceneTest, NodePauseAndResumeHoldItsOwnWorkOnly)
{
    Probe* parent = Probe::create();
    Probe* child = Probe::create();
    parent->addChild(child);
    scene->addChild(parent);
    parent->scheduleUpdate();
    child->scheduleUpdate();
    parent->runAction(MoveBy::create(1.0f, Vec2(8, 0)));

    // Pausing comes before any step was taken, and it does not reach the child, whose updates go
    // on counting.
    parent->pause();
    frames(2);
    EXPECT_EQ(parent->updates, 0);
    EXPECT_EQ(child->updates, 2);
    EXPECT_EQ(parent->getPositionX(), 0.0f);
    parent->resume();
    frames(2);
    EXPECT_EQ(parent->updates, 2);
    // After resuming, the first step is at time 0 and the second at 0.25 s, so a quarter of the 8
    // is covered. The time spent paused does not count.
    EXPECT_FLOAT_EQ(parent->getPositionX(), 2.0f);
}

TEST_F(SceneTest, CallFuncStopsItsNodesActionsAndRemovesTheNode)
{
    auto dead = makeFlag();
    Node* node = Probe::create("n", dead);
    scene->addChild(node);
    // Drains the pool, so that the creator's reference can't keep the node alive later and hide a
    // wrong release.
    frame();
    ASSERT_EQ(node->getReferenceCount(), 1u) << "only the scene holds it";

    int later = 0;
    node->runAction(Sequence::create(DelayTime::create(0.5f), CallFunc::create([&] {
                                         // Stopping first and removing second leaves the node
                                         // without its parent's reference while its own callback
                                         // is still running. What keeps it alive until the step is
                                         // over is the hold of the action manager.
                                         node->stopAllActions();
                                         node->removeFromParent();
                                         // Still alive inside the callback.
                                         EXPECT_FALSE(*dead);
                                         EXPECT_EQ(node->getParent(), nullptr);
                                     }),
                                     CallFunc::create([&] { ++later; }), nullptr));
    // Its delay ends in the same frame as the one above. That sequence was added first and steps
    // first, so this callback is already due when it is stopped and must still not run.
    node->runAction(Sequence::create(DelayTime::create(0.5f), CallFunc::create([&] { ++later; }), nullptr));
    frames(3);
    EXPECT_TRUE(*dead) << "released once the action step was over";
    EXPECT_EQ(later, 0) << "the stopped actions' remaining callbacks never ran";
    frames(3);
    EXPECT_EQ(later, 0);
}

TEST_F(SceneTest, CallFuncRemovingItsNodeThroughRemoveSelfSurvives)
{
    auto dead = makeFlag();
    Node* node = Probe::create("n", dead);
    scene->addChild(node);
    frame();
    node->runAction(Sequence::create(FadeOut::create(0.25f), RemoveSelf::create(), nullptr));
    // The fade ends at 0.25 s, in the second frame, and RemoveSelf runs in that same step. The
    // node pointer is dead afterwards, so the checks use the flag and the scene.
    frames(2);
    EXPECT_TRUE(*dead);
    EXPECT_EQ(scene->getChildrenCount(), 0);
}

TEST_F(SceneTest, CallFuncStopsAndStartsActionsOnItsOwnNode)
{
    // The walking pattern: when a step ends, the callback stops everything and starts the next step.
    Node* node = Node::create();
    scene->addChild(node);
    int stepsEnded = 0;
    // A named std::function, because the callback inside has to call it again. It is captured by
    // reference and must outlive the actions.
    std::function<void()> startStep = [&] {
        // Added before the sequence so that it steps first: in the third frame the move reaches
        // its full 10 before the callback stops everything. In the other order the last part of
        // the step would be lost.
        node->runAction(MoveBy::create(0.5f, Vec2(10, 0)));
        node->runAction(Sequence::create(DelayTime::create(0.5f), CallFunc::create([&] {
                                             ++stepsEnded;
                                             node->stopAllActions();
                                             // Called after stopAllActions, as the new actions
                                             // would otherwise be stopped too. They take their
                                             // first step in the next frame, so every walking step
                                             // needs three frames.
                                             if (stepsEnded < 3) startStep();
                                         }),
                                         nullptr));
    };
    startStep();
    frames(3);
    EXPECT_EQ(stepsEnded, 1);
    EXPECT_FLOAT_EQ(node->getPositionX(), 10.0f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 2) << "the next step was started";
    frames(3);
    EXPECT_EQ(stepsEnded, 2);
    EXPECT_FLOAT_EQ(node->getPositionX(), 20.0f);
    // The third step ends after three of these frames. The other three show that nothing was
    // started after it.
    frames(6);
    EXPECT_EQ(stepsEnded, 3);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0);
}

TEST_F(SceneTest, StoppedActionsNeverRunTheirPendingCallFunc)
{
    Node* node = Node::create();
    scene->addChild(node);
    int calls = 0;
    auto count = [&] { ++calls; };

    struct Case {
        const char* how;
        std::function<void(Action*)> stop;
    } cases[] = {
        {"stopAction", [&](Action* a) { node->stopAction(a); }},
        {"stopAllActions", [&](Action*) { node->stopAllActions(); }},
        {"stopActionByTag", [&](Action*) { node->stopActionByTag(5); }},
        {"cleanup", [&](Action*) { node->cleanup(); }},
    };
    for (const Case& c : cases) {
        // Reset for each way of stopping, so that one failure does not spill over into the next
        // case.
        calls = 0;
        Action* seq = node->runAction(Sequence::create(DelayTime::create(0.5f), CallFunc::create(count), nullptr));
        seq->setTag(5);
        // Two frames bring the sequence to 0.25 s, half way through its delay. The four frames
        // after the stop would carry it well past 0.5 s if it were still running.
        frames(2);
        c.stop(seq);
        frames(4);
        EXPECT_EQ(calls, 0) << c.how;
    }

    // Stopped from inside: the inner callbacks after the stopping one never run,
    // whatever composite holds them.
    auto stopper = [&] { node->stopAllActions(); };
    std::function<FiniteTimeAction*()> nested[] = {
        [&] { return Sequence::create(CallFunc::create(stopper), CallFunc::create(count), nullptr); },
        [&] { return Spawn::create(CallFunc::create(stopper), CallFunc::create(count), nullptr); },
        [&] {
            return Repeat::create(Sequence::create(CallFunc::create(stopper), CallFunc::create(count), nullptr), 3);
        },
        [&] { return Repeat::create(CallFunc::create(stopper), 3); },
        [&] {
            return Sequence::create(DelayTime::create(0.25f), Repeat::create(CallFunc::create(stopper), 2),
                                    CallFunc::create(count), nullptr);
        },
    };
    calls = 0;
    int stops = 0;
    for (const auto& make : nested) {
        node->runAction(make());
        // Added after the composite, so it steps after it. Where the stopper fires in the first
        // frame this sibling is stopped before its turn; with the 0.25 s delay the stopper fires
        // in the second frame, when the sibling has already run.
        node->runAction(CallFunc::create([&] { ++stops; }));
        frames(3);
        EXPECT_EQ(node->getNumberOfRunningActions(), 0);
    }
    EXPECT_EQ(calls, 0);
    // A sibling after the stopper is stopped with it; only the delayed stopper
    // (the last case) let its sibling run first.
    EXPECT_EQ(stops, 1);
    node->runAction(RepeatForever::create(Sequence::create(DelayTime::create(0.25f), CallFunc::create(stopper),
                                                           CallFunc::create(count), nullptr)));
    // The stopper fires in the second frame. The remaining frames would reach another round if the
    // endless repeat had survived the stop from inside.
    frames(4);
    EXPECT_EQ(calls, 0);
}

TEST_F(SceneTest, RunActionRunsTheObjectAndClonesOnlyForASecondNode)
{
    Node* a = Node::create();
    Node* b = Node::create();
    scene->addChild(a);
    scene->addChild(b);
    Action* move = MoveBy::create(1.0f, Vec2(4, 0));
    // The object is inspected and run again after it has finished, when the action manager has let
    // go of it.
    move->retain();

    EXPECT_EQ(a->runAction(move), move);
    EXPECT_EQ(move->getTarget(), a);
    // The copy is what runs on b, so the returned pointer has to be kept: stopping the original on
    // b would not reach it.
    Action* onB = b->runAction(move);
    ASSERT_NE(onB, nullptr);
    EXPECT_NE(onB, move) << "already running on a: b gets a copy";
    EXPECT_EQ(onB->getTarget(), b);
    EXPECT_EQ(move->getTarget(), a);

    // The same object twice on one node is refused.
    testsupport::LogCapture logs;
    // The refused call still returns the object, so the return value alone does not tell a refusal
    // from a start. The unchanged count and the log line do.
    EXPECT_EQ(a->runAction(move), move);
    EXPECT_EQ(a->getNumberOfRunningActions(), 1);
    EXPECT_TRUE(logs.contains("ActionManager::addAction"));

    // Scripts stop the object they started.
    b->stopAction(onB);
    EXPECT_EQ(b->getNumberOfRunningActions(), 0);
    EXPECT_EQ(a->getNumberOfRunningActions(), 1);

    // Once finished, the object itself runs again, on any node.
    frames(5);
    EXPECT_FLOAT_EQ(a->getPositionX(), 4.0f);
    // A cleared target marks the object as free, which is why the next call gets the object itself
    // and not a copy.
    EXPECT_EQ(move->getTarget(), nullptr);
    EXPECT_EQ(b->runAction(move), move);
    frames(5);
    // The copy on b was stopped before any frame ran, so b starts from x 0 and ends at 4.
    EXPECT_FLOAT_EQ(b->getPositionX(), 4.0f);
    move->release();
}

TEST_F(SceneTest, ActionsAddedDuringAFrameFirstStepInTheNext)
{
    Node* node = Node::create();
    scene->addChild(node);
    Node* other = Node::create();
    scene->addChild(other);
    node->runAction(CallFunc::create([&] {
        other->runAction(MoveBy::create(0.5f, Vec2(10, 0)));
        node->runAction(MoveBy::create(0.5f, Vec2(10, 0)));
    }));
    frame();
    EXPECT_EQ(other->getNumberOfRunningActions(), 1);
    frame();
    // Had the move already stepped in the frame that added it, this frame would bring it to 0.25 s
    // and x 5.
    EXPECT_EQ(other->getPositionX(), 0.0f) << "first step at time 0";
    EXPECT_EQ(node->getPositionX(), 0.0f);
    frames(2);
    EXPECT_FLOAT_EQ(other->getPositionX(), 10.0f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 10.0f);
}

TEST_F(SceneTest, ActionManagerQueriesByTag)
{
    Node* node = Node::create();
    scene->addChild(node);
    Action* first = node->runAction(DelayTime::create(1.0f));
    first->setTag(3);
    Action* second = node->runAction(DelayTime::create(1.0f));
    second->setTag(3);
    // Both actions carry the tag, and the lookup gives the one added first. Stopping by tag
    // likewise takes just that one and leaves the second.
    EXPECT_EQ(node->getActionByTag(3), first);
    EXPECT_EQ(node->getActionByTag(4), nullptr);
    node->stopActionByTag(3);
    EXPECT_EQ(node->getActionByTag(3), second);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1);
    node->stopAllActionsByTag(3);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0);

    testsupport::LogCapture logs;
    EXPECT_EQ(node->runAction(nullptr), nullptr);
    EXPECT_TRUE(logs.contains("Node::runAction"));
}

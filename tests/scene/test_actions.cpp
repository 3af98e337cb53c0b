// What each action does to its node over frames. Frames are 0.25 s unless a
// case says otherwise; an action's first step happens at time 0.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "logcapture.h"
#include "scenefixture.h"

using namespace cocos2d;
using scenetest::SceneTest;

namespace {

// Runs actions on nodes in the live scene of the fixture and checks the nodes after a known number
// of frames. The first test walks a table: each row starts its action on a fresh node, lets the
// frames pass and compares position, scale, opacity and visibility. The other tests count
// callbacks, to pin when instant actions fire, how copies behave, which arguments are refused and
// when ended actions let go of their nodes. The frame counts rest on one rule: after n frames an
// action has seen n - 1 frame lengths, because its first step is at time 0.
struct ActionCase {
    const char* name;
    std::function<void(Node*)> start; // runs the action(s) on the node
    // The check comes at (frames - 1) * 0.25 s. For a one-second action, 3 frames give the half
    // way point and 5 frames the end.
    int frames;
    Vec2 position;
    // From here on the defaults match an untouched node, so a row can stop after the last value
    // its action changes. A row that needs opacity must still spell out both scales before it.
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    int opacity = 255;
    bool visible = true;
};

Vec2 xy(float x, float y) { return Vec2(x, y); }

} // namespace

TEST_F(SceneTest, EachActionChangesItsNodeOverTime)
{
    // The eased rows are checked at half time: the quartic ease-in gives 0.5^4 = 0.0625 of 100,
    // the ease-out 1 - 0.0625 = 0.9375, and the sine ease-out sin(45 degrees) = 0.7071. Opacity
    // drops its fraction: FadeOut after 0.25 s is at 255 * 0.75 = 191.25, which reads 191.
    const ActionCase cases[] = {
        {"MoveTo half way", [](Node* n) { n->runAction(MoveTo::create(1, xy(100, 40))); }, 3, xy(50, 20)},
        {"MoveBy to the end", [](Node* n) { n->runAction(MoveBy::create(1, xy(100, -40))); }, 5, xy(100, -40)},
        {"MoveBy stays at the end", [](Node* n) { n->runAction(MoveBy::create(1, xy(100, -40))); }, 9, xy(100, -40)},
        {"ScaleTo uniform", [](Node* n) { n->runAction(ScaleTo::create(1, 3)); }, 3, xy(0, 0), 2, 2},
        {"ScaleTo per axis", [](Node* n) { n->runAction(ScaleTo::create(0.5f, 2, 4)); }, 5, xy(0, 0), 2, 4},
        {"FadeTo half way", [](Node* n) { n->runAction(FadeTo::create(1, 55)); }, 3, xy(0, 0), 1, 1, 155},
        {"FadeOut a quarter", [](Node* n) { n->runAction(FadeOut::create(1)); }, 2, xy(0, 0), 1, 1, 191},
        {"FadeIn from transparent",
         [](Node* n) {
             // A new node is already fully opaque, so without this line the expected 255 would
             // hold even if FadeIn did nothing.
             n->setOpacity(0);
             n->runAction(FadeIn::create(1));
         },
         5, xy(0, 0), 1, 1, 255},
        {"EaseQuarticActionIn", [](Node* n) { n->runAction(EaseQuarticActionIn::create(MoveTo::create(1, xy(100, 0)))); },
         3, xy(6.25f, 0)},
        {"EaseQuarticActionOut",
         [](Node* n) { n->runAction(EaseQuarticActionOut::create(MoveTo::create(1, xy(100, 0)))); }, 3, xy(93.75f, 0)},
        {"EaseSineOut", [](Node* n) { n->runAction(EaseSineOut::create(MoveTo::create(1, xy(100, 0)))); }, 3,
         xy(70.710678f, 0)},
        {"Hide, wait, Show: still hidden",
         [](Node* n) { n->runAction(Sequence::create(Hide::create(), DelayTime::create(0.5f), Show::create(), nullptr)); },
         2, xy(0, 0), 1, 1, 255, false},
        {"Hide, wait, Show: shown",
         [](Node* n) { n->runAction(Sequence::create(Hide::create(), DelayTime::create(0.5f), Show::create(), nullptr)); },
         3, xy(0, 0)},
        {"Place", [](Node* n) { n->runAction(Place::create(xy(7, 8))); }, 1, xy(7, 8)},
        {"Spawn runs side by side",
         [](Node* n) { n->runAction(Spawn::create(MoveBy::create(1, xy(100, 0)), ScaleTo::create(0.5f, 2), nullptr)); }, 3,
         xy(50, 0), 2, 2},
        {"Sequence from a list, at the switch",
         [](Node* n) {
             // Three frames reach 0.5 s, exactly where the first move ends and the second begins:
             // x has its full 10 and y is still 0.
             Vector<FiniteTimeAction*> steps;
             steps.pushBack(MoveBy::create(0.5f, xy(10, 0)));
             steps.pushBack(MoveBy::create(0.5f, xy(0, 10)));
             n->runAction(Sequence::create(steps));
         },
         3, xy(10, 0)},
        {"Sequence from a list, at the end",
         [](Node* n) {
             // The same list two frames later, at 1.0 s: both moves are complete and their offsets
             // have added up to (10, 10).
             Vector<FiniteTimeAction*> steps;
             steps.pushBack(MoveBy::create(0.5f, xy(10, 0)));
             steps.pushBack(MoveBy::create(0.5f, xy(0, 10)));
             n->runAction(Sequence::create(steps));
         },
         5, xy(10, 10)},
        {"Side-by-side moves add up",
         [](Node* n) {
             // From (0, 0) the MoveTo covers (0, 100), so at half time it contributes y 50 while
             // the MoveBy contributes x 50. If an action wrote its own absolute position, the one
             // stepped later would wipe out the other's share.
             n->runAction(MoveBy::create(1, xy(100, 0)));
             n->runAction(MoveTo::create(1, xy(0, 100)));
         },
         3, xy(50, 50)},
        {"Repeat", [](Node* n) { n->runAction(Repeat::create(MoveBy::create(0.5f, xy(10, 0)), 3)); }, 8, xy(30, 0)},
        {"RepeatForever pulse, bright",
         [](Node* n) {
             // Gives the first fade its starting value. Five frames reach 1.0 s, where the fade up
             // ends and the fade down has not yet taken anything off, hence 255.
             n->setOpacity(100);
             n->runAction(RepeatForever::create(Sequence::create(FadeTo::create(1, 255), FadeTo::create(1, 100), nullptr)));
         },
         5, xy(0, 0), 1, 1, 255},
        {"RepeatForever pulse, second round",
         [](Node* n) {
             // One round lasts 2 s. Eleven frames reach 2.5 s, half a second into the second
             // round: 100 + 155 * 0.5 = 177.5, which reads 177.
             n->setOpacity(100);
             n->runAction(RepeatForever::create(Sequence::create(FadeTo::create(1, 255), FadeTo::create(1, 100), nullptr)));
         },
         11, xy(0, 0), 1, 1, 177},
    };

    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.name);
        Node* node = Node::create();
        // Must come before the frames: actions step only in the running scene, and once the first
        // frame drains the pool the scene's reference is what keeps an idle node alive.
        scene->addChild(node);
        c.start(node);
        frames(c.frames);
        EXPECT_NEAR(node->getPositionX(), c.position.x, 1e-3f);
        EXPECT_NEAR(node->getPositionY(), c.position.y, 1e-3f);
        EXPECT_FLOAT_EQ(node->getScaleX(), c.scaleX);
        EXPECT_FLOAT_EQ(node->getScaleY(), c.scaleY);
        EXPECT_EQ(node->getOpacity(), c.opacity);
        EXPECT_EQ(node->isVisible(), c.visible);
        // Removal with cleanup also drops actions that are still under way, such as the half-way
        // moves and the endless pulses, so they don't step on through later rows. The node is gone
        // after this line.
        node->removeFromParent();
    }
}

TEST_F(SceneTest, RepeatedTickStartsAtTheFirstStepAndCatchesUp)
{
    // A tick, then a wait, n times: the first tick comes with the first step.
    struct Case {
        // With four rounds of 0.25 s, steps of 0.125 s tick on every other frame. A single step of
        // 1.0 s crosses the starts of rounds two, three and four at once, so the count jumps from
        // 1 to 4. It lands on the very end of the last wait, and no fifth tick may come from that.
        float dt;
        std::vector<int> ticksAfterEachFrame;
    } cases[] = {
        {0.125f, {1, 1, 2, 2, 3, 3, 4, 4, 4, 4}},
        {1.0f, {1, 4, 4}},
        {0.3f, {1, 2, 3, 4, 4, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dt);
        Node* node = Node::create();
        scene->addChild(node);
        int ticks = 0;
        node->runAction(Repeat::create(
            Sequence::create(CallFunc::create([&] { ++ticks; }), DelayTime::create(0.25f), nullptr), 4));
        std::vector<int> seen;
        for (size_t i = 0; i < c.ticksAfterEachFrame.size(); ++i) {
            frame(c.dt);
            seen.push_back(ticks);
        }
        EXPECT_EQ(seen, c.ticksAfterEachFrame);
        // Each list runs past the total of 1.0 s, so the Repeat must have ended. This also matters
        // for the callback, which refers to the local counter of this loop pass.
        EXPECT_EQ(node->getNumberOfRunningActions(), 0);
        node->removeFromParent();
    }
}

TEST_F(SceneTest, InstantActionsInCompositesRunOncePerRun)
{
    Node* node = Node::create();
    scene->addChild(node);
    int first = 0, last = 0, a = 0, b = 0, r = 0;
    node->runAction(Sequence::create(CallFunc::create([&] { ++first; }), DelayTime::create(0.5f),
                                     CallFunc::create([&] { ++last; }), nullptr));
    node->runAction(Spawn::create(CallFunc::create([&] { ++a; }), CallFunc::create([&] { ++b; }), nullptr));
    node->runAction(Repeat::create(CallFunc::create([&] { ++r; }), 3));
    // Shares its counter with the Repeat above: three calls from there and one from here make the
    // 4 expected below. The zero-length delay must still let the sequence move on to its callback.
    node->runAction(Sequence::create(DelayTime::create(0), CallFunc::create([&] { ++r; }), nullptr));
    frame();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 0);
    // Seven frames in all reach 1.5 s, well past the 0.5 s delay, so a callback that fired again
    // on a later step would show in the counts.
    frames(6);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 1);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(r, 4);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0);
}

TEST_F(SceneTest, ClonesRunIndependently)
{
    Node* a = Node::create();
    Node* b = Node::create();
    scene->addChild(a);
    scene->addChild(b);
    int calls = 0;
    auto* seq = Sequence::create(MoveBy::create(0.5f, Vec2(10, 0)), CallFunc::create([&] { ++calls; }), nullptr);
    a->runAction(seq);
    frames(2);
    // At this point a is 0.25 s into the sequence while the copy for b starts at time 0. One more
    // frame therefore ends the run on a and leaves b at x 0; two further frames end the run on b.
    // Both callbacks raise the same counter, as the copy carries the callback with it.
    b->runAction(seq); // a copy: seq is busy on a
    frames(1);
    EXPECT_EQ(calls, 1);
    EXPECT_FLOAT_EQ(a->getPositionX(), 10.0f);
    EXPECT_FLOAT_EQ(b->getPositionX(), 0.0f);
    frames(2);
    EXPECT_EQ(calls, 2);
    EXPECT_FLOAT_EQ(b->getPositionX(), 10.0f);
}

TEST_F(SceneTest, BadActionArgumentsAreRefusedWithALogLine)
{
    testsupport::LogCapture logs;
    // The first null stands where an action belongs and the second ends the argument list, so this
    // is a sequence without actions.
    EXPECT_EQ(Sequence::create(nullptr, nullptr), nullptr);
    EXPECT_EQ(Sequence::create(Vector<FiniteTimeAction*>()), nullptr);
    EXPECT_EQ(Sequence::createWithTwoActions(DelayTime::create(1), nullptr), nullptr);
    EXPECT_EQ(Spawn::create(nullptr, nullptr), nullptr);
    EXPECT_EQ(Repeat::create(nullptr, 2), nullptr);
    EXPECT_EQ(RepeatForever::create(nullptr), nullptr);
    EXPECT_EQ(EaseSineOut::create(nullptr), nullptr);
    EXPECT_TRUE(logs.contains("Sequence::"));
    EXPECT_TRUE(logs.contains("Repeat::initWithAction"));
    EXPECT_TRUE(logs.contains("ActionEase::initWithAction"));

    // A one-action sequence is still a sequence that runs it.
    Node* node = Node::create();
    scene->addChild(node);
    node->runAction(Sequence::create(MoveBy::create(0.25f, Vec2(3, 0)), nullptr));
    frames(2);
    EXPECT_FLOAT_EQ(node->getPositionX(), 3.0f);
}

TEST_F(SceneTest, EndedActionsLeaveTheManagerAndFreeTheirNodesWhileTheOthersRunOn)
{
    // Nodes whose actions end on different frames, one ended early by a
    // callback of another node, among nodes that keep running: each frame
    // the ended ones are gone (their nodes held by the test alone) and the
    // others still step.
    struct Case {
        const char* what;
        // The value 0 is a marker, not a duration: such a node gets a 100 s move, so within these
        // frames only the callback can end it.
        float seconds; // of its one MoveBy; 0: stopped from the callback
        int endsAfter; // frames run when its action is gone (the first steps at time 0)
    };
    const Case cases[] = {
        {"a quarter second", 0.25f, 2}, {"half a second", 0.5f, 3}, {"stopped by a callback", 0.0f, 2},
        {"a second", 1.0f, 5},          {"long", 100.0f, 99},
    };
    std::vector<Node*> nodes;
    for (const Case& c : cases) {
        Node* node = Node::create();
        // Keeps the node readable after the callback has removed it from the scene, and gives the
        // reference counts below a known share. Paired with the release at the end.
        node->retain();
        scene->addChild(node);
        node->runAction(MoveBy::create(c.seconds > 0.0f ? c.seconds : 100.0f, Vec2(100.0f, 0.0f)));
        nodes.push_back(node);
    }
    // Tied to the table order: index 2 is the row stopped by a callback. The reference count check
    // below uses the same index, so a reordered table needs both changed.
    Node* stopped = nodes[2];
    Node* caller = Node::create();
    scene->addChild(caller);
    caller->runAction(Sequence::create(DelayTime::create(0.25f), CallFunc::create([stopped] {
                                           stopped->stopAllActions();
                                           stopped->removeFromParent();
                                       }),
                                       nullptr));
    for (int frame = 1; frame <= 5; ++frame) {
        // The loop variable hides the fixture's method of the same name, hence the explicit this.
        this->frame();
        for (size_t i = 0; i < nodes.size(); ++i) {
            const bool ended = frame >= cases[i].endsAfter;
            EXPECT_EQ(nodes[i]->getNumberOfRunningActions(), ended ? 0 : 1) << cases[i].what << ", frame " << frame;
            if (ended) {
                // The stopped node has left the scene, so the test's reference is the last one.
                // The others are still children of the scene, which makes two. A higher count
                // would mean the action manager still holds the node.
                EXPECT_EQ(nodes[i]->getReferenceCount(), i == 2 ? 1u : 2u) << cases[i].what;
            }
        }
    }
    EXPECT_GT(nodes[4]->getPositionX(), 0.0f) << "the long one still moves";
    EXPECT_FLOAT_EQ(nodes[3]->getPositionX(), 100.0f);
    for (Node* node : nodes) node->release();
}

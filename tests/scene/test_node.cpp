// Node: ownership, child order, drawing order, transforms and cascading.

#include <gtest/gtest.h>

#include <functional>

#include "logcapture.h"
#include "scenefixture.h"

using namespace cocos2d;
using scenetest::makeFlag;
using scenetest::Probe;
using scenetest::SceneTest;

namespace {

// Tests nodes without looking at pixels: reference counts, sibling order, draw order, matrices and
// displayed colours. Probe supplies the evidence that a plain Node can't, with a flag set on death
// and a shared log of names in the order drawn. Many tests build a tree and query it directly;
// those that need the pool drained, updates counted or the tree visited run frames through the
// fixture. The order tests read names through the helper here, which sorts first because a changed
// z leaves the child list unsorted until someone asks.
std::vector<std::string> childNames(Node* parent)
{
    parent->sortAllChildren();
    std::vector<std::string> names;
    for (Node* child : parent->getChildren()) names.push_back(child->getName());
    return names;
}

// Allows for the rounding of sines, cosines and inverted matrices, where exact equality would
// fail.
void expectNear(const Vec2& actual, const Vec2& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
}

} // namespace

// --- ownership -----------------------------------------------------------------

TEST_F(SceneTest, ReferenceCountsThroughCreateAddRemoveAndThePool)
{
    auto dead = makeFlag();
    Node* node = Probe::create("a", dead);
    // The one reference after create belongs to the autorelease pool, not to the caller. It goes
    // away when a frame ends, so a node without a parent or a retain would die there.
    EXPECT_EQ(node->getReferenceCount(), 1u);
    scene->addChild(node);
    EXPECT_EQ(node->getReferenceCount(), 2u);
    frame();
    EXPECT_EQ(node->getReferenceCount(), 1u) << "the pool let go at the end of the frame";

    auto userDead = makeFlag();
    node->setUserObject(Probe::create("user", userDead));
    // Counts the pool's reference and the one taken by the node. The frame below drops the first,
    // which leaves the node as sole owner.
    EXPECT_EQ(node->getUserObject()->getReferenceCount(), 2u);
    frame();
    EXPECT_EQ(node->getUserObject()->getReferenceCount(), 1u);

    // The pool has already let go, so the node dies inside this call and takes its user object
    // with it. Neither pointer may be used afterwards.
    node->removeFromParent();
    EXPECT_TRUE(*dead) << "the parent held the last reference";
    EXPECT_TRUE(*userDead) << "a freed node lets go of its user object";
}

TEST_F(SceneTest, RunningActionHoldsItsActionAndNode)
{
    auto dead = makeFlag();
    Node* node = Probe::create("a", dead);
    scene->addChild(node);
    Action* move = MoveBy::create(1.0f, Vec2(10, 0));
    node->runAction(move);
    EXPECT_EQ(move->getReferenceCount(), 2u);
    EXPECT_EQ(node->getReferenceCount(), 3u) << "creator's (pooled), parent's and the action manager's";
    frame();
    EXPECT_EQ(move->getReferenceCount(), 1u);
    EXPECT_EQ(node->getReferenceCount(), 2u);

    // Together with the frame above this makes five, which brings the action to 1.0 s and its end.
    frames(4);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0);
    EXPECT_EQ(node->getReferenceCount(), 1u) << "a finished action lets go of its node";

    // A node kept only by its actions lives until cleanup drops them.
    node->runAction(MoveBy::create(10.0f, Vec2(1, 0)));
    node->retain();
    node->removeFromParentAndCleanup(false);
    // Parent, action manager and test made three references. Removal without cleanup takes away
    // the parent's and leaves the action registered.
    EXPECT_EQ(node->getReferenceCount(), 2u);
    node->release();
    frame();
    EXPECT_FALSE(*dead);
    // Drops the last reference, held for the action, so the node dies within its own cleanup call.
    node->cleanup();
    EXPECT_TRUE(*dead);
}

TEST_F(SceneTest, AddingAChildThatHasAParentIsRefused)
{
    Node* a = Node::create();
    Node* b = Node::create();
    Node* child = Node::create();
    a->addChild(child);
    testsupport::LogCapture logs;
    b->addChild(child);
    EXPECT_TRUE(logs.contains("Node::addChild: child already added"));
    EXPECT_EQ(child->getParent(), a);
    EXPECT_EQ(b->getChildrenCount(), 0);

    // Clears the earlier refusal, whose text would also match the next check.
    logs.clear();
    // Here a has no parent, so the rule about children that already have one does not catch this.
    // The refusal has to come from looking up the ancestors; accepting it would close a loop in
    // the tree.
    child->addChild(a);
    EXPECT_TRUE(logs.contains("Node::addChild")) << "a node can't go below its own child";
    EXPECT_EQ(child->getChildrenCount(), 0);
}

TEST_F(SceneTest, ChildrenByTagAndNameAndTheirRemoval)
{
    Node* parent = Node::create();
    Node* tagged = Node::create();
    Node* named = Node::create();
    Node* plain = Node::create();
    // The third argument picks the overload: a number is stored as the tag, a string as the name.
    parent->addChild(tagged, 1, 7);
    parent->addChild(named, 2, "label");
    parent->addChild(plain);
    EXPECT_EQ(tagged->getTag(), 7);
    EXPECT_EQ(tagged->getLocalZOrder(), 1);
    EXPECT_EQ(named->getName(), "label");
    EXPECT_EQ(parent->getChildByTag(7), tagged);
    EXPECT_EQ(parent->getChildByName("label"), named);
    EXPECT_EQ(parent->getChildByTag(8), nullptr);
    EXPECT_EQ(parent->getChildByName("nothing"), nullptr);

    parent->removeChildByTag(7);
    parent->removeChildByName("label");
    EXPECT_EQ(parent->getChildrenCount(), 1);
    // Reading a removed child is fine here because no frame has run, so the pool still holds it.
    EXPECT_EQ(tagged->getParent(), nullptr);

    parent->removeAllChildren();
    EXPECT_EQ(parent->getChildrenCount(), 0);
    EXPECT_EQ(plain->getParent(), nullptr);
}

TEST_F(SceneTest, RemoveAllChildrenLeavesTheRunningScene)
{
    Node* layer = Node::create();
    scene->addChild(layer);
    std::vector<Probe*> probes;
    for (int i = 0; i < 3; ++i) {
        Probe* p = Probe::create();
        layer->addChild(p);
        p->scheduleUpdate();
        probes.push_back(p);
        // Lets the test look at the probes after the layer has dropped them. The count of 1
        // expected below is this reference.
        p->retain();
    }
    frame();
    // The frame before gave each probe one update. The two frames after this must add none, which
    // shows that removal took the whole group out of the scheduler.
    layer->removeAllChildrenWithCleanup(true);
    frames(2);
    for (Probe* p : probes) {
        EXPECT_FALSE(p->isRunning());
        EXPECT_EQ(p->updates, 1);
        EXPECT_EQ(p->getReferenceCount(), 1u);
        p->release();
    }
}

// --- order --------------------------------------------------------------------------

TEST_F(SceneTest, ChildrenSortByLocalZThenArrival)
{
    Node* parent = Node::create();
    // The values lie so far apart that subtracting them overflows an int: 2000000000 minus the
    // smallest int does not fit. An order based on the sign of a difference would go wrong here.
    // The smallest int is written as a difference because its plain digits do not fit an int
    // literal.
    struct Entry {
        const char* name;
        int z;
    } entries[] = {
        {"zero-a", 0}, {"big", 2000000000}, {"neg", -5}, {"zero-b", 0}, {"most-neg", -2147483647 - 1},
        {"neg-b", -5}, {"one", 1},
    };
    for (const Entry& e : entries) parent->addChild(Node::create(), e.z, e.name);
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"most-neg", "neg", "neg-b", "zero-a", "zero-b", "one",
                                                            "big"}));

    // A changed z arrives anew among its equals, and the order is fixed lazily.
    parent->getChildByName("zero-a")->setLocalZOrder(-5);
    parent->getChildByName("neg")->setLocalZOrder(1);
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"most-neg", "neg-b", "zero-a", "zero-b", "one", "neg",
                                                            "big"}));

    // Setting the same z again changes nothing.
    parent->getChildByName("neg-b")->setLocalZOrder(-5);
    EXPECT_EQ(childNames(parent)[1], "neg-b");
}

TEST_F(SceneTest, TheChildrenVersionMovesWhenAChildComesGoesOrGetsAnotherZ)
{
    Node* parent = Node::create();
    Node* kept = Node::create();
    Node* moved = Node::create();
    parent->addChild(kept, 1);
    parent->addChild(moved, 2);
    struct Step {
        const char* name;
        std::function<void()> change;
        // True if the step must change the version. Only a difference is checked, not its size or
        // direction.
        bool moves;
    } steps[] = {
        {"same z again", [&] { moved->setLocalZOrder(2); }, false},
        {"sorting", [&] { parent->sortAllChildren(); }, false},
        {"a grandchild added", [&] { kept->addChild(Node::create()); }, false},
        {"another z", [&] { moved->setLocalZOrder(-3); }, true},
        {"a child added", [&] { parent->addChild(Node::create(), 5); }, true},
        {"a child removed", [&] { parent->removeChild(moved); }, true},
        {"a stranger removed", [&] { parent->removeChild(Node::create()); }, false},
        {"all children removed", [&] { parent->removeAllChildren(); }, true},
        {"nothing left to remove", [&] { parent->removeAllChildren(); }, false},
    };
    // The steps build on one another: the removal of all children needs some left over from
    // before, and the last step needs the parent to be empty.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const uint32_t before = parent->getChildrenVersion();
        step.change();
        EXPECT_EQ(step.moves, parent->getChildrenVersion() != before);
    }
}

TEST_F(SceneTest, VisitDrawsNegativeChildrenFirstThenSelfThenTheRestAndSkipsHidden)
{
    auto drawn = std::make_shared<std::vector<std::string>>();
    Probe* root = Probe::create("root", nullptr, drawn);
    scene->addChild(root);
    root->addChild(Probe::create("front", nullptr, drawn), 3);
    root->addChild(Probe::create("back", nullptr, drawn), -1);
    root->addChild(Probe::create("zero", nullptr, drawn), 0);
    Probe* hidden = Probe::create("hidden", nullptr, drawn);
    // Visible itself, but it must not be drawn, as the visit leaves out everything below a hidden
    // node.
    hidden->addChild(Probe::create("under-hidden", nullptr, drawn));
    hidden->setVisible(false);
    root->addChild(hidden, 1);

    frame();
    // The child at z 0 comes after its parent; only a negative z puts a child behind it. The scene
    // has no entry because it is not a Probe.
    EXPECT_EQ(*drawn, (std::vector<std::string>{"back", "root", "zero", "front"}));

    // Re-sorting after a z change every frame.
    drawn->clear();
    // Moves the child from last to first: -2 sorts before the -1 of back, and both come before the
    // parent.
    root->getChildByName("front")->setLocalZOrder(-2);
    frame();
    EXPECT_EQ(*drawn, (std::vector<std::string>{"front", "back", "root", "zero"}));
}

// --- transforms ---------------------------------------------------------------------

TEST_F(SceneTest, ConversionsWithRotationScaleAndAnchor)
{
    Node* parent = Node::create();
    parent->setPosition(10, 10);
    parent->setScale(0.5f);
    Node* child = Node::create();
    child->setContentSize(Size(40, 20));
    child->setAnchorPoint(Vec2(0.5f, 0.5f));
    child->setPosition(Vec2(100, 50));
    child->setScale(2.0f);
    child->setRotation(90.0f); // clockwise
    parent->addChild(child);
    scene->addChild(parent);

    // The anchor sits at the position; the right edge's middle points down after a clockwise quarter turn.
    expectNear(child->convertToWorldSpace(Vec2(20, 10)), Vec2(60, 35));
    // This point lies 20 to the right of the anchor. The child's scale makes it 40, the turn
    // points it down, and the parent's scale halves it to 20, so y is 35 - 20 = 15.
    expectNear(child->convertToWorldSpace(Vec2(40, 10)), Vec2(60, 15));
    // The AR variants measure from the anchor instead of the lower-left corner, so (20, 0) here is
    // the same point as (40, 10) above.
    expectNear(child->convertToWorldSpaceAR(Vec2(20, 0)), Vec2(60, 15));
    expectNear(child->convertToNodeSpace(Vec2(60, 15)), Vec2(40, 10));
    expectNear(child->convertToNodeSpaceAR(Vec2(60, 15)), Vec2(20, 0));

    // The box is in the parent's space, so the parent's own offset and scale don't appear. The
    // content scales to 80 by 40, the quarter turn swaps the sides, and centred on (100, 50) that
    // starts at (80, 10).
    Rect box = child->getBoundingBox();
    EXPECT_NEAR(box.origin.x, 80, 1e-3f);
    EXPECT_NEAR(box.origin.y, 10, 1e-3f);
    EXPECT_NEAR(box.size.width, 40, 1e-3f);
    EXPECT_NEAR(box.size.height, 80, 1e-3f);

    // Placed by its lower-left corner when the anchor is ignored for the position.
    child->setRotation(0);
    child->setScale(1);
    child->setIgnoreAnchorPointForPosition(true);
    // The corner now sits at (100, 50) in the parent, which is (60, 35) in the world. With the
    // anchor still in force it would be 20 left and 10 down of that, at (50, 30) in the world.
    expectNear(child->convertToWorldSpace(Vec2::ZERO), Vec2(60, 35));

    // Scale on one axis only.
    child->setIgnoreAnchorPointForPosition(false);
    child->setScaleX(3.0f);
    child->setScaleY(-1.0f);
    // The offset (1, 1) becomes (3, -1) by the child's scales and (1.5, -0.5) by the parent's,
    // added to (60, 35).
    expectNear(child->convertToWorldSpaceAR(Vec2(1, 1)), Vec2(61.5f, 34.5f));

    // The model-view of the last visit matches the node-to-world transform.
    frame();
    Mat4 world = child->getNodeToWorldTransform();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(child->getModelViewTransform().m[i], world.m[i], 1e-4f);
}

// The visit's shortcut for a node's own (planar) transform gives the full
// product, whatever the parent holds; it may write over the parent.
TEST_F(SceneTest, PlanarTransformProductMatchesTheFullProduct)
{
    Mat4 general;
    // Gives 16 different entries, none of them zero, so a shortcut that relies on zeros or ones in
    // the parent would fail.
    for (int i = 0; i < 16; ++i) general.m[i] = 0.37f * float(i + 1) - 2.5f;
    Mat4 projection;
    projection.m[0] = 2.0f / 1136.0f;
    projection.m[5] = 2.0f / 640.0f;
    projection.m[10] = -1.0f / 1024.0f;
    projection.m[12] = -1.0f;
    projection.m[13] = -1.0f;
    const Mat4 parents[] = {Mat4(), general, projection};

    Node* node = Node::create();
    node->setContentSize(Size(48, 30));
    node->setAnchorPoint(Vec2(0.25f, 0.75f));
    node->setPosition(Vec2(-13.5f, 402.25f));
    struct Look {
        float rotation, scaleX, scaleY;
    };
    const Look looks[] = {{0.0f, 1.0f, 1.0f}, {33.0f, 0.8f, -1.25f}, {-270.0f, 3.0f, 0.5f}};
    for (const Look& look : looks) {
        node->setRotation(look.rotation);
        node->setScale(look.scaleX, look.scaleY);
        // Has to be fetched after the setters, as the matrix is worked out from the current
        // rotation and scale.
        const Mat4& planar = node->getNodeToParentTransform();
        for (const Mat4& parent : parents) {
            const Mat4 full = parent * planar;
            Mat4 shortcut;
            parent.multiplyPlanar(planar, shortcut);
            Mat4 inPlace = parent;
            // Source and target are the same matrix, so the product must not read an entry after
            // writing its new value.
            inPlace.multiplyPlanar(planar, inPlace);
            for (int i = 0; i < 16; ++i) {
                // Compared exactly, without a tolerance. Adding the same terms in another order
                // can round differently, so a change to either product may break this even if the
                // maths is right.
                EXPECT_EQ(shortcut.m[i], full.m[i]) << "entry " << i << ", rotation " << look.rotation;
                EXPECT_EQ(inPlace.m[i], full.m[i]) << "entry " << i << ", rotation " << look.rotation;
            }
        }
    }
}

// --- colour and opacity ---------------------------------------------------------------------

TEST_F(SceneTest, CascadingOpacityAndColour)
{
    Node* parent = Node::create();
    Node* child = Node::create();
    Node* grandchild = Node::create();
    child->addChild(grandchild);
    parent->addChild(child);

    parent->setOpacity(128);
    // The parent's value of 128 is set but not passed on until cascading is switched on.
    EXPECT_EQ(child->getDisplayedOpacity(), 255) << "no cascading by default";

    parent->setCascadeOpacityEnabled(true);
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
    EXPECT_EQ(child->getOpacity(), 255) << "the real value stays";
    EXPECT_EQ(grandchild->getDisplayedOpacity(), 255) << "the child itself does not cascade";

    child->setCascadeOpacityEnabled(true);
    // Both values now apply: 128 * 128 / 255 = 64.25, which reads 64. The grandchild's own 255
    // leaves that unchanged.
    child->setOpacity(128);
    EXPECT_EQ(child->getDisplayedOpacity(), 64);
    EXPECT_EQ(grandchild->getDisplayedOpacity(), 64);

    Node* late = Node::create();
    parent->addChild(late);
    EXPECT_EQ(late->getDisplayedOpacity(), 128) << "a child added later takes the cascade";

    // Switching off has to refresh the whole subtree. The child falls back to its own 128 and, as
    // it still cascades itself, hands that to the grandchild.
    parent->setCascadeOpacityEnabled(false);
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
    EXPECT_EQ(grandchild->getDisplayedOpacity(), 128);
    EXPECT_EQ(late->getDisplayedOpacity(), 255);

    // A child moved from a cascading parent to a plain one shows its own value.
    Node* other = Node::create();
    // Brings the late child down to 128 again, so that the 255 checked after the move shows a real
    // reset.
    parent->setCascadeOpacityEnabled(true);
    // Carries the node from one parent to the other, so that it does not depend on the pool while
    // it has none.
    late->retain();
    late->removeFromParent();
    other->addChild(late);
    late->release();
    EXPECT_EQ(late->getDisplayedOpacity(), 255);

    parent->setCascadeColorEnabled(true);
    parent->setColor(Color3B(255, 128, 0));
    child->setColor(Color3B(128, 255, 255));
    // Each channel is multiplied on its own and divided by 255: 255 * 128, 128 * 255 and 0 * 255
    // give 128, 128 and 0. As with opacity, the child's own colour is left alone.
    EXPECT_EQ(child->getDisplayedColor(), Color3B(128, 128, 0));
    EXPECT_EQ(child->getColor(), Color3B(128, 255, 255));
}

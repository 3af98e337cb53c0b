// The headless frame step with a large scene: 10,000 nodes, 500 of them
// running actions. Target: at most 1 ms per frame on one core. The figure to
// compare is the counter frame_ms (mean main-thread CPU time of one
// stepFrame; frame_wall_ms beside it). In the same scene, one mouse move
// delivered to 20 scene-graph listeners (mouse_move_ms), with and without a
// tree change before each move.

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "benchsupport.h"
#include "cocos2d.h"
#include "base/director.h"

using namespace cocos2d;

namespace {

constexpr int kNodes = 10000;
constexpr int kActions = 500;
constexpr int kNodesPerLayer = 100;

// 100 layers of 100 nodes each, with mixed z orders; every 20th node walks
// back and forth for ever.
Scene* buildScene()
{
    Scene* scene = Scene::create();
    int created = 0;
    int running = 0;
    while (created < kNodes) {
        Layer* layer = Layer::create();
        scene->addChild(layer, created % 3);
        for (int i = 0; i < kNodesPerLayer && created < kNodes; ++i, ++created) {
            Node* node = Node::create();
            node->setContentSize(Size(48, 32));
            node->setAnchorPoint(Vec2(0.5f, 0.5f));
            node->setPosition(Vec2(static_cast<float>(i * 8), static_cast<float>(created / kNodesPerLayer * 6)));
            layer->addChild(node, (i * 7) % 11 - 5);
            if (created % (kNodes / kActions) == 0 && running < kActions) {
                auto* walk = Sequence::create(MoveBy::create(0.5f, Vec2(48, 0)), MoveBy::create(0.5f, Vec2(-48, 0)),
                                              nullptr);
                node->runAction(RepeatForever::create(walk));
                ++running;
            }
        }
    }
    return scene;
}

void BM_FrameStep(benchmark::State& state)
{
    Director::destroyInstance();
    Director* director = Director::getInstance();
    director->runWithScene(buildScene());
    director->stepFrame(0.0f);

    const float dt = 1.0f / 60.0f;
    benchsupport::Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        director->stepFrame(dt);
        watch.stop();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["frame_ms"] = iterations > 0 ? watch.cpuMs() / iterations : 0.0;
    state.counters["frame_wall_ms"] = iterations > 0 ? watch.wallMs() / iterations : 0.0;
    state.counters["target_ms"] = 1.0;
    state.counters["nodes"] = kNodes;
    state.counters["actions"] = static_cast<double>(director->getActionManager()->getNumberOfRunningActions());
    Director::destroyInstance();
}

constexpr int kMouseListeners = 20;

// The frame-step scene with mouse listeners on nodes spread over it, as a
// screen of buttons over a busy world would have.
Director* startMouseScene(std::vector<Node*>& listenerNodes, int& moves)
{
    Director::destroyInstance();
    Director* director = Director::getInstance();
    Scene* scene = buildScene();
    director->runWithScene(scene);
    director->stepFrame(0.0f);
    const auto& layers = scene->getChildren();
    for (int i = 0; i < kMouseListeners; ++i) {
        Node* layer = layers.at((i * 37) % layers.size());
        Node* node = layer->getChildren().at((i * 13) % layer->getChildren().size());
        auto* listener = EventListenerMouse::create();
        listener->onMouseMove = [&moves](EventMouse*) { ++moves; };
        director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, node);
        listenerNodes.push_back(node);
    }
    return director;
}

// Delivery of one mouse move to the scene-graph listeners. Figure: mouse_move_ms,
// the mean main-thread CPU time of one dispatch (mouse_move_wall_ms beside it).
// With treeChange a node is added and removed before every move (as effects
// come and go), so the listener order is rebuilt each time.
void measureMouseMove(benchmark::State& state, bool treeChange)
{
    std::vector<Node*> listenerNodes;
    int moves = 0;
    Director* director = startMouseScene(listenerNodes, moves);
    Scene* scene = director->getRunningScene();
    Node* effect = Node::create();
    effect->retain();
    EventMouse event(EventMouse::MouseEventType::MOUSE_MOVE);
    event.setCursorPosition(100.0f, 100.0f);
    benchsupport::Stopwatch watch;
    for (auto _ : state) {
        if (treeChange) {
            scene->addChild(effect, 1);
            scene->removeChild(effect, false);
        }
        watch.start();
        director->getEventDispatcher()->dispatchEvent(&event);
        watch.stop();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["mouse_move_ms"] = iterations > 0 ? watch.cpuMs() / iterations : 0.0;
    state.counters["mouse_move_wall_ms"] = iterations > 0 ? watch.wallMs() / iterations : 0.0;
    state.counters["nodes"] = kNodes;
    state.counters["listeners"] = kMouseListeners;
    benchmark::DoNotOptimize(moves);
    effect->release();
    Director::destroyInstance();
}

void BM_MouseMove(benchmark::State& state)
{
    measureMouseMove(state, false);
}

void BM_MouseMoveAfterTreeChange(benchmark::State& state)
{
    measureMouseMove(state, true);
}

} // namespace

BENCHMARK(BM_FrameStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MouseMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MouseMoveAfterTreeChange)->Unit(benchmark::kMicrosecond);

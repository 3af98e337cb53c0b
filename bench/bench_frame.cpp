// The headless frame step with a large scene: 10,000 nodes, 500 of them
// running actions. Target: at most 1 ms per frame on one core. The figure to
// compare is the counter frame_ms (mean wall time of one stepFrame).

#include <benchmark/benchmark.h>

#include <chrono>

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
    double totalMs = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        director->stepFrame(dt);
        auto end = std::chrono::steady_clock::now();
        totalMs += std::chrono::duration<double, std::milli>(end - start).count();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["frame_ms"] = iterations > 0 ? totalMs / iterations : 0.0;
    state.counters["target_ms"] = 1.0;
    state.counters["nodes"] = kNodes;
    state.counters["actions"] = static_cast<double>(director->getActionManager()->getNumberOfRunningActions());
    Director::destroyInstance();
}

} // namespace

BENCHMARK(BM_FrameStep)->Unit(benchmark::kMillisecond);

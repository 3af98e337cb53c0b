// The draw pass over 5,000 sprites from 4 textures (headless view: the same
// pass and command list the GL view submits): one layer per texture, and the
// random-order scene (one parent, textures in random order, the bad case for
// batching by texture). Targets: at most 8 draw calls and at most 2 ms of CPU
// for the pass. Figures: draw_calls and draw_pass_ms (mean main-thread CPU
// time of clear + visit + render per frame; draw_pass_wall_ms beside it).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "benchsupport.h"
#include "cocos2d.h"

using namespace cocos2d;

namespace {

constexpr int kSprites = 5000;
constexpr int kTextures = 4;

Texture2D* solidTexture(int side, GLubyte shade)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(side * side * 4), shade);
    auto* texture = new Texture2D();
    texture->initWithData(pixels.data(), static_cast<ssize_t>(pixels.size()), Texture2D::PixelFormat::RGBA8888, side,
                          side, Size(static_cast<float>(side), static_cast<float>(side)), true);
    texture->autorelease();
    return texture;
}

// One layer per texture, 1,250 sprites each, spread over the 960 x 640 view
// (every sprite is visible, so none is culled).
std::vector<Sprite*> buildLayeredScene(Scene* scene)
{
    std::vector<Sprite*> sprites;
    for (int t = 0; t < kTextures; ++t) {
        Texture2D* texture = solidTexture(32, static_cast<GLubyte>(60 * t + 20));
        Layer* layer = Layer::create();
        scene->addChild(layer, t);
        for (int i = 0; i < kSprites / kTextures; ++i) {
            Sprite* sprite = Sprite::createWithTexture(texture);
            sprite->setPosition(Vec2(static_cast<float>((i * 37) % 940 + 10), static_cast<float>((i * 53) % 620 + 10)));
            layer->addChild(sprite, i % 5);
            sprites.push_back(sprite);
        }
    }
    return sprites;
}

// All 5,000 under one parent, each of a random texture at a random place.
std::vector<Sprite*> buildRandomOrderScene(Scene* scene)
{
    std::vector<Texture2D*> textures;
    for (int t = 0; t < kTextures; ++t) textures.push_back(solidTexture(32, static_cast<GLubyte>(60 * t + 20)));
    Node* parent = Node::create();
    scene->addChild(parent);
    uint32_t seed = 1;
    const auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    std::vector<Sprite*> sprites;
    for (int i = 0; i < kSprites; ++i) {
        Sprite* sprite = Sprite::createWithTexture(textures[next(kTextures)]);
        sprite->setPosition(Vec2(static_cast<float>(next(940) + 10), static_cast<float>(next(620) + 10)));
        parent->addChild(sprite);
        sprites.push_back(sprite);
    }
    return sprites;
}

void runDrawPass(benchmark::State& state, std::vector<Sprite*> (*build)(Scene*), bool moving)
{
    Director::destroyInstance();
    Director* director = Director::getInstance();
    director->setOpenGLView(GLViewHeadless::createWithRect("bench", Rect(0, 0, 960, 640)));
    Scene* scene = Scene::create();
    std::vector<Sprite*> sprites = build(scene);
    director->runWithScene(scene);
    director->stepFrame(0.0f);

    Renderer* renderer = director->getRenderer();
    benchsupport::Stopwatch watch;
    float wobble = 0.0f;
    for (auto _ : state) {
        if (moving) {
            // Every sprite moves: every transform is recomputed in the pass.
            wobble = wobble > 0.0f ? 0.0f : 1.0f;
            state.PauseTiming();
            for (Sprite* s : sprites) s->setPositionX(s->getPositionX() + (wobble > 0.0f ? 1.0f : -1.0f));
            state.ResumeTiming();
        }
        watch.start();
        renderer->clear();
        scene->visit(renderer, Mat4::IDENTITY, 0);
        renderer->render();
        watch.stop();
        benchmark::DoNotOptimize(renderer->getDrawnQuads());
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["draw_pass_ms"] = iterations > 0 ? watch.cpuMs() / iterations : 0.0;
    state.counters["draw_pass_wall_ms"] = iterations > 0 ? watch.wallMs() / iterations : 0.0;
    state.counters["target_ms"] = 2.0;
    state.counters["draw_calls"] = static_cast<double>(renderer->getDrawnBatches());
    state.counters["target_draw_calls"] = 8;
    state.counters["quads"] = static_cast<double>(renderer->getDrawnQuads());
    Director::destroyInstance();
}

void BM_DrawPassStatic(benchmark::State& state) { runDrawPass(state, buildLayeredScene, false); }
void BM_DrawPassAllMoving(benchmark::State& state) { runDrawPass(state, buildLayeredScene, true); }
void BM_DrawPassRandomOrder(benchmark::State& state) { runDrawPass(state, buildRandomOrderScene, true); }

} // namespace

BENCHMARK(BM_DrawPassStatic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawPassAllMoving)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawPassRandomOrder)->Unit(benchmark::kMillisecond);

// The draw pass over 5,000 sprites from 4 textures (headless view: the same
// pass and command list the GL view submits). Targets: at most 8 draw calls
// and at most 2 ms of CPU for the pass. Figures: draw_calls and
// draw_pass_ms (mean of clear + visit + render per frame).

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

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
std::vector<Sprite*> buildScene(Scene* scene)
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

void runDrawPass(benchmark::State& state, bool moving)
{
    Director::destroyInstance();
    Director* director = Director::getInstance();
    director->setOpenGLView(GLViewHeadless::createWithRect("bench", Rect(0, 0, 960, 640)));
    Scene* scene = Scene::create();
    std::vector<Sprite*> sprites = buildScene(scene);
    director->runWithScene(scene);
    director->stepFrame(0.0f);

    Renderer* renderer = director->getRenderer();
    double totalMs = 0.0;
    float wobble = 0.0f;
    for (auto _ : state) {
        if (moving) {
            // Every sprite moves: every transform is recomputed in the pass.
            wobble = wobble > 0.0f ? 0.0f : 1.0f;
            state.PauseTiming();
            for (Sprite* s : sprites) s->setPositionX(s->getPositionX() + (wobble > 0.0f ? 1.0f : -1.0f));
            state.ResumeTiming();
        }
        auto start = std::chrono::steady_clock::now();
        renderer->clear();
        scene->visit(renderer, Mat4::IDENTITY, 0);
        renderer->render();
        auto end = std::chrono::steady_clock::now();
        totalMs += std::chrono::duration<double, std::milli>(end - start).count();
        benchmark::DoNotOptimize(renderer->getDrawnQuads());
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["draw_pass_ms"] = iterations > 0 ? totalMs / iterations : 0.0;
    state.counters["target_ms"] = 2.0;
    state.counters["draw_calls"] = static_cast<double>(renderer->getDrawnBatches());
    state.counters["target_draw_calls"] = 8;
    state.counters["quads"] = static_cast<double>(renderer->getDrawnQuads());
    Director::destroyInstance();
}

void BM_DrawPassStatic(benchmark::State& state) { runDrawPass(state, false); }
void BM_DrawPassAllMoving(benchmark::State& state) { runDrawPass(state, true); }

} // namespace

BENCHMARK(BM_DrawPassStatic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawPassAllMoving)->Unit(benchmark::kMillisecond);

#pragma once
// A fresh Director with a 960 x 640 headless view and a running scene for
// each drawing test; textures made in memory with one solid colour.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cocos2d.h"

namespace rendertest {

// A solid texture of w x h pixels, autoreleased; `key` becomes its path
// (the records' texture key).
inline cocos2d::Texture2D* solidTexture(int w, int h, cocos2d::Color4B color, const std::string& key = "",
                                        bool premultiplied = true)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(w * h * 4));
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = color.r;
        pixels[i + 1] = color.g;
        pixels[i + 2] = color.b;
        pixels[i + 3] = color.a;
    }
    auto* texture = new cocos2d::Texture2D();
    texture->initWithData(pixels.data(), static_cast<ssize_t>(pixels.size()), cocos2d::Texture2D::PixelFormat::RGBA8888,
                          w, h, cocos2d::Size(static_cast<float>(w), static_cast<float>(h)), premultiplied);
    texture->setPath(key);
    texture->autorelease();
    return texture;
}

// Whether every quad's vertices carry one slot whose texture in its batch is
// the texture of the command that drew the quad, and the batches cover the
// quads in order.
inline ::testing::AssertionResult slotsMatchTheRecords(const cocos2d::Renderer& renderer)
{
    const auto& batches = renderer.getBatches();
    const auto& slots = renderer.getVertexSlots();
    if (slots.size() != renderer.getVertices().size() * 4) return ::testing::AssertionFailure() << "slot count";
    size_t quad = 0;
    size_t batch = 0;
    for (const auto& record : renderer.getRecords()) {
        for (size_t i = 0; i < record.quadCount; ++i, ++quad) {
            while (batch < batches.size() && quad >= batches[batch].firstQuad + batches[batch].quadCount) ++batch;
            if (batch == batches.size() || quad < batches[batch].firstQuad) {
                return ::testing::AssertionFailure() << "quad " << quad << " is in no batch";
            }
            const float slot = slots[quad * 4];
            for (size_t corner = 1; corner < 4; ++corner) {
                if (slots[quad * 4 + corner] != slot) return ::testing::AssertionFailure() << "quad " << quad;
            }
            const auto& b = batches[batch];
            const int index = static_cast<int>(slot);
            if (b.textureCount == 0 && slot == 0.0f) continue;  // untextured
            if (index < 0 || index >= b.textureCount || b.textures[index] != record.texture) {
                return ::testing::AssertionFailure() << "quad " << quad << " has slot " << slot;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

class DrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cocos2d::Director::destroyInstance();
        director = cocos2d::Director::getInstance();
        view = cocos2d::GLViewHeadless::createWithRect("draw test", cocos2d::Rect(0, 0, 960, 640));
        director->setOpenGLView(view);
        scene = cocos2d::Scene::create();
        director->runWithScene(scene);
        frame();
        _savedPaths = cocos2d::FileUtils::getInstance()->getSearchPaths();
        cocos2d::FileUtils::getInstance()->setSearchPaths({std::string(QUENMAR_TEST_DATA) + "/"});
    }

    void TearDown() override
    {
        cocos2d::FileUtils::getInstance()->setSearchPaths(_savedPaths);
        cocos2d::Director::destroyInstance();
        cocos2d::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    void frame(float dt = 0.0f) { director->stepFrame(dt); }
    cocos2d::Renderer* renderer() const { return director->getRenderer(); }
    const std::vector<cocos2d::Renderer::Record>& records() const { return renderer()->getRecords(); }

    // The owners' names in draw order.
    std::vector<std::string> drawnNames() const
    {
        std::vector<std::string> names;
        for (const auto& r : records()) names.push_back(r.owner ? r.owner->getName() : "?");
        return names;
    }

    cocos2d::Director* director = nullptr;
    cocos2d::GLViewHeadless* view = nullptr;
    cocos2d::Scene* scene = nullptr;

private:
    std::vector<std::string> _savedPaths;
};

} // namespace rendertest

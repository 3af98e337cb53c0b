#pragma once
// The world set-up for effect animations and skill sequencers: the effect
// files of effectfiles.h with their folder as the resource root, a 20 x 20
// open map (960 x 640 pixels) and the ghost manager attached to the scene's
// ghost layer. Ghosts are doubles with a sprite the tests place and a cell
// they set.

#include <memory>
#include <string>
#include <vector>

#include "assets/cachemanager.h"
#include "effectfiles.h"
#include "framestepping.h"
#include "tempfolder.h"
#include "world/effectskill.h"
#include "world/ghostmanager.h"
#include "world/pixeseffect.h"
#include "world/pixesghost.h"
#include "worldfixture.h"

namespace worldtest {

// A ghost with a sprite on the layer and a cell, both set by the tests.
class PlacedGhost : public PixesGhost
{
public:
    explicit PlacedGhost(NetGhost* record) : PixesGhost(record)
    {
        sprite = cocos2d::Sprite::create();
        sprite->retain();
    }
    ~PlacedGhost() override
    {
        sprite->removeFromParent();
        sprite->release();
    }
    cocos2d::Sprite* getSprite() override { return sprite; }
    void setLogicPosition(unsigned x, unsigned y) override
    {
        cellX = x;
        cellY = y;
    }
    unsigned getLogicX() const override { return cellX; }
    unsigned getLogicY() const override { return cellY; }
    void attach(cocos2d::Node* parent) override
    {
        if (!sprite->getParent()) parent->addChild(sprite);
    }
    void detach() override { sprite->removeFromParent(); }

private:
    cocos2d::Sprite* sprite = nullptr;
    unsigned cellX = 0;
    unsigned cellY = 0;
};

class EffectTest : public WorldTest, protected EffectFiles {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        paths.redirect(files.path(), files.path());
        map = installMap(20, 20);
        GhostManager::getInstance()->attach(layer);
        GhostManager::getInstance()->setGhostFactory([](int16_t, NetGhost* record) -> std::unique_ptr<PixesGhost> {
            return std::make_unique<PlacedGhost>(record);
        });
    }

    void TearDown() override
    {
        resetWorld();
        NetClient::getInstance()->changeMap(nullptr);
        CacheManager::getInstance()->releaseAll();
        director->getTextureCache()->removeAllTextures();
        paths.restore();
        WorldTest::TearDown();
    }

    // A ghost at cell (x, y) whose sprite stands at the cell's pixel.
    PlacedGhost* addPlaced(int id, int x, int y)
    {
        addGhost(uint32_t(id), 502, x, y);
        auto* ghost = static_cast<PlacedGhost*>(GhostManager::getInstance()->getPixesGhostByID(id));
        ghost->setLogicPosition(unsigned(x), unsigned(y));
        ghost->getSprite()->setPosition(cellPixel(x, y));
        return ghost;
    }

    void moveGhost(PlacedGhost* ghost, int x, int y)
    {
        ghost->setLogicPosition(unsigned(x), unsigned(y));
        ghost->getSprite()->setPosition(cellPixel(x, y));
    }

    static cocos2d::Vec2 cellPixel(int x, int y)
    {
        return NetClient::getInstance()->logicPosToPixesPos(uint32_t(x), uint32_t(y));
    }

    // A game frame: the clock moves on, the Director steps and the manager
    // renders in full, as the game scene does.
    void gameFrame(float dt = 1.0f / 30.0f)
    {
        frame(dt);
        GhostManager::getInstance()->onRender(true, dt);
    }

    // The draw record of a node's quad in the last frame, or null.
    const cocos2d::Renderer::Record* recordOf(const cocos2d::Node* owner) const
    {
        for (const auto& record : director->getRenderer()->getRecords()) {
            if (record.owner == owner) return &record;
        }
        return nullptr;
    }

    testsupport::FilePathsRedirect paths;
    PixesMap* map = nullptr;
};

} // namespace worldtest

#pragma once
// The world set-up for effect animations and skill sequencers: effect frame
// tables (plists of eight directions), effect records and pictures written
// into a temporary resource folder, a 20 x 20 open map (960 x 640 pixels) and
// the ghost manager attached to the scene's ghost layer. Ghosts are doubles
// with a sprite the tests place and a cell they set.

#include <memory>
#include <string>
#include <vector>

#include "assets/binmanager.h"
#include "assets/cachemanager.h"
#include "assets/downmanager.h"
#include "framestepping.h"
#include "tempfolder.h"
#include "tilepicturewriter.h"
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

class EffectTest : public WorldTest
{
protected:
    // Frames of the plist tables, pixels of one frame.
    static constexpr int FRAMES = 10;
    static constexpr int CELL = 4;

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

    // A frame table plist for file id: eight directions of frames frames;
    // frame f of direction d lies at (f, d) cells in the sheet, so the shown
    // rectangle tells both.
    void writeTable(int fileId, int frameCount = FRAMES)
    {
        std::string frames;
        auto integer = [](const char* key, int v) {
            return "<key>" + std::string(key) + "</key><integer>" + std::to_string(v) + "</integer>";
        };
        for (int d = 0; d < 8; ++d) {
            for (int f = 0; f < frameCount; ++f) {
                frames += "<key>" + std::to_string(d * 10000 + f) + "</key><dict>" + integer("x", f * CELL) +
                          integer("y", d * CELL) + integer("width", CELL) + integer("height", CELL) +
                          integer("offsetX", 0) + integer("offsetY", 0) + integer("originalWidth", CELL) +
                          integer("originalHeight", CELL) + "</dict>";
            }
        }
        const std::string stem = "effect/" + std::to_string(fileId);
        testsupport::writeFile(
            files / (stem + ".plist"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>frames</key>"
            "<dict>" +
                frames +
                "</dict><key>metadata</key><dict><key>format</key><integer>0</integer></dict>"
                "</dict></plist>");
        BinManager::getInstance()->loadPlist(4, stem);
        ASSERT_NE(nullptr, BinManager::getInstance()->getFrameData(4, fileId));
    }

    // The picture of file id in the given form (".jpg" or ".png"); cached
    // when asked, so an effect gets it inside attach.
    void writePicture(int fileId, const std::string& ext, bool cached = true)
    {
        const std::string path = "effect/" + std::to_string(fileId) + ext;
        ASSERT_TRUE(TilePictureWriter::writeJpeg(files / path, FRAMES * CELL, 8 * CELL, 200, 100, 50));
        DownManager::getInstance()->setDownLoadState(path, 4);
        if (cached) ASSERT_NE(nullptr, CacheManager::getInstance()->loadImage(path));
    }

    // Effect id: record "id,0,ticks,steps..." with an optional sound line,
    // its frame table of one frame per step and a cached ".png".
    void addEffect(int effectId, int ticks, const std::vector<int>& steps, const std::string& sound = "",
                   int soundTick = 0, bool picture = true)
    {
        std::string line = std::to_string(effectId) + ",0," + std::to_string(ticks);
        for (int step : steps) line += "," + std::to_string(step);
        BinManager::getInstance()->loadEffectText(line, false);
        if (!sound.empty()) {
            BinManager::getInstance()->loadSoundText(std::to_string(effectId) + "," + sound + "," +
                                                     std::to_string(soundTick));
        }
        writeTable(effectId * 100, int(steps.size()));
        if (picture) writePicture(effectId * 100, ".png");
    }

    static std::vector<int> sequence(int count)
    {
        std::vector<int> out;
        for (int i = 0; i < count; ++i) out.push_back(i);
        return out;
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

    testsupport::TempFolder files{"quenmar-effects"};
    testsupport::FilePathsRedirect paths;
    PixesMap* map = nullptr;
};

} // namespace worldtest

#pragma once
// The own avatar set-up played in the game scene: a SceneGame in place of the
// fixture's plain scene, so the ghost manager goes on its ghost layer and the
// map on its ground layer, the game modules registered with the scripts, and
// the effect files' folder on the search path for pictures. play() steps
// frames as the client plays them: the scene updates and renders the world.

#include <memory>
#include <string>

#include "bindings/luamoduleregister.h"
#include "effectfiles.h"
#include "mainavatarfixture.h"
#include "world/scenegame.h"

namespace worldtest {

class GameSceneTest : public MainAvatarTest, protected EffectFiles {
protected:
    void SetUp() override
    {
        MainAvatarTest::SetUp();
        registerLuaModules(L);
        cocos2d::FileUtils::getInstance()->addSearchPath(files.path(), true);
        GhostManager::getInstance()->detach();
        game = SceneGame::create();
        game->retain();
        director->replaceScene(game);
        play(0.0f);
        ASSERT_EQ(game->getGhostLayer(), GhostManager::getInstance()->getLayer());
    }

    void TearDown() override
    {
        director->replaceScene(cocos2d::Scene::create());
        play(0.0f);
        game->release();
        MainAvatarTest::TearDown();
    }

    // Frames of step seconds until seconds have passed; one frame of 0 for none.
    void play(float seconds, float step = 1.0f / 30.0f)
    {
        if (seconds <= 0.0f) {
            WorldTest::frame(0.0f);
            return;
        }
        for (float t = 0.0f; t + step / 2 < seconds; t += step) {
            getAnimateClock()->total += step;
            WorldTest::frame(step);
        }
    }

    // A picture present and cached.
    void addPicture(const std::string& path)
    {
        ASSERT_TRUE(TilePictureWriter::writeJpeg(files / path, 6, 4, 10, 20, 30));
        ASSERT_NE(nullptr, CacheManager::getInstance()->loadImage(path));
    }

    // An item of the icon on (6, 5), its icon cached and its name asked of the scripts.
    void addItem(int id, int icon)
    {
        addPicture("picicon/00" + std::to_string(icon) + ".png");
        auto record = makeRecord(uint32_t(id), GHOST_TYPE_ITEM, 6, 5);
        record->setNetAttr(2, icon);
        record->setNetAttr(43, 1);
        NetClient::getInstance()->addNetGhost(record.release(), uint32_t(id));
    }

    SceneGame* game = nullptr;
};

} // namespace worldtest

#pragma once
// The own avatar set-up played in the game scene: GameSceneTest puts a
// SceneGame in place of the fixture's plain scene, so the ghost manager goes
// on its ghost layer and the map on its ground layer, registers the game
// modules with the scripts and puts the effect files' folder on the search
// path for pictures; play() steps frames as the client plays them.
//
// RemovalSceneTest is that world for tests where script code removes what the
// world is working on: the functions the world calls by name answer 0, a
// monster stands by at (12, 8), and the script function remove_it runs one
// kind of removal the first time it is called; expectRemovedAndFramesGoOn
// then checks that what was removed is gone and drawn nowhere, and that the
// world goes on drawing what was not removed.

#include <memory>
#include <set>
#include <string>

#include "bindings/luamoduleregister.h"
#include "effectfiles.h"
#include "mainavatarfixture.h"
#include "world/pixeseffect.h"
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

// What the removing script code takes away.
enum class Removal {
    Object,    // the ghost in question: GhostManager:remPixesGhost, then NetClient:remNetGhostByID
    AllGhosts, // NetClient:remAllNetGhost
    Map,       // NetClient:changeMap(nil)
    Client,    // NetClient:initClient (the map and the own role)
};

// Functions the world calls by name.
constexpr const char* kNamedFunctions[] = {
    "check_touch_pos",   "show_monster_title", "show_ghost_vesk_hp", "set_blood_pos", "show_npc_flags",
    "show_player_title", "show_ghost_name",    "set_relive_time",    "set_item_name", "handleTouchPixels",
    "play_effect_sound", "visit_ghost",        "part_listener",
};

inline std::string removalName(Removal removal)
{
    switch (removal) {
    case Removal::Object:
        return "theObject";
    case Removal::AllGhosts:
        return "allGhosts";
    case Removal::Map:
        return "theMap";
    case Removal::Client:
        return "initClient";
    }
    return "";
}

class RemovalSceneTest : public GameSceneTest {
public:
    using GameSceneTest::game;
    using GameSceneTest::play;

    static constexpr int OBJECT = 40;
    static constexpr int BYSTANDER = 300;
    static constexpr int OWN_ROLE = int(OWN);

    void SetUp() override
    {
        GameSceneTest::SetUp();
        run("gm = cc.GhostManager:getInstance() client = cc.NetClient:getInstance() removals = 0");
        for (const char* name : kNamedFunctions) run(std::string("function ") + name + "() return 0 end");
        bystander = addAvatar(BYSTANDER, GHOST_TYPE_MONSTER, 12, 8);
    }

    // Defines remove_it(): it counts its calls in the global removals, runs
    // the removal on the first and answers answer.
    void defineRemover(Removal removal, int object, int answer = 0)
    {
        const std::string id = std::to_string(object);
        std::string code;
        switch (removal) {
        case Removal::Object:
            code = "gm:remPixesGhost(" + id + ") client:remNetGhostByID(" + id + ")";
            break;
        case Removal::AllGhosts:
            code = "client:remAllNetGhost()";
            break;
        case Removal::Map:
            code = "client:changeMap(nil)";
            break;
        case Removal::Client:
            code = "client:initClient()";
            break;
        }
        run("function remove_it() removals = removals + 1 if removals == 1 then " + code + " end return " +
            std::to_string(answer) + " end");
    }

    static PixesMainAvatar* own() { return GhostManager::getInstance()->getMainAvatar(); }
    void addOwnRole() { addOwn(5, 5); }

    // A monster (or another type) at (6, 5) of the test's own look.
    void addObjectAvatar(int type, const std::vector<std::pair<int16_t, cocos2d::Value>>& more = {})
    {
        addAvatar(OBJECT, type, 6, 5, Looks{}, more);
    }

    // Nodes the last frame drew on the ghost layer that belong to no listed
    // ghost and no listed effect.
    int strayDrawings() const
    {
        GhostManager* manager = GhostManager::getInstance();
        std::set<cocos2d::Node*> listed;
        for (int id : {int(OWN), OBJECT, BYSTANDER}) {
            if (PixesGhost* ghost = manager->getPixesGhostByID(id)) listed.insert(ghost->getSprite());
        }
        for (size_t i = 0; i < manager->effectCount(); ++i) listed.insert(manager->getEffect(i)->getSprite());
        int stray = 0;
        for (const auto& record : director->getRenderer()->getRecords()) {
            for (cocos2d::Node* node = record.owner; node && node->getParent(); node = node->getParent()) {
                if (node->getParent() == game->getGhostLayer()) {
                    if (!listed.count(node)) ++stray;
                    break;
                }
            }
        }
        return stray;
    }

    int drawnOnGround() const
    {
        int drawn = 0;
        for (const auto& record : director->getRenderer()->getRecords()) {
            for (cocos2d::Node* node = record.owner; node; node = node->getParent()) {
                if (node == game->getGroundLayer()) ++drawn;
            }
        }
        return drawn;
    }

    // What the removal took away (the ghost object, or the map) is gone and
    // not drawn; with a map again the frames go on drawing the bystander
    // (unless every ghost went).
    void expectRemovedAndFramesGoOn(Removal removal, int object)
    {
        NetClient* client = NetClient::getInstance();
        GhostManager* manager = GhostManager::getInstance();
        if (removal == Removal::Object || removal == Removal::AllGhosts) {
            EXPECT_EQ(nullptr, manager->getPixesGhostByID(object));
            EXPECT_EQ(nullptr, client->getGhostByID(uint32_t(object)));
        } else {
            EXPECT_EQ(nullptr, client->getMap());
            EXPECT_EQ(0, drawnOnGround());
            EXPECT_EQ(0, game->getGroundLayer()->getChildrenCount());
        }
        EXPECT_EQ(0, strayDrawings()) << "nothing of a removed ghost is drawn";

        if (!client->getMap()) installMap(32, 16);
        play(0.2f);
        EXPECT_EQ(0, strayDrawings());
        if (removal != Removal::AllGhosts) {
            ASSERT_EQ(bystander, manager->getPixesAvatarByID(BYSTANDER));
            EXPECT_FALSE(drawnParts(bystander).empty()) << "the frames go on";
        }
    }

    PixesAvatar* bystander = nullptr;
};

} // namespace worldtest

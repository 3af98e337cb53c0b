#pragma once
// The world set-up with real avatars: the avatar animation set written at
// build time (tools/animfixtures, AvatarSheetWriter) on the search path, its
// frame tables loaded, textures read by the test loader, a 32 x 16 open map (the whole of it in view),
// and the ghost manager attached to the scene's ghost layer. frame() also
// runs the manager's full render, as the game scene does each frame.

#include <string>
#include <vector>

#include "assets/animateclock.h"
#include "assets/animateinfo.h"
#include "assets/animateinfocache.h"
#include "assets/binmanager.h"
#include "avatarsheetwriter.h"
#include "core/systemutil.h"
#include "syncanimresourceloader.h"
#include "world/pixesavatar.h"
#include "worldfixture.h"

namespace worldtest {

// Looks of parts 0 to 3 and 5 to 8 (record attributes 2 to 5 and 55 to 58).
struct Looks {
    int body = 10;
    int weapon = 0;
    int mount = 0;
    int wing = 0;
    int vesk[4] = {0, 0, 0, 0};
};

class AvatarTest : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        savedPaths = cocos2d::FileUtils::getInstance()->getSearchPaths();
        cocos2d::FileUtils::getInstance()->setSearchPaths({fixtureDir() + "/"});
        AnimResourceLoader::setCurrent(&loader);
        // The first table of a (type, id) wins, so each test loading them again is harmless.
        for (int part = 0; part < PixesAvatar::PART_COUNT; ++part) {
            BinManager::getInstance()->loadBiz(part, AvatarSheetWriter::tablePath(part));
        }
        map = installMap(32, 16);
        GhostManager::getInstance()->attach(layer);
    }

    void TearDown() override
    {
        resetWorld();
        for (const char* name : {"G_RoleSimple", "G_show_BianShenRole", "G_MonPerformanceModel"}) {
            run(std::string(name) + " = nil");
        }
        NetClient::getInstance()->changeMap(nullptr);
        AnimateInfoCache::getInstance()->releaseUnused(false);
        AnimResourceLoader::setCurrent(nullptr);
        cocos2d::FileUtils::getInstance()->setSearchPaths(savedPaths);
        WorldTest::TearDown();
    }

    static std::string fixtureDir() { return std::string(QUENMAR_BINARY_DIR) + "/animfixtures"; }

    // One frame of dt seconds: the game and cache clocks move on, the
    // Director steps, then the ghosts render.
    void frame(float dt = 1.0f / 60.0f)
    {
        getAnimateClock()->total += dt;
        WorldTest::frame(dt);
        GhostManager::getInstance()->onRender(true, dt);
    }

    // Frames of step seconds until seconds have passed.
    void runFor(float seconds, float step)
    {
        for (float t = 0.0f; t + step / 2 < seconds; t += step) frame(step);
    }

    static Looks ninePartLooks() { return Looks{10, 20, 0, 40, {50, 60, 70, 80}}; }

    // A ghost of type at (x, y) with the looks, attached through the client
    // and the manager.
    PixesAvatar* addAvatar(int id, int type, int x, int y, const Looks& looks = Looks{},
                           const std::vector<std::pair<int16_t, cocos2d::Value>>& more = {})
    {
        auto record = makeRecord(uint32_t(id), type, x, y);
        record->setNetAttr(2, looks.body);
        record->setNetAttr(3, looks.weapon);
        record->setNetAttr(4, looks.mount);
        record->setNetAttr(5, looks.wing);
        for (int i = 0; i < 4; ++i) record->setNetAttr(int16_t(55 + i), looks.vesk[i]);
        for (const auto& attr : more) setAttr(record.get(), attr.first, attr.second);
        NetClient::getInstance()->addNetGhost(record.release(), uint32_t(id));
        return GhostManager::getInstance()->getPixesAvatarByID(id);
    }

    static NetGhost* recordOf(PixesAvatar* avatar) { return avatar->getNetGhost(); }

    // Writes a value of the kind it holds; a null value writes nothing.
    static void setAttr(NetGhost* record, int16_t id, const cocos2d::Value& value)
    {
        using Type = cocos2d::Value::Type;
        switch (value.getType()) {
        case Type::NONE:
            break;
        case Type::BOOLEAN:
            record->setNetAttr(uint16_t(id), value.asBool());
            break;
        case Type::FLOAT:
        case Type::DOUBLE:
            record->setNetAttr(uint16_t(id), value.asDouble());
            break;
        case Type::STRING:
            record->setNetAttr(uint16_t(id), value.asString());
            break;
        default:
            record->setNetAttr(uint16_t(id), value.asInt());
            break;
        }
    }

    // The key of a part's chosen animation, "" when it has none.
    static std::string keyOf(PixesAvatar* avatar, int part)
    {
        AnimateInfo* info = avatar->getPartInfo(part);
        return info ? info->getKey() : "";
    }

    // The part index of each drawn quad of the avatar's parts, in draw order.
    std::vector<int> drawnParts(PixesAvatar* avatar) const
    {
        std::vector<int> out;
        for (const auto& record : director->getRenderer()->getRecords()) {
            for (int part = 0; part < PixesAvatar::PART_COUNT; ++part) {
                if (record.owner && record.owner == avatar->getDressSprite(uint16_t(part))) out.push_back(part);
            }
        }
        return out;
    }

    const cocos2d::Renderer::Record* recordOf(cocos2d::Node* owner) const
    {
        for (const auto& record : director->getRenderer()->getRecords()) {
            if (record.owner == owner) return &record;
        }
        return nullptr;
    }

    cocos2d::Vec2 cellPixel(int x, int y) const
    {
        return NetClient::getInstance()->logicPosToPixesPos(uint32_t(x), uint32_t(y));
    }

    SyncAnimResourceLoader loader;
    PixesMap* map = nullptr;

private:
    std::vector<std::string> savedPaths;
};

} // namespace worldtest

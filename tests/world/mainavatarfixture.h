#pragma once
// The own avatar tests: the avatar set-up with a real PixesMainAvatar (its
// lock flag within reach), maps with chosen blocked cells, the own role filed
// with the client, and the script events the own avatar raises recorded.
// step() also counts the frame as the game scene does.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "avatarfixture.h"
#include "world/pixesmainavatar.h"

namespace worldtest {

// The own avatar with its lock flag, which a locking buff sets in the game.
class LockableMainAvatar : public PixesMainAvatar {
public:
    using PixesMainAvatar::PixesMainAvatar;
    void setLocked(bool on) { lockBuff = on; }
};

using Cells = std::vector<std::pair<int, int>>;

class MainAvatarTest : public AvatarTest {
protected:
    static constexpr uint32_t OWN = 9;

    void SetUp() override
    {
        AvatarTest::SetUp();
        for (int id : {6, 21, 22, 23, 24, 25, 28, 33, 34}) recordEvent(id);
    }

    void TearDown() override
    {
        for (const char* name : {"G_zhuwang", "G_IsRun", "G_Mobile_mode"}) run(std::string(name) + " = nil");
        AvatarTest::TearDown();
    }

    // Replaces the map with one of width x height cells, the listed ones blocked.
    PixesMap* installMapBlocking(uint16_t width, uint16_t height, const Cells& blocked)
    {
        std::vector<uint8_t> cells(size_t(width) * height);
        for (const auto& cell : blocked) cells[size_t(cell.second) * width + size_t(cell.first)] = 1;
        const MapFileWriter writer(width, height, MapFileWriter::runsOf(cells));
        const std::string bytes = writer.bytes();
        auto made = std::make_unique<PixesMap>();
        EXPECT_TRUE(made->loadMapData(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
        map = made.get();
        NetClient::getInstance()->changeMap(made.release());
        return map;
    }

    // The own role standing on (x, y) with the hit points, attached.
    LockableMainAvatar* addOwn(int x, int y, int64_t hp = 100)
    {
        GhostManager::getInstance()->setGhostFactory([](int16_t type, NetGhost* ghost) -> std::unique_ptr<PixesGhost> {
            if (type == GHOST_TYPE_MAIN_PLAYER) return std::make_unique<LockableMainAvatar>(ghost);
            return GhostManager::makeGhost(type, ghost);
        });
        addAvatar(int(OWN), GHOST_TYPE_MAIN_PLAYER, x, y, Looks{}, {{NetGhost::ATTR_HP, cocos2d::Value(double(hp))}});
        NetClient* client = NetClient::getInstance();
        client->mainId = OWN;
        client->mainGhost = client->getGhostByID(OWN);
        return dynamic_cast<LockableMainAvatar*>(GhostManager::getInstance()->getMainAvatar());
    }

    // One frame as the game scene counts it.
    void step(float dt = 1.0f / 60.0f)
    {
        ++NetClient::getInstance()->frameCounter;
        frame(dt);
    }

    static cocos2d::Vec2 cellOf(PixesAvatar* avatar)
    {
        return cocos2d::Vec2(float(avatar->PAttr(PixesAvatar::PATTR_X)), float(avatar->PAttr(PixesAvatar::PATTR_Y)));
    }

    // The states of the moving actions the own avatar started (event 6), in order.
    static std::vector<int> movesStarted()
    {
        std::vector<int> out;
        for (const auto& call : callsTo("event6")) out.push_back(int(call.args.at(0).number));
        return out;
    }

    // The (a, b, c) arguments of each call of an event raised with three numbers.
    static std::vector<std::vector<int>> numbersOf(int event)
    {
        std::vector<std::vector<int>> out;
        for (const auto& call : callsTo("event" + std::to_string(event))) {
            std::vector<int> args;
            for (const auto& arg : call.args) args.push_back(int(arg.number));
            out.push_back(args);
        }
        return out;
    }

    static int clientAttr(uint16_t i) { return NetClient::getInstance()->getClientAttr(i); }
};

} // namespace worldtest

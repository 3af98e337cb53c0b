// NetClient as the scripts use it: one script session against the loopback
// game server (sending, event 4, listened codes, the ghost queries and
// records, the movement requests), the hand-over of script-made ghosts and
// maps, clients made by `new`, and the edge cases of the API as one table.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "../world/sessionfixture.h"
#include "logcapture.h"
#include "loopbackgame/gamemessages.h"
#include "luanetfixture.h"
#include "net/netghost.h"
#include "world/ghostmanager.h"
#include "world/pixesmap.h"

using loopback::Bytes;
using loopback::GameMessages;

namespace {

using worldtest::joined;
using worldtest::message;

// A ghost announced at a cell with the given hit points, named "g<id>".
Bytes announce(int id, int type, int x, int y, int hp)
{
    // The numbers are attribute ids: 0 is the id, 1 the type, 2 the name, 9 and 10 the cell, 12
    // the hit points. A monster announced with 0 hit points exists but counts as dead in the
    // queries.
    return message(0x7F01, {{0, id}, {1, type}, {2, "g" + std::to_string(id)}, {9, x}, {10, y}, {12, hp}});
}

// NetClient and GhostManager are singletons that outlive a test, so the fixture empties both
// before and after each one. The script globals c, seen and ids are set anew in SetUp and used by
// the scripts of the tests.
class LuaNetClientTest : public LuaNetTest {
protected:
    void SetUp() override
    {
        // The base comes first because run below needs the Lua state.
        LuaNetTest::SetUp();
        resetGhosts();
        // Event 4 records the code and the 16 bits read at the cursor.
        run(R"(
            c = cc.NetClient:getInstance()
            seen = {}
            function onNetMessage(code, msg)
                seen[#seen + 1] = {code = code, read = msg:readUShort()}
            end
            cc.LuaEventListener:addLuaEventListener(4, 'onNetMessage')
            function ids(list) return table.concat(list, ',') end
        )");
    }

    void TearDown() override
    {
        // The ghosts go after the base's teardown, so resetGhosts has to do with native calls
        // alone and may not run a script.
        LuaNetTest::TearDown();
        resetGhosts();
    }

    // Removes the client's records, resets the client's own state, then clears whatever objects
    // the world still holds. A ghost left behind would show up in the position and nearest-ghost
    // queries of the next test.
    static void resetGhosts()
    {
        NetClient::getInstance()->remAllNetGhost();
        NetClient::getInstance()->initClient();
        GhostManager::getInstance()->remAllPixesGhost();
    }

    // The codes event 4 saw, as text.
    std::string seenCodes()
    {
        // Gives "code:read" pairs in hex, in order of arrival. Lua's modulo takes the sign of its
        // divisor, so a code that arrived as a negative 16-bit number still prints as four digits:
        // -1 becomes ffff.
        return eval("(function() local t = {} for _, s in ipairs(seen) do t[#t + 1] = string.format('%x:%x', "
                    "s.code % 65536, s.read) end return table.concat(t, ' ') end)()");
    }

    // Waits until the newest record of the server holds a frame starting with the given code, and
    // returns what waitUntil returns. The payload, when asked for, is the whole frame with its two
    // code bytes, and stays as it was if no frame matches.
    static bool serverGotCode(loopback::GameServer& server, int16_t code, Bytes* payload = nullptr)
    {
        return server.waitUntil([&](const auto& records) {
            // Before anything has connected there may be no record, and back() on an empty
            // container is undefined.
            if (records.empty()) return false;
            for (const auto& frame : records.back().frames) {
                // The code is little-endian: bytes 23 71 give 0x7123. The cast wraps the int to 16
                // bits, so that a code above 0x7FFF equals its negative int16_t form; FF FF would
                // compare as -1. Frames too short for a code are passed over.
                if (frame.size() >= 2 && int16_t(frame[0] | frame[1] << 8) == code) {
                    // A copy is taken, so the caller's bytes don't depend on the server's records
                    // after the wait.
                    if (payload) *payload = frame;
                    return true;
                }
            }
            return false;
        });
    }
};

TEST_F(LuaNetClientTest, OneScriptSessionAgainstTheGameServer)
{
    auto& server = startServer();
    // The script is a raw string literal, so the port, known once the server has started, reaches
    // it as a global.
    lua_pushnumber(L, server.port());
    lua_setglobal(L, "port");
    run(R"(
        m = cc.SocketManager:getInstance()
        assert(m:startSocket('127.0.0.1', port) == true)
        local out = m:getSendByteArray()
        out:writeShort(0x7123):writeInt(-7):writeString('hello'):writeDouble(0.5)
        m:sendPacket()
        m:onUpdate()
    )");
    Bytes sent;
    ASSERT_TRUE(serverGotCode(server, 0x7123, &sent));
    // The fields follow each other without padding, low byte first: 0x7123 as 23 71, -7 as F9 FF
    // FF FF, the text with a closing zero, and 0.5 (0x3FE0000000000000) as six zero bytes, E0 and
    // 3F. That makes 2 + 4 + 6 + 8 = 20 bytes.
    Bytes expected{0x23, 0x71, 0xF9, 0xFF, 0xFF, 0xFF, 'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F};
    EXPECT_EQ(expected, sent);

    // An unhandled code reaches event 4 with the cursor on the code; a code
    // listened with its high bits set is listened by its low 16 bits.
    listened.push_back(0x7F01);
    run("assert(c:setNetMsgListen(65536 + 0x7F01, true) == c)");
    EXPECT_TRUE(NetClient::getInstance()->isNetMsgListened(0x7F01));
    server.sendFrame(loopback::WireCodec::message(0x7155, {1, 2}));
    // The scene for the queries: the own role 77 at (5, 5), monsters 601 and 602 one cell away,
    // 603 dead on the cell of 601, item 604 on that cell too, player 605 far off and monster 606
    // two cells out. Code 0x7F01 is listened, so the six announcements also give six entries in
    // seen.
    server.sendFrame(
        joined({message(0x7003, {{0, "Me"}, {2, 77}, {3, 5}, {4, 5}}), announce(601, GHOST_TYPE_MONSTER, 5, 6, 100),
                announce(602, GHOST_TYPE_MONSTER, 6, 5, 100), announce(603, GHOST_TYPE_MONSTER, 5, 6, 0),
                announce(604, GHOST_TYPE_ITEM, 5, 6, 1), announce(605, GHOST_TYPE_PLAYER, 9, 9, 100),
                announce(606, GHOST_TYPE_MONSTER, 7, 7, 100)}));
    // Ghost 601 gets status 5 with duration 3000, param 2 and gap 1, and status 6 with duration 0,
    // which must read as no status at all. Then come the definition of buff 30301 and that buff on
    // ghost 606.
    server.sendFrame(joined({message(0x7F42, {{0, 601}, {1, 5}, {2, 3000.0}, {3, 2}, {4, 1}}),
                             message(0x7F42, {{0, 601}, {1, 6}, {2, 0.0}, {3, 9}, {4, 9}}),
                             message(0x7FB1, {{0, 30301}, {1, "unseen"}, {2, "icon"}}),
                             message(0x7FB2, {{0, 606}, {1, 30301}, {2, 1}, {3, 5.0}})}));
    // The buff on 606 is the last message sent and messages are handled in order, so once it is
    // there the whole scene is in place.
    ASSERT_TRUE(stepUntil([] { return NetClient::getInstance()->getBuffInfo(606, 30301).size() > 0; }));
    // Each with the cursor on its code: the script reads the code first.
    EXPECT_EQ("7155:7155 7f01:7f01 7f01:7f01 7f01:7f01 7f01:7f01 7f01:7f01 7f01:7f01", seenCodes());

    // The query table, each line one query and what the script gets.
    const struct {
        // A Lua expression; eval turns its value into text, so a missing ghost is compared as
        // "nil" and numbers as their digits.
        const char* query;
        const char* result;
    } queries[] = {
        {"c:getGhostByID(601):NetAttr(0)", "601"},
        {"c:getGhostByID(701)", "nil"},
        {"tolua.type(c:getGhostByID(601))", "NetGhost"},
        {"c:getMainGhost():NetAttr(0)", "77"},
        {"ids(c:getGhostAtPos(5, 6))", "601,604"},
        {"ids(c:getGhostAtPos(5, 6, 0, false))", "601,603,604"},
        {"ids(c:getGhostAtPos(5, 6, 502))", "601"},
        {"ids(c:getGhostAtPos(1, 1))", ""},
        {"ids(c:getGhostsAroundPos(5, 5))", "77,601,602,604"},
        {"ids(c:getGhostsAroundPos(5, 5, 502, false))", "601,602,603"},
        {"c:getNearestGhost(502):NetAttr(0)", "601"},
        {"c:getNearestGhost(501):NetAttr(0)", "605"},
        {"c:getNearestGhost(509)", "nil"},
        {"c:getNearestGhostByName('g602'):NetAttr(0)", "602"},
        {"c:findGhostByName('g603')", "nil"},
        {"c:findGhostByName('g603', false):NetAttr(0)", "603"},
        {"c:getNearestItem():NetAttr(0)", "604"},
        {"ids(c:getNearGhost(502))", "601,602"},
        {"ids(c:getNearGhost(502, false))", "601,602,603"},
        {"c:isGhostAtPos(5, 6, 502)", "true"},
        {"c:isGhostAtPos(9, 9, 502)", "false"},
        {"c:isGhostAtPos(9, 9)", "true"},
        {"c:isGhostNearToMainRole(nil, c:getGhostByID(601))", "false"},
        {"c:isGhostNearToMainRole(c:getGhostByID(601), c:getGhostByID(605))", "true"},
        {"c:isGhostNearToMainRole(c:getGhostByID(605), c:getGhostByID(601))", "false"},
        {"c:isGhostNearToMainRole(c:getGhostByID(601), c:getGhostByID(602))", "false"},
        {"c:isNetStatus(601, 5)", "true"},
        {"c:isNetStatus(601, 6)", "false"},
        {"(function() local s = c:getStatusInfo(601, 5) return s.id .. ' ' .. s.dura .. ' ' .. s.param .. ' ' .. "
         "s.gap .. ' ' .. type(s.starttime) end)()",
         "5 3000 2 1 number"},
        {"next(c:getStatusInfo(601, 6))", "nil"},
        {"next(c:getStatusInfo(602, 5))", "nil"},
        {"c:isNetBuff(606, 30301)", "true"},
        {"(function() local b = c:getBuffInfo(606, 30301) return b.srcid .. ' ' .. b.buffid .. ' ' .. b.opcode .. ' "
         "' .. b.remain end)()",
         "606 30301 1 5"},
        {"next(c:getBuffInfo(601, 30301))", "nil"},
        {"c:getBuffDef(30301).name .. ' ' .. c:getBuffDef(30301).icon", "unseen icon"},
        {"next(c:getBuffDef(1))", "nil"},
        // A record is a copy: changing what the script got changes nothing.
        {"(function() c:getStatusInfo(601, 5).dura = 0 return c:isNetStatus(601, 5) end)()", "true"},
    };
    // Dead monsters are left out unless the last argument is false, and type 0 stands for any
    // type: (5, 6) gives 601,604 by default and 601,603,604 with false. isGhostNearToMainRole is a
    // strict comparison of two ghosts: 601 is nearer to the role at (5, 5) than 605 at (9, 9), but
    // 601 and 602 are equally near and give false.
    for (const auto& q : queries) EXPECT_EQ(q.result, eval(q.query)) << q.query;

    // The movement requests: sequence numbers from 1, the layouts of the wire.
    cocos2d::Clock::advanceMillis(250);
    // Attribute 5 is the sequence counter: Walk takes 1 and Run takes 2, so it reads 2 here.
    // Attributes 0 and 1 hold the target cell of the latest request, which is why they show Run's
    // 11 and 21 and not Walk's 10 and 20.
    run(R"(
        assert(c:Walk(3, 10, 20) == c and c:Run(4, 11, 21) == c)
        assert(c:getClientAttr(5) == 2 and c:getClientAttr(0) == 11 and c:getClientAttr(1) == 21)
        m:onUpdate()
    )");
    // The second one cannot be called plain run: that would hide the fixture's run, which is
    // called again at the end of this test.
    Bytes walk, runRequest;
    ASSERT_TRUE(serverGotCode(server, GameMessages::WALK, &walk));
    ASSERT_TRUE(serverGotCode(server, GameMessages::RUN, &runRequest));
    loopback::MoveRequest w, r;
    ASSERT_TRUE(GameMessages::parseMoveRequest(walk, w));
    ASSERT_TRUE(GameMessages::parseMoveRequest(runRequest, r));
    // Both requests are compared with the skip time read here, after they were sent. Moving the
    // clock between the sends and this line would make the comparison fail.
    const int skip = static_cast<int>(NetClient::getInstance()->getSkipTime());
    EXPECT_EQ((std::vector<int>{1, 3, 10, 20, skip}), (std::vector<int>{w.sequence, w.dir, w.x, w.y, w.skipTime}));
    EXPECT_EQ((std::vector<int>{2, 4, 11, 21, skip}), (std::vector<int>{r.sequence, r.dir, r.x, r.y, r.skipTime}));
    // The clock was moved on by 250 ms before the requests, so a smaller value would mean that
    // this time was not counted.
    EXPECT_GE(skip, 250);
    run("m:stopSocket()");
}

TEST_F(LuaNetClientTest, AScriptMadeGhostIsHandedOverAndDiesWithTheClientsRecord)
{
    // liveObjects counts what the scripts own, not what exists: the count falls back to this value
    // when a ghost is handed over, though the ghost lives on in the client.
    const long long before = cocos2d::LuaBindingCatalog::liveObjects("NetGhost");
    GhostManager* world = GhostManager::getInstance();
    NetClient* client = NetClient::getInstance();
    run(R"(
        local g = cc.NetGhost:new()
        g:setNetValue(0, 42)
        g:setNetValue(1, 502)
        g:setNetValue(12, 100)
        assert(c:addNetGhost(g, 42) == c)
    )");
    EXPECT_EQ(before, cocos2d::LuaBindingCatalog::liveObjects("NetGhost")) << "the client owns it now";
    // The script's local is out of scope by now, so its userdata can be collected. The ghost
    // itself must survive that, as the lines below check.
    collectGarbage();
    ASSERT_NE(nullptr, client->getGhostByID(42));
    ASSERT_NE(nullptr, world->getPixesGhostByID(42));
    // The world object points at the client's own record and not at a copy, so the two have to
    // disappear together.
    EXPECT_EQ(client->getGhostByID(42), world->getPixesGhostByID(42)->getNetGhost());
    // A global keeps this userdata reachable through the collections below. It only borrows the
    // ghost, which is what the next call is refused for.
    run("held = c:getGhostByID(42); assert(held:NetAttr(0) == 42)");

    // A borrowed ghost is refused; the id stays free and nothing changes hands.
    testsupport::LogCapture log;
    run("assert(c:addNetGhost(held, 43) == c and c:getGhostByID(43) == nil)");
    EXPECT_TRUE(log.contains("NetClient:addNetGhost argument 2 is borrowed"));
    EXPECT_EQ(nullptr, world->getPixesGhostByID(43));

    // Under a taken id the client keeps nothing: the script still owns its
    // ghost and its collector frees it (LeakSanitizer would tell).
    run(R"(
        local other = cc.NetGhost:new()
        assert(c:addNetGhost(other, 42) == c and c:getGhostByID(42) == held)
        other:setNetValue(0, 7)
        assert(other:NetAttr(0) == 7)
    )");
    // The refused ghost is still counted as the script's. Had ownership moved in spite of the
    // refusal, the count would be back at the old value and the collector would not free the
    // ghost.
    EXPECT_EQ(before + 1, cocos2d::LuaBindingCatalog::liveObjects("NetGhost"));
    collectGarbage();
    EXPECT_EQ(before, cocos2d::LuaBindingCatalog::liveObjects("NetGhost"));

    // nil is refused with a line and the client is returned.
    log.clear();
    // Two lines are logged because nil passes the binding, with a warning, as a null pointer, and
    // it is the client that then refuses it.
    run("assert(c:addNetGhost(nil, 44) == c and c:getGhostByID(44) == nil)");
    EXPECT_TRUE(log.contains("Warning: NetClient:addNetGhost argument 2 is invalid native object(nullptr)"));
    EXPECT_TRUE(log.contains("NetClient::addNetGhost: no ghost record for id 44"));

    // Removed natively: the script's userdata is dead, the world object gone.
    run("assert(c:remNetGhostByID(42) == c and c:getGhostByID(42) == nil)");
    EXPECT_EQ(nullptr, world->getPixesGhostByID(42));
    // Deleting the record natively also invalidates the userdata that names it, so a later call
    // raises an error instead of reading freed memory.
    EXPECT_EQ("invalid 'cobj' in function 'lua_cocos2dx_orvane_NetGhost_NetAttr'", raised("held:NetAttr(0)"));

    // The same when the server's leave message removes a ghost the script holds.
    run(R"(
        local g = cc.NetGhost:new()
        g:setNetValue(0, 45)
        c:addNetGhost(g, 45)
        kept = c:getGhostByID(45)
        assert(kept == g)
        local leave = cc.ByteArray:build()
        leave:writeShort(0x7F03):writeUInt(45):writeShort(0x0303):setPos(0)
        assert(c:handleNetMsg(leave) == c)
    )");
    // The script wrote the code and then the id as 32 bits. Writing moves the cursor, so setPos(0)
    // had to bring it back to the code before handleNetMsg could read the message. As kept and g
    // are one userdata, the reference that once owned the ghost is dead as well.
    EXPECT_EQ(nullptr, client->getGhostByID(45));
    EXPECT_EQ("invalid 'cobj' in function 'lua_cocos2dx_orvane_NetGhost_NetAttr'", raised("kept:NetAttr(0)"));

    // handleNetMsg needs a buffer.
    log.clear();
    run("assert(c:handleNetMsg(nil) == c)");
    EXPECT_TRUE(log.contains("NetClient::handleNetMsg: no message buffer"));
}

TEST_F(LuaNetClientTest, RemovingTheOwnRoleByIdForgetsIt)
{
    NetClient* client = NetClient::getInstance();
    auto own = std::make_unique<NetGhost>();
    own->setNetAttr(NetGhost::ATTR_ID, 77);
    own->setNetAttr(NetGhost::ATTR_TYPE, int(GHOST_TYPE_MAIN_PLAYER));
    client->mainId = 77;
    // A second, non-owning pointer to the record, taken while own still holds it, since release()
    // below leaves own empty. Removing the record by id must clear this pointer too, or it would
    // dangle.
    client->mainGhost = own.get();
    client->addNetGhost(own.release(), 77);
    run(R"(
        local me = c:getMainGhost()
        assert(me:NetAttr(0) == 77)
        c:remNetGhostByID(77)
        assert(c:getMainGhost() == nil)
        assert(not c:isGhostNearToMainRole(cc.NetGhost:new(), cc.NetGhost:new()))
    )");
    // The script has seen the pointer gone; the id has to be back at 0 as well.
    EXPECT_EQ(0u, client->mainId);
}

TEST_F(LuaNetClientTest, AScriptMadeMapBecomesTheClientsAndTheCurrentOneCannotBeHandedBack)
{
    NetClient* client = NetClient::getInstance();
    const long long before = cocos2d::LuaBindingCatalog::liveObjects("PixesMap");
    run(R"(
        local map = cc.PixesMap:new()
        assert(c:changeMap(map) == c and c:getMap() == map)
    )");
    EXPECT_EQ(before, cocos2d::LuaBindingCatalog::liveObjects("PixesMap")) << "the client owns it now";
    // No script variable holds the map any more, so this would delete it if the userdata still
    // owned it.
    collectGarbage();
    PixesMap* current = client->getMap();
    ASSERT_NE(nullptr, current) << "the collector took the client's map";

    testsupport::LogCapture log;
    run(R"(
        current = c:getMap()
        assert(tolua.type(current) == 'PixesMap')
        assert(c:changeMap(c:getMap()) == c and c:getMap() == current)
    )");
    // A hand-over moves ownership from the script to the client, and the script no longer owns
    // this map. The call is refused as borrowed and the client keeps the very same object.
    EXPECT_EQ(current, client->getMap());
    EXPECT_TRUE(log.contains("NetClient:changeMap argument 2 is borrowed"));

    // The next map deletes this one: the script's userdata of it is dead.
    run("assert(c:changeMap(cc.PixesMap:new()) == c and c:getMap() ~= current)");
    EXPECT_EQ("invalid 'cobj' in function 'lua_cocos2dx_orvane_PixesMap_MapID'", raised("current:MapID()"));
    // Unlike addNetGhost, changeMap takes nil as a request: the current map is dropped and none is
    // left, with the warning still logged.
    run("assert(c:changeMap(nil) == c and c:getMap() == nil)");
    EXPECT_TRUE(log.contains("Warning: NetClient:changeMap argument 2 is invalid native object(nullptr)"));
    EXPECT_EQ(nullptr, client->getMap());
}

TEST_F(LuaNetClientTest, AClientOfTheScriptsSharesTheWorldButRemovesOnlyItsOwnObjects)
{
    NetClient* shared = NetClient::getInstance();
    GhostManager* world = GhostManager::getInstance();
    auto mine = std::make_unique<NetGhost>();
    mine->setNetAttr(NetGhost::ATTR_ID, 42);
    shared->addNetGhost(mine.release(), 42);
    // Kept to tell the two records with id 42 apart: the shared client's one and the one the
    // script's client gets below.
    NetGhost* sharedRecord = shared->getGhostByID(42);
    const long long before = cocos2d::LuaBindingCatalog::liveObjects("NetClient");
    run(R"(
        local n = cc.NetClient:new()
        assert(n ~= c and cc.NetClient:getInstance() == c)
        -- Its own tables: the shared client's ghosts are not its own.
        assert(n:getGhostByID(42) == nil)
        local a, b = cc.NetGhost:new(), cc.NetGhost:new()
        a:setNetValue(0, 42)
        b:setNetValue(0, 50)
        n:addNetGhost(a, 42)
        n:addNetGhost(b, 50)
        assert(n:getGhostByID(42) == a and c:getGhostByID(50) == nil)
    )");
    // The client n was a local of the script, so it is garbage by now, but it still counts until
    // the collection below.
    EXPECT_EQ(before + 1, cocos2d::LuaBindingCatalog::liveObjects("NetClient"));
    ASSERT_NE(nullptr, world->getPixesGhostByID(50));
    EXPECT_EQ(sharedRecord, world->getPixesGhostByID(42)->getNetGhost()) << "id 42's object is the shared client's";
    // Collecting n ends its two records. The object of 50 goes with its record, while that of 42
    // has to stay, because it belongs to the other client's record. Removing world objects by id
    // alone would take it away from the shared client.
    collectGarbage();
    EXPECT_EQ(before, cocos2d::LuaBindingCatalog::liveObjects("NetClient"));
    EXPECT_EQ(nullptr, world->getPixesGhostByID(50));
    ASSERT_NE(nullptr, world->getPixesGhostByID(42));
    EXPECT_EQ(sharedRecord, world->getPixesGhostByID(42)->getNetGhost());
    EXPECT_EQ(sharedRecord, shared->getGhostByID(42));
}

TEST_F(LuaNetClientTest, ScriptMadeObjectsOfTheNetClassesAreCollected)
{
    const char* classes[] = {"NetGhost", "NetClient", "SocketManager"};
    long long before[3];
    for (int i = 0; i < 3; ++i) before[i] = cocos2d::LuaBindingCatalog::liveObjects(classes[i]);
    // The first loop leaves the collecting to Lua's own pace; the second forces a full one at 50,
    // 100, 150 and 200. The ghosts carry a nested table, so values held from the script are among
    // what has to be let go.
    run(R"(
        for i = 1, 20000 do
            local g = cc.NetGhost:new()
            g:setNetValue(33, {name = 'x', list = {1, 2, 3}})
            local n = cc.NetClient:new()
            n:setClientAttr(7, i)
        end
        for i = 1, 200 do
            local m = cc.SocketManager:new()
            m:getSendByteArray():writeInt(i)
            if i % 50 == 0 then collectgarbage('collect') end
        end
    )");
    collectGarbage();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(before[i], cocos2d::LuaBindingCatalog::liveObjects(classes[i])) << classes[i];
    // A few frames are run after the collection, so that anything still registered for a deleted
    // object would be called now.
    for (int i = 0; i < 3; ++i) stepFrame();
}

TEST_F(LuaNetClientTest, TheEdgeCasesOfTheApiTables)
{
    NetClient* client = NetClient::getInstance();
    // Adds a record straight to the shared client, without a server. The client owns it after
    // release(), so later code has to ask getGhostByID for it.
    const auto ghost = [client](int id, int type, int x, int y, int hp) {
        auto record = std::make_unique<NetGhost>();
        record->setNetAttr(NetGhost::ATTR_ID, id);
        record->setNetAttr(NetGhost::ATTR_TYPE, type);
        record->setNetAttr(NetGhost::ATTR_X, x);
        record->setNetAttr(NetGhost::ATTR_Y, y);
        record->setNetAttr(NetGhost::ATTR_HP, hp);
        client->addNetGhost(record.release(), uint32_t(id));
    };
    ghost(77, GHOST_TYPE_MAIN_PLAYER, 5, 5, 100);
    client->mainId = 77;
    // Id and pointer are set together, as the nearest-ghost queries measure from the own role.
    client->mainGhost = client->getGhostByID(77);
    ghost(601, GHOST_TYPE_MONSTER, 5, 6, 100);
    // With 0 hit points on the cell of 601 and 604, this ghost is the one that tells the two forms
    // of getGhostAtPos apart.
    ghost(603, GHOST_TYPE_MONSTER, 5, 6, 0);
    ghost(604, GHOST_TYPE_ITEM, 5, 6, 1);
    ghost(605, GHOST_TYPE_PLAYER, 9, 9, 100);
    listened.push_back(0x7F01);

    const struct {
        // More than a label: a case whose text starts with "changeMap" is given a map before its
        // code runs, so rewording it changes the setup.
        const char* what;
        const char* code;             // asserts what the script sees
        const char* logged;           // "" for nothing to look for
        std::function<bool()> native; // what the native side holds afterwards
    } cases[] = {
        {"stopSocket(true) does what stopSocket() does",
         "local m = cc.SocketManager:new() assert(m:stopSocket(true) == m and m:stopSocket() == m and not "
         "m:checkSocket())",
         "", nullptr},
        {"getNearestItem(7) is getNearestItem()",
         "assert(c:getNearestItem(7) == c:getNearestItem() and c:getNearestItem():NetAttr(0) == 604)", "", nullptr},
        {"NetAttr of 66, of an id never set, after nil and after 3",
         "local g = cc.NetGhost:new() assert(g:NetAttr(66) == false and g:NetAttr(5) == false) g:setNetValue(5, 3) "
         "assert(g:NetAttr(5) == 3) g:setNetValue(5, nil) assert(g:NetAttr(5) == false)",
         "", nullptr},
        {"NetAttr(65536 + 7) reads attribute 7",
         "local g = cc.NetGhost:new() g:setNetValue(7, 'x') assert(g:NetAttr(65536 + 7) == 'x')", "", nullptr},
        {"setNetMsgListen(65536 + 0x7F01, true) marks 0x7F01", "assert(c:setNetMsgListen(65536 + 0x7F01, true) == c)",
         "", [client] { return client->isNetMsgListened(0x7F01) && !client->isNetMsgListened(0x7F00); }},
        {"getClientAttr(9) gives 0 and setClientAttr(9, 5) changes nothing",
         "c:setClientAttr(8, 3) assert(c:setClientAttr(9, 5) == c) assert(c:getClientAttr(9) == 0 and "
         "c:getClientAttr(8) == 3 and c:getClientAttr(65536 + 8) == 3)",
         "",
         [client] {
             // The sum over all slots shows a stray write wherever it lands. Slot 8 holds 3 and
             // the rest 0; a 5 written to another slot would make 8, and one written over slot 8
             // would make 5.
             int sum = 0;
             for (int i = 0; i < NetClient::CLIENT_ATTR_COUNT; ++i) sum += client->clientAttr[i];
             return sum == 3 && client->clientAttr[8] == 3;
         }},
        {"getGhostAtPos counts every type and leaves out dead monsters unless told",
         "assert(ids(c:getGhostAtPos(5, 6)) == '601,604' and ids(c:getGhostAtPos(5, 6, 0, false)) == '601,603,604')",
         "", nullptr},
        {"changeMap(nil) deletes the current map and leaves none",
         "assert(c:getMap() ~= nil) assert(c:changeMap(nil) == c and c:getMap() == nil)",
         "Warning: NetClient:changeMap argument 2 is invalid native object(nullptr)",
         [client] { return client->getMap() == nullptr; }},
        {"without a map both conversions give the zero point",
         "local p = c:pixesPosToLogicPos(100, 100) local q = c:logicPosToPixesPos(3, 4) "
         "assert(p.x == 0 and p.y == 0 and q.x == 0 and q.y == 0)",
         "", nullptr},
        {"the class switches with the colon form return the class table",
         "assert(cc.SocketManager:setTICK(0) == cc.SocketManager and cc.SocketManager:setTENCENT(false) == "
         "cc.SocketManager)",
         "", nullptr},
    };
    // The cases share one client and run in order, so state carries over: the conversions without
    // a map rely on the changeMap case before them having left none.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // rfind with start 0 can match at the very beginning only, which makes it a prefix test.
        // The client takes ownership of the new map and the case's changeMap(nil) deletes it.
        if (std::string(c.what).rfind("changeMap", 0) == 0) client->changeMap(new PixesMap());
        // A new capture for each case, opened after the setup, so that a line logged earlier
        // cannot satisfy the check.
        testsupport::LogCapture log;
        run(c.code);
        if (*c.logged) {
            EXPECT_TRUE(log.contains(c.logged));
        }
        // A case given nullptr has an empty std::function, which tests as false; calling it would
        // throw.
        if (c.native) {
            EXPECT_TRUE(c.native());
        }
    }

    // The argument counts leave out the object before the colon. stopSocket(1, 2) is reported as
    // 2, while cc.NetGhost.new() with a dot passes nothing at all and is reported as 0 - 1 = -1.
    const struct {
        const char* code;
        const char* text; // the start of the text raised
    } raisedCases[] = {
        {"cc.SocketManager.setTICK(5)", "error in function 'lua_cocos2dx_orvane_SocketManager_setTICK'.\n"},
        {"cc.NetClient.getMap(5)", "error in function 'lua_cocos2dx_orvane_NetClient_getMap'.\n"},
        {"cc.SocketManager.stopSocket(nil)",
         "invalid 'cobj' in function 'lua_cocos2dx_orvane_SocketManager_stopSocket'"},
        {"c:Walk('west', 1, 2)", "invalid arguments in function 'lua_cocos2dx_orvane_NetClient_Walk'"},
        {"c:getGhostAtPos(1)", "NetClient:getGhostAtPos has wrong number of arguments: 1, was expecting 2 \n"},
        {"cc.SocketManager:new():stopSocket(1, 2)",
         "SocketManager:stopSocket has wrong number of arguments: 2, was expecting 0 \n"},
        {"cc.NetClient:getInstance(1)", "NetClient:getInstance has wrong number of arguments: 1, was expecting 0\n "},
        {"cc.NetGhost.new()", "NetGhost:NetGhost has wrong number of arguments: -1, was expecting 0 \n"},
    };
    // Walk and Run raise this counter when they send, so an unchanged value after the loop shows
    // that the Walk with a text for its direction went nowhere.
    const int sequence = client->getClientAttr(5);
    for (const auto& c : raisedCases) {
        const std::string got = raised(c.code);
        // Only the start is compared, since more text may follow. substr cuts at the end of a
        // shorter string instead of throwing, so an empty or short error fails the check with a
        // readable message.
        EXPECT_EQ(c.text, got.substr(0, std::string(c.text).size())) << c.code << " raised " << got;
    }
    EXPECT_EQ(sequence, client->getClientAttr(5)) << "a refused Walk was sent";
}

} // namespace

// The demo's game session: every message it sends decodes by the protocol's
// field tables, its cycle moves monsters only onto free cells of the demo
// map and leaves the world as it found it (so it can repeat for ever), and
// played over TCP it goes through the client's dispatch: ghosts, walks,
// injuries, heals, buffs, a death with removal and respawn, acknowledged
// walk requests, nothing left over for the scripts.
#include <algorithm>
#include <map>
#include <set>

#include "core/frameconfig.h"
#include "demoids.h"
#include "demomap.h"
#include "entermapfixture.h"
#include "logcapture.h"
#include "loopbackgame/demosession.h"
#include "loopbackgame/gamemessages.h"
#include "loopbackgame/gameserver.h"
#include "mapfilewriter.h"
#include "net/socketmanager.h"

using namespace worldtest;
using loopback::Bytes;
using loopback::DemoSession;
using loopback::FieldKind;
using loopback::GameMessages;

namespace {

// The two vectors run in parallel: each decoded field adds one element to both, so an index here
// is the field's position in the message layout. A text field leaves 0 in numbers, a numeric one
// leaves an empty string in texts.
struct Decoded {
    int16_t code = 0;
    std::vector<double> numbers; // one per field; 0 for texts
    std::vector<std::string> texts;
};

// Cuts a payload into messages by the field tables; false (with the reason)
// when a message is unknown, runs short, lacks its end tag or bytes remain.
bool decode(const Bytes& payload, std::vector<Decoded>& out, std::string& why)
{
    size_t at = 0;
    // Reads n bytes, low byte first, and moves the offset on: 03 70 gives 0x7003. When fewer than
    // n bytes remain it changes neither the offset nor v, so the caller has to test the result
    // before using the value.
    auto take = [&](size_t n, uint64_t& v) {
        if (at + n > payload.size()) return false;
        v = 0;
        for (size_t i = 0; i < n; ++i) v |= uint64_t(payload[at + i]) << (8 * i);
        at += n;
        return true;
    };
    while (at < payload.size()) {
        uint64_t raw = 0;
        if (!take(2, raw)) return (why = "a cut code", false);
        Decoded message;
        message.code = int16_t(raw);
        const loopback::MessageLayout* layout = GameMessages::layout(message.code);
        // A layout with a non-empty entry is refused too, since the loop below walks the plain
        // fields alone and would lose its place in the payload.
        if (!layout || !layout->entry.empty()) return (why = "code " + std::to_string(message.code), false);
        for (const loopback::Field& field : layout->fields) {
            double number = 0;
            std::string text;
            bool ok = true;
            switch (field.kind) {
            case FieldKind::Str: {
                const auto end = std::find(payload.begin() + long(at), payload.end(), uint8_t(0));
                ok = end != payload.end();
                if (ok) text.assign(payload.begin() + long(at), end);
                // Steps over the terminating zero as well. With no terminator found the offset
                // means nothing any more, but the check after the switch returns before it is
                // used.
                at += text.size() + 1;
                break;
            }
            case FieldKind::I8:
                // The comma makes the read happen before the cast. The cast decides the sign: a
                // byte FF becomes -1 here and 255 in the U8 case.
                ok = take(1, raw), number = int8_t(raw);
                break;
            case FieldKind::U8:
                ok = take(1, raw), number = uint8_t(raw);
                break;
            case FieldKind::I16:
                ok = take(2, raw), number = int16_t(raw);
                break;
            case FieldKind::U16:
                ok = take(2, raw), number = uint16_t(raw);
                break;
            case FieldKind::I32:
                ok = take(4, raw), number = int32_t(raw);
                break;
            case FieldKind::U32:
                ok = take(4, raw), number = uint32_t(raw);
                break;
            case FieldKind::I64:
                ok = take(8, raw), number = double(int64_t(raw));
                break;
            case FieldKind::F32:
                // Floating-point fields are read just to keep the offset right; their value is
                // recorded as 0, so no check may rely on it.
                ok = take(4, raw), number = 0;
                break;
            case FieldKind::F64:
                ok = take(8, raw), number = 0;
                break;
            }
            if (!ok) return (why = "code " + std::to_string(message.code) + " runs short", false);
            message.numbers.push_back(number);
            message.texts.push_back(text);
        }
        // The tag follows the last field, so a field table that is too short or too long for the
        // message usually shows up here.
        if (!take(2, raw) || raw != 0x0303) return (why = "no end tag after " + std::to_string(message.code), false);
        out.push_back(message);
    }
    return true;
}

// Joins the messages of all payloads in order. A payload that fails to decode marks the test as
// failed without stopping it, and the messages cut before the failure stay in the result.
std::vector<Decoded> decodeAll(const std::vector<Bytes>& payloads)
{
    std::vector<Decoded> out;
    for (const Bytes& payload : payloads) {
        std::string why;
        EXPECT_TRUE(decode(payload, out, why)) << why;
    }
    return out;
}

// What the session has told the client about one ghost.
struct Ghost {
    int type = 0;
    int x = 0, y = 0;
    int64_t hp = 0;
    // Needed for comparing whole World maps. Buffs are not part of a Ghost, so the comparison does
    // not cover them.
    bool operator==(const Ghost& o) const { return type == o.type && x == o.x && y == o.y && hp == o.hp; }
};
using World = std::map<uint32_t, Ghost>;

// Cell offsets indexed by direction: 0 lowers y, 2 raises x, 4 raises y, 6 lowers x, and the odd
// ones are the diagonals between. A step in direction 2 from (45, 34) ends on (46, 34).
constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// Applies one message to the world, checking that it makes sense there.
void apply(World& world, const Decoded& m)
{
    // The indices below are field positions in each code's own layout, so the same quantity sits
    // at different places: the ghost id is n[0] in most cases but n[2] in a walk.
    const auto& n = m.numbers;
    const auto present = [&](double id) { return world.count(uint32_t(id)) == 1; };
    switch (m.code) {
    case 0x7003:
        // The own role gets type 999, which keeps it out of the counts by type in the test below.
        // Unlike an announcement, this entry may replace an existing one.
        world[uint32_t(n[2])] = {999, int(n[3]), int(n[4]), int64_t(n[19])};
        break;
    case 0x7F01:
        EXPECT_FALSE(present(n[0])) << "announced twice: " << n[0];
        EXPECT_TRUE(DemoMap::isFree(int(n[9]), int(n[10]))) << "on a wall: " << n[0];
        world[uint32_t(n[0])] = {int(n[1]), int(n[9]), int(n[10]), int64_t(n[12])};
        break;
    case 0x7032: {
        // Presence is asserted before the lookup because operator[] would insert an empty ghost
        // for an unknown id. A failed ASSERT leaves this function, not the calling test.
        ASSERT_TRUE(present(n[2])) << "walk of an absent ghost " << n[2];
        Ghost& g = world[uint32_t(n[2])];
        const int dir = int(n[1]);
        // The range check has to come before the offset tables are indexed.
        ASSERT_TRUE(dir >= 0 && dir < 8);
        EXPECT_EQ(g.x + kDx[dir], int(n[0])) << n[2];
        EXPECT_EQ(g.y + kDy[dir], int(n[3])) << n[2];
        EXPECT_TRUE(DemoMap::isFree(int(n[0]), int(n[3]))) << "walks into a wall: " << n[2];
        g.x = int(n[0]);
        g.y = int(n[3]);
        break;
    }
    case 0x7F04:
        ASSERT_TRUE(present(n[0])) << "injury of an absent ghost " << n[0];
        EXPECT_LT(n[3], 0) << "an injury takes hit points";
        // The message carries both the change and the resulting total, and the two must agree with
        // the tracked value: from 320, a change of -120 must report 200.
        EXPECT_EQ(world[uint32_t(n[0])].hp + int64_t(n[3]), int64_t(n[1])) << "hit points after " << n[0];
        world[uint32_t(n[0])].hp = int64_t(n[1]);
        break;
    case 0x7F11:
        ASSERT_TRUE(present(n[0]));
        EXPECT_EQ(world[uint32_t(n[0])].hp + int64_t(n[5]), int64_t(n[1])) << "hit points after a heal of " << n[0];
        world[uint32_t(n[0])].hp = int64_t(n[1]);
        break;
    case 0x7F05:
        ASSERT_TRUE(present(n[0]));
        // Death changes nothing in the world: earlier injuries must already have brought the ghost
        // to 0, and it stays present until its removal message.
        EXPECT_EQ(0, world[uint32_t(n[0])].hp) << "dies with hit points left: " << n[0];
        break;
    case 0x7F03:
        EXPECT_TRUE(present(n[0]));
        // Erasing is what allows the same id to be announced again later, since an announcement
        // requires the id to be absent.
        world.erase(uint32_t(n[0]));
        break;
    case 0x7F47:
        EXPECT_TRUE(present(n[4]) && present(n[5])) << "a skill between absent ghosts";
        EXPECT_TRUE(int(n[6]) == demo::EFFECT_FIREBALL || int(n[6]) == demo::EFFECT_FROST);
        break;
    case 0x7FA2:
        EXPECT_TRUE(present(n[0]));
        break;
    case 0x7FB2:
        EXPECT_EQ(DemoSession::OWN_ID, uint32_t(n[0]));
        break;
    // Codes without a case have no effect on the tracked world; that they decode was checked
    // before they got here.
    default:
        break;
    }
}

TEST(DemoSessionScript, EveryMessageDecodesAndTheCycleLeavesTheWorldAsItFoundIt)
{
    World world;
    for (const Decoded& m : decodeAll(DemoSession::opening())) apply(world, m);
    int monsters = 0, npcs = 0, items = 0, traps = 0;
    for (const auto& [id, g] : world) {
        monsters += g.type == 502;
        npcs += g.type == 500;
        items += g.type == 503;
        traps += g.type == 509;
    }
    // Comparing the four counts as one vector shows all of them when any is wrong.
    EXPECT_EQ((std::vector<int>{10, 1, 2, 1}), (std::vector<int>{monsters, npcs, items, traps}));
    ASSERT_EQ(1u, world.count(DemoSession::OWN_ID));

    // The snapshot is taken after the opening, the state to which each repetition of the cycle has
    // to return.
    const World before = world;
    std::vector<Bytes> cycle;
    int last = 0;
    for (const DemoSession::Timed& timed : DemoSession::cycle()) {
        // Equal times are allowed, so several messages may share a moment.
        EXPECT_LE(last, timed.atMs) << "out of order";
        EXPECT_LT(timed.atMs, DemoSession::CYCLE_MS);
        last = timed.atMs;
        cycle.push_back(timed.payload);
    }
    const std::vector<Decoded> decoded = decodeAll(cycle);
    std::set<int16_t> codes;
    for (const Decoded& m : decoded) {
        apply(world, m);
        codes.insert(m.code);
    }
    // Equality requires every walker back on its starting cell, lost hit points restored, and the
    // removed monster announced again with the same type, cell and hit points.
    EXPECT_EQ(before, world) << "one cycle does not leave the world as it found it";
    // Walks, both skill casts, injuries, heals, a miss, death, removal, respawn and the buff.
    for (int16_t code : {0x7032, 0x7F47, 0x7F04, 0x7F11, 0x7FA2, 0x7F05, 0x7F03, 0x7F01, 0x7FB2}) {
        EXPECT_EQ(1u, codes.count(code)) << std::hex << code;
    }
}

TEST(DemoSessionScript, RepeatsItsCycleAndAnswersMovesAndHeartbeats)
{
    const loopback::SessionScript script = DemoSession::script(0.5);
    const auto& steps = script.steps();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(loopback::SessionScript::Kind::Repeat, steps.back().kind);
    // The jump goes to the first step after the opening. Repeating the opening too would announce
    // ghosts that are already present.
    EXPECT_EQ(DemoSession::opening().size(), steps.back().target);
    int cycleMs = 0;
    // The sum includes the delay of the repeat step itself. At factor 0.5 the whole loop must take
    // exactly half of CYCLE_MS, so scaling may not lose milliseconds to rounding.
    for (size_t i = steps.back().target; i < steps.size(); ++i) cycleMs += steps[i].delayMs;
    EXPECT_EQ(DemoSession::CYCLE_MS / 2, cycleMs);

    loopback::MoveRequest run;
    run.code = GameMessages::RUN;
    run.sequence = 4;
    run.dir = 2;
    run.x = 45;
    run.y = 34;
    // The code 0x7040, low byte first. Five 32-bit fields follow in the same byte order, with y
    // ahead of x; 45 becomes 2D 00 00 00.
    Bytes request = {0x40, 0x70};
    for (int32_t v : {run.sequence, run.dir, run.y, run.x, 0}) {
        for (int i = 0; i < 4; ++i) request.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    }
    EXPECT_EQ(std::vector<Bytes>{GameMessages::acknowledge(run)}, script.answersTo(request));
    const Bytes heartbeat = {0x00, 0x76};
    EXPECT_EQ(std::vector<Bytes>{loopback::WireCodec::message(loopback::GameServer::HEARTBEAT)},
              script.answersTo(heartbeat));
}

// Matches a recorded call as a whole string, arguments included.
bool has(const std::vector<std::string>& calls, const std::string& call)
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

using DemoSessionTest = EnterMapTest;

TEST_F(DemoSessionTest, PlaysThroughTheClientsDispatchUntilTheSlimeComesBack)
{
    resetWorld();
    installNoticeDoubles(GhostManager::getInstance());
    testsupport::LogCapture log;
    loopback::GameServer game{FrameConfig::DEFAULT_KEY, {2, 0, 3, 1}};
    auto manager = std::make_unique<SocketManager>();
    const MapFileWriter map(DemoMap::WIDTH, DemoMap::HEIGHT, MapFileWriter::runsOf(DemoMap::cells()));
    // The map file is written before the server starts, so that it exists when the session sends
    // the client onto the map.
    ASSERT_TRUE(map.writeTo(art / (std::string("map/") + demo::MAP_FILE + ".mapo")));
    // A cycle in 1.2 s of real time.
    game.setScript(DemoSession::script(0.05));
    ASSERT_TRUE(game.start());
    ASSERT_TRUE(manager->startSocket("127.0.0.1", game.port()));

    const uint32_t slime = DemoSession::monsters()[0].id;
    GhostManager* ghosts = GhostManager::getInstance();
    // The messages arrive over a socket while the client is stepped, hence the wait. The checks
    // that follow count on the monsters having been announced by the time the trap exists.
    ASSERT_TRUE(stepUntil([&] { return client()->getMap() && ghosts->getPixesGhostByID(DemoSession::TRAP_ID); }));
    EXPECT_EQ(demo::MAP_ID, client()->getMap()->MapID());
    EXPECT_EQ(DemoMap::WIDTH, client()->getMap()->LogicWidth());
    for (const auto& m : DemoSession::monsters()) EXPECT_NE(nullptr, ghosts->getPixesGhostByID(m.id)) << m.id;
    ASSERT_NE(nullptr, ghosts->getMainAvatar());

    // The slime dies, leaves and is announced again.
    ASSERT_TRUE(stepUntil([&] { return has(callsOf(int(slime)), "die 600"); }));
    // Absence has to be seen before the return is awaited; otherwise the ghost that is still dying
    // would satisfy the next wait at once.
    ASSERT_TRUE(stepUntil([&] { return ghosts->getPixesGhostByID(slime) == nullptr; }));
    ASSERT_TRUE(stepUntil([&] { return ghosts->getPixesGhostByID(slime) != nullptr; }));
    ASSERT_TRUE(stepUntil([&] { return has(callsOf(int(DemoSession::OWN_ID)), "buff 1"); }));

    // A walk request of the own role is acknowledged.
    ByteArray* request = manager->getSendByteArray();
    request->writeShort(GameMessages::WALK);
    // The walk request orders its fields differently from the run request above: y, x, a zero,
    // direction 2, then the sequence number 7. The target x is one above the start, which matches
    // direction 2.
    for (int field : {DemoMap::START_Y, DemoMap::START_X + 1, 0, 2, 7}) request->writeInt(field);
    manager->sendPacket();
    // The sequence number sent above comes back as attribute 6, which ties the acknowledgement to
    // this request.
    ASSERT_TRUE(stepUntil([&] { return client()->getClientAttr(6) == 7; }));

    const auto own = callsOf(int(DemoSession::OWN_ID));
    EXPECT_TRUE(has(own, "injury 200 -120 0 2000002 0")) << testing::PrintToString(own);
    EXPECT_TRUE(has(own, "hpMp 120 0 0 0 0")) << testing::PrintToString(own);
    const auto wanderer = callsOf(int(DemoSession::monsters()[2].id));
    EXPECT_TRUE(
        std::any_of(wanderer.begin(), wanderer.end(), [](const std::string& c) { return c.rfind("walk", 0) == 0; }));
    // Everything was decoded natively; only heartbeat echoes would reach the scripts.
    for (const auto& call : callsTo("event4")) EXPECT_EQ(0x7600, int(call.args.at(0).number));
    // The capture began before the server and the socket manager were created, so these checks
    // cover the connection from its start.
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(std::string::npos, line.find("CCSocket")) << line;
        EXPECT_EQ(std::string::npos, line.find("NetClient")) << line;
    }
}

} // namespace

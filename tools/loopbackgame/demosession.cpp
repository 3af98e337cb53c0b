/*
 * Builds the demo as a list of encoded messages with delays. The opening is sent once; after it
 * comes a cycle that merges a fixed fight with computed walks, sorted by time. The script turns
 * the cycle's absolute times into gaps between messages, marks where the loop starts and adds the
 * replies to client requests. Small helpers give the messages their field numbers, which are
 * positions in the layouts of GameMessages, so a change to a layout has to be followed here.
 */
#include "loopbackgame/demosession.h"

#include <algorithm>
#include <cmath>

#include "demoids.h"
#include "demomap.h"
#include "loopbackgame/gamemessages.h"
#include "loopbackgame/gameserver.h"

namespace loopback {

namespace {

constexpr int kSx = DemoMap::START_X;
constexpr int kSy = DemoMap::START_Y;
// Cell steps per direction, clockwise from 0 = up, with y growing downwards: 2 is right, 4 is
// down. Adding 4 modulo 8 gives the opposite direction and adding 2 a quarter turn, which the
// wandering relies on.
constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

constexpr int kTypeMonster = 502, kTypeNpc = 500, kTypeItem = 503, kTypeTrap = 509;

Bytes announce(uint32_t id, int type, const char* name, int look, int x, int y, int dir,
               std::map<size_t, FieldValue> more = {})
{
    // insert keeps keys that are already present, so a field passed in by the caller wins over the
    // default here. Fields 12 and 13 are the current and the highest hit points, so whatever is
    // announced starts at full.
    more.insert(
        {{0, int64_t(id)}, {1, type}, {2, name}, {4, look}, {9, x}, {10, y}, {11, dir}, {12, 1000}, {13, 1000}});
    return GameMessages::encodeGiven(0x7F01, more);
}

Bytes announceMonster(const DemoSession::Monster& m)
{
    return announce(m.id, kTypeMonster, m.name, m.look, m.x, m.y, 4, {{5, m.nameColour}});
}

// Carries the hit points left after the blow, not before it, and the damage as a negative change.
// The caller has to keep the two consistent, as nothing here computes one from the other.
Bytes injury(uint32_t id, int64_t hpAfter, int64_t damage, uint32_t attacker, int hitKind)
{
    return GameMessages::encodeGiven(
        0x7F04, {{0, int64_t(id)}, {1, hpAfter}, {3, -damage}, {4, 200}, {5, int64_t(attacker)}, {6, hitKind}});
}

Bytes points(uint32_t id, int64_t hp, int64_t change)
{
    return GameMessages::encodeGiven(
        0x7F11, {{0, int64_t(id)}, {1, hp}, {2, 100}, {3, DemoSession::MAX_HP}, {4, 100}, {5, change}});
}

// Field 0 is not given and goes out as 0. The position is the target's cell, which the caller
// passes along with the target's id.
Bytes cast(int kind, int x, int y, uint32_t target, uint32_t caster, int effect)
{
    return GameMessages::encodeGiven(
        0x7F47, {{1, kind}, {2, x}, {3, y}, {4, int64_t(target)}, {5, int64_t(caster)}, {6, effect}});
}

Bytes buff(int opcode, double remain)
{
    return GameMessages::encodeGiven(
        0x7FB2, {{0, int64_t(DemoSession::OWN_ID)}, {1, demo::BUFF_WARD}, {2, opcode}, {3, remain}});
}

Bytes walk(uint32_t id, int x, int y, int dir)
{
    return GameMessages::encodeGiven(0x7032, {{0, x}, {1, dir}, {2, int64_t(id)}, {3, y}});
}

// A payload that is not a valid walk or run request yields no reply at all.
std::vector<Bytes> acknowledgeMove(const Bytes& payload)
{
    MoveRequest request;
    if (!GameMessages::parseMoveRequest(payload, request)) return {};
    return {GameMessages::acknowledge(request)};
}

} // namespace

// The cycle takes its two fighters by position, entries 0 and 1, so new monsters belong at the
// end. Those two have direction -1 and stay put; the others use their index to stagger their
// walks. The list is built once and lives on, so references into it stay valid.
const std::vector<DemoSession::Monster>& DemoSession::monsters()
{
    static const std::vector<Monster> all = {
        {2000001, "Slime", demo::LOOK_SLIME, demo::NAME_GREEN, kSx + 3, kSy, -1},
        {2000002, "Beetle", demo::LOOK_BEETLE, demo::NAME_RED, kSx - 3, kSy + 1, -1},
        {2000003, "Slime", demo::LOOK_SLIME, demo::NAME_GREEN, kSx + 6, kSy - 5, 0},
        {2000004, "Wisp", demo::LOOK_WISP, demo::NAME_MAGENTA, kSx - 6, kSy - 4, 7},
        {2000005, "Beetle", demo::LOOK_BEETLE, demo::NAME_RED, kSx + 8, kSy + 4, 2},
        {2000006, "Wisp", demo::LOOK_WISP, demo::NAME_MAGENTA, kSx - 8, kSy + 5, 6},
        {2000007, "Slime", demo::LOOK_SLIME, demo::NAME_GREEN, kSx + 2, kSy + 7, 4},
        {2000008, "Beetle", demo::LOOK_BEETLE, demo::NAME_RED, kSx - 2, kSy - 8, 0},
        {2000009, "Wisp", demo::LOOK_WISP, demo::NAME_MAGENTA, kSx + 11, kSy - 1, 1},
        {2000010, "Slime", demo::LOOK_SLIME, demo::NAME_GREEN, kSx - 11, kSy - 1, 5},
    };
    return all;
}

std::vector<Bytes> DemoSession::opening()
{
    std::vector<Bytes> out;
    out.push_back(GameMessages::encodeGiven(0x7003, {{0, "Aster"},
                                                     {2, int64_t(OWN_ID)},
                                                     {3, kSx},
                                                     {4, kSy},
                                                     {5, 4},
                                                     {6, demo::LOOK_HERO},
                                                     {19, MAX_HP},
                                                     {20, MAX_HP},
                                                     {21, 100},
                                                     {22, 100}}));
    // The map message names the same start cell and direction as the own role's message before it,
    // so both have to change together.
    out.push_back(GameMessages::encodeGiven(0x7F00, {{0, demo::MAP_ID},
                                                     {1, kSx},
                                                     {2, kSy},
                                                     {3, 4},
                                                     {4, demo::MINIMAP_ID},
                                                     {5, demo::MAP_FILE},
                                                     {6, demo::MAP_NAME}}));
    // The ward: its effect resource hangs the aura on the avatar while it lasts.
    out.push_back(GameMessages::encodeGiven(
        0x7FB1, {{0, demo::BUFF_WARD}, {1, "Ward"}, {9, 1}, {10, demo::EFFECT_WARD}, {11, 6000}, {12, 4}}));
    for (const Monster& m : monsters()) out.push_back(announceMonster(m));
    out.push_back(announce(ELDER_ID, kTypeNpc, "Elder", demo::LOOK_ELDER, kSx - 1, kSy - 4, 4));
    out.push_back(announce(POTION_ID, kTypeItem, "Potion", demo::ICON_POTION, kSx + 2, kSy + 3, 0,
                           {{22, demo::EFFECT_LIGHT_COLUMN}}));
    out.push_back(announce(SWORD_ID, kTypeItem, "Sword", demo::ICON_SWORD, kSx - 2, kSy - 2, 0));
    out.push_back(announce(TRAP_ID, kTypeTrap, "Spike trap", demo::EFFECT_TRAP, kSx + 5, kSy - 2, 2));
    // The items' labels are the scripts' to write.
    for (uint32_t item : {POTION_ID, SWORD_ID}) {
        out.push_back(GameMessages::encodeGiven(0x7F39, {{0, int64_t(item)}, {2, 1}}));
    }
    return out;
}

// The hit points are written out by hand and have to add up. The beetle goes 1000, 950, 880, 730,
// is healed by 270 to 1000, drops to 900 and gets 100 back. The slime falls through 700 and 200 to
// 0 and returns at full with its new announcement at 15000. The player loses 120 and 60 and
// regains both. Each injury follows its cast by 700 ms for a fireball and 800 ms for frost.
std::vector<DemoSession::Timed> DemoSession::cycle()
{
    const Monster& slime = monsters()[0];
    const Monster& beetle = monsters()[1];
    // Something is in the air or on screen every second or two, so a look
    // at any moment of the cycle shows the fight.
    std::vector<Timed> out = {
        {500, cast(12, beetle.x, beetle.y, beetle.id, OWN_ID, demo::EFFECT_FIREBALL)},
        {1200, injury(beetle.id, 950, 50, OWN_ID, 0)},
        {2000, cast(12, slime.x, slime.y, slime.id, OWN_ID, demo::EFFECT_FIREBALL)},
        {2700, injury(slime.id, 700, 300, OWN_ID, 0)},
        {4000, cast(17, kSx, kSy, OWN_ID, beetle.id, demo::EFFECT_FROST)},
        {4800, injury(OWN_ID, 880, 120, beetle.id, 0)},
        {5400, GameMessages::encodeGiven(0x7FA2, {{0, int64_t(beetle.id)}})},
        {6000, cast(12, slime.x, slime.y, slime.id, OWN_ID, demo::EFFECT_FIREBALL)},
        {6700, injury(slime.id, 200, 500, OWN_ID, 1)},
        {7500, points(OWN_ID, MAX_HP, 120)},
        {8000, buff(1, 6000.0)},
        {9000, cast(12, slime.x, slime.y, slime.id, OWN_ID, demo::EFFECT_FIREBALL)},
        {9700, injury(slime.id, 0, 200, OWN_ID, 0)},
        {9800, GameMessages::encodeGiven(0x7F05, {{0, int64_t(slime.id)}, {1, 600}})},
        {11000, cast(17, kSx, kSy, OWN_ID, beetle.id, demo::EFFECT_FROST)},
        {11800, injury(OWN_ID, 940, 60, beetle.id, 0)},
        {12500, GameMessages::encodeGiven(0x7F03, {{0, int64_t(slime.id)}})},
        {13000, cast(12, beetle.x, beetle.y, beetle.id, OWN_ID, demo::EFFECT_FIREBALL)},
        {13700, injury(beetle.id, 880, 70, OWN_ID, 0)},
        {14000, buff(0, 0.0)},
        {14500, points(OWN_ID, MAX_HP, 60)},
        {15000, announceMonster(slime)},
        {17000, cast(12, beetle.x, beetle.y, beetle.id, OWN_ID, demo::EFFECT_FIREBALL)},
        {17700, injury(beetle.id, 730, 150, OWN_ID, 0)},
        {20000, points(beetle.id, MAX_HP, 270)},
        {21500, cast(12, beetle.x, beetle.y, beetle.id, OWN_ID, demo::EFFECT_FIREBALL)},
        {22200, injury(beetle.id, 900, 100, OWN_ID, 1)},
        {23300, points(beetle.id, MAX_HP, 100)},
    };
    // The others wander: two cells out and back, twice a cycle, a quarter turn apart.
    for (size_t i = 0; i < monsters().size(); ++i) {
        const Monster& m = monsters()[i];
        if (m.wanderDir < 0) continue;
        for (int round = 0; round < 2; ++round) {
            const int dir = (m.wanderDir + 2 * round) % 8, back = (dir + 4) % 8;
            // The index staggers the starts by 600 ms. Monster 2 starts at 1200, reaches its
            // second cell at 2400, turns back at 5200 and is home at 6400; its second round starts
            // at 13200. The last walk, of index 9, ends at 22600. An index of 12 would end at
            // 24400, past CYCLE_MS.
            const int start = int(i) * 600 + round * 12000;
            const int x1 = m.x + kDx[dir], y1 = m.y + kDy[dir];
            out.push_back({start, walk(m.id, x1, y1, dir)});
            out.push_back({start + 1200, walk(m.id, x1 + kDx[dir], y1 + kDy[dir], dir)});
            out.push_back({start + 4000, walk(m.id, x1, y1, back)});
            out.push_back({start + 5200, walk(m.id, m.x, m.y, back)});
        }
    }
    // Merges walks and fight into one time order, which the gaps in the script need. A stable sort
    // keeps messages of the same time in the order they were added: at 1200 the beetle's injury
    // goes before a walk.
    std::stable_sort(out.begin(), out.end(), [](const Timed& a, const Timed& b) { return a.atMs < b.atMs; });
    return out;
}

SessionScript DemoSession::script(double timeScale)
{
    // Rounds to whole milliseconds and never returns a negative delay. Only the waits are scaled;
    // times inside the payloads stay as encoded.
    const auto scaled = [timeScale](int ms) { return std::max(0, int(std::lround(ms * timeScale))); };
    SessionScript script;
    for (const Bytes& payload : opening()) script.send(payload);
    // The number of opening steps is the index of the cycle's first step, so repeating from here
    // does not send the opening again.
    const size_t loopStart = script.steps().size();
    int at = 0;
    for (const Timed& timed : cycle()) {
        // Delays count from the previous message, not from the cycle's start: events at 500 and
        // 1200 wait 500 and then 700 ms.
        script.send(timed.payload, scaled(timed.atMs - at));
        at = timed.atMs;
    }
    // Waits out the rest of the cycle before the repeat. The last event is at 23300, which leaves
    // 700 ms.
    script.repeatFrom(loopStart, scaled(CYCLE_MS - at));
    script.answerWith(GameMessages::WALK, acknowledgeMove)
        .answerWith(GameMessages::RUN, acknowledgeMove)
        .answer(GameServer::HEARTBEAT, {WireCodec::message(GameServer::HEARTBEAT)});
    return script;
}

} // namespace loopback

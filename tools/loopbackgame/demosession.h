#pragma once
// The demo's game session: the own role enters the demo map among ten
// wandering monsters, an elder, two items and a trap; then a cycle of
// combat near the player plays for as long as the client stays: fireballs
// and frost (two kinds of skill effect), injuries with damage and critical
// numbers, a miss, heals, a monster that dies, is removed and comes back,
// and a ward buff that switches on and off. Walk and run requests are
// acknowledged and heartbeats echoed. Every cycle leaves the world as it
// found it (positions, hit points, who is present), so it repeats cleanly.

#include <cstdint>
#include <vector>

#include "loopbackgame/sessionscript.h"

namespace loopback {

class DemoSession {
public:
    static constexpr uint32_t OWN_ID = 1000001;
    static constexpr uint32_t ELDER_ID = 3000001;
    static constexpr uint32_t POTION_ID = 4000001;
    static constexpr uint32_t SWORD_ID = 4000002;
    static constexpr uint32_t TRAP_ID = 5000001;
    static constexpr int64_t MAX_HP = 1000;
    static constexpr int CYCLE_MS = 24000;

    struct Monster {
        uint32_t id;
        const char* name;
        int look;
        int nameColour;
        int x, y;
        int wanderDir; // -1: stays near the player to fight
    };
    // The first is the one that dies and comes back, the second casts frost.
    static const std::vector<Monster>& monsters();

    struct Timed {
        int atMs;
        Bytes payload;
    };
    // Sent once when the client connects, in order.
    static std::vector<Bytes> opening();
    // One cycle, in time order from its start.
    static std::vector<Timed> cycle();

    // The whole session; timeScale multiplies every delay (tests play it faster).
    static SessionScript script(double timeScale = 1.0);
};

} // namespace loopback

#pragma once
// The hostile game session: the demo's real opening (own role, map, ghosts),
// then damage of every kind a server can do to a client, drawn from a seed so
// that a run can be repeated:
//   random payloads under valid frame heads; known codes with truncated,
//   overlong, unterminated and extreme fields; huge list counts; hostile names
//   (paths, format directives, broken UTF-8, control characters, markup,
//   texts as long as a frame holds); floods of maximum-size frames; heads that
//   lie (a length the bytes never fill, a length past the limit, halves that
//   do not match); one stall a third of the way in; and two thirds of the
//   way in a close in the middle of a frame.
// Walk and run requests are acknowledged and heartbeats echoed throughout, as
// the demo session does. Ghost ids come from a small pool (the opening's and a
// few more), so a long run does not announce an ever-growing world.
//
// A client that reconnects gets the opening again and then the damage from
// where the furthest connection got, so a run goes through the whole
// sequence however often the client is dropped. Each damage step is tagged
// with its kind, so what a connection was sent follows from the steps it
// played (GameConnectionRecord::nextStep and the resumed stretch).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "loopbackgame/gameserver.h"
#include "loopbackgame/sessionscript.h"
#include "loopbackgame/wirecodec.h"

namespace loopback {

class HostileSession {
public:
    enum Damage {
        RANDOM_PAYLOAD,
        TRUNCATED,
        OVERLONG,
        UNTERMINATED,
        EXTREME,
        HUGE_COUNT,
        HOSTILE_NAME,
        FLOOD,
        LYING_HEAD,
        STALL,
        CLOSE_MID_FRAME,
        DAMAGE_KINDS
    };
    // Damage every this many milliseconds, and the stall's length: a client
    // must keep up its heartbeats across it (the server reads nothing meanwhile).
    static constexpr int STEP_MS = 40;
    static constexpr int STALL_MS = 2500;

    static const char* name(int damage);

    // The session for seed: the opening, then damage for damageMs with the
    // stall a third of the way in and the close mid-frame two thirds in.
    // codec frames the raw steps (lying heads, the cut frame) as the server would.
    static SessionScript script(uint32_t seed, int damageMs, const WireCodec& codec);

    // What was sent, per kind of damage.
    struct Sent {
        std::array<uint64_t, DAMAGE_KINDS> steps{};
        std::array<uint64_t, DAMAGE_KINDS> frames{};
        std::array<uint64_t, DAMAGE_KINDS> bytes{};
    };
    // Adds what the connection of record was sent.
    static void count(const SessionScript& script, const GameConnectionRecord& record, const WireCodec& codec,
                      Sent& sent);

    // How the client's heartbeats came from the first connection to endMs
    // (the server's clock): the longest stretch without one (stalls of the
    // server left out, the stretch from a connection's end to the next one's
    // first heartbeat counted), and whether it stayed within limitMs.
    struct Heartbeats {
        uint64_t count = 0;
        int64_t longestGapMs = 0;
        int64_t longestGapAtMs = 0;
        bool keptComing = false;
    };
    static Heartbeats heartbeats(const std::vector<GameConnectionRecord>& records, int64_t endMs, int64_t limitMs);
};

} // namespace loopback

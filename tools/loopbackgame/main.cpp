// loopbackgamed: the tests' loopback game server for use by hand.
//   loopbackgamed [--port N] [--key HEX] [--perm a,b,c,d]
//                 [--greet CODE | --session demo | --session hostile [--seed N] [--minutes M]]
// Listens on 127.0.0.1 with the given frame key and head permutation (the
// client's defaults otherwise must be passed to match), sends a message with
// CODE to every client that connects, or plays the demo's session with it,
// and prints what it received when interrupted.
//
// The hostile session (see HostileSession) runs for M minutes from the first
// connection (decimals allowed, 1 by default) or until interrupted, then prints what it sent per
// kind of damage and how the client's heartbeats came, and exits with 0 when
// they kept coming (no stretch of 5 s without one), 3 when they did not.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <pthread.h>

#include "loopbackgame/demosession.h"
#include "loopbackgame/gameserver.h"
#include "loopbackgame/hostilesession.h"

namespace {

bool parseNumber(const char* text, int base, unsigned long max, unsigned long& out)
{
    char* end = nullptr;
    errno = 0;
    out = std::strtoul(text, &end, base);
    return errno == 0 && end != text && *end == '\0' && out <= max;
}

bool parsePerm(const char* text, std::array<int, 4>& perm)
{
    int values[4];
    char tail = 0;
    if (std::sscanf(text, "%d,%d,%d,%d%c", &values[0], &values[1], &values[2], &values[3], &tail) != 4) return false;
    for (int i = 0; i < 4; ++i) perm[size_t(i)] = values[i];
    return true;
}

int usage()
{
    std::fprintf(stderr, "usage: loopbackgamed [--port N] [--key HEX] [--perm a,b,c,d]\n"
                         "                     [--greet CODE | --session demo | --session hostile [--seed N] "
                         "[--minutes M]]\n");
    return 2;
}

// A client whose heartbeats stop this long is taken as hung.
constexpr int64_t kHeartbeatLimitMs = 5000;
constexpr int kHeartbeatsMissing = 3;
// How long the hostile session waits for its first client, and how often it looks.
constexpr int64_t kFirstConnectionWaitMs = 180000;
constexpr long kWaitSliceMs = 100;

bool parseMinutes(const char* text, double& out)
{
    char* end = nullptr;
    errno = 0;
    out = std::strtod(text, &end);
    // At most a day: the script is made for the whole run up front.
    return errno == 0 && end != text && *end == '\0' && out > 0.0 && out <= 1440.0;
}

// Prints what the hostile session sent and how the heartbeats came; the exit code.
int reportHostile(const loopback::GameServer& server, const loopback::SessionScript& script, uint32_t seed,
                  int64_t firstMs, int64_t endMs)
{
    const int64_t runMs = endMs - firstMs;
    using loopback::HostileSession;
    std::vector<loopback::GameConnectionRecord> records;
    for (int i = 0; i < server.connectionCount(); ++i) records.push_back(server.connection(i));
    HostileSession::Sent sent;
    for (const auto& record : records) HostileSession::count(script, record, server.codec(), sent);
    std::printf("hostile session: seed %u, %.1f s from the first connection, %zu connections\n", seed,
                double(runMs) / 1000.0, records.size());
    uint64_t frames = 0, bytes = 0;
    for (int kind = 0; kind < HostileSession::DAMAGE_KINDS; ++kind) {
        const size_t k = size_t(kind);
        std::printf("  sent %-18s %7llu times, %8llu frames, %11llu bytes\n", HostileSession::name(kind),
                    static_cast<unsigned long long>(sent.steps[k]), static_cast<unsigned long long>(sent.frames[k]),
                    static_cast<unsigned long long>(sent.bytes[k]));
        frames += sent.frames[k];
        bytes += sent.bytes[k];
    }
    std::printf("  sent in all: %llu frames, %llu bytes\n", static_cast<unsigned long long>(frames),
                static_cast<unsigned long long>(bytes));
    for (size_t i = 0; i < records.size(); ++i) {
        std::printf("  connection %zu: %.1f s to %.1f s, %d heartbeats, %zu other frames%s\n", i,
                    double(records[i].openedMs) / 1000.0, double(records[i].closedMs) / 1000.0, records[i].heartbeats,
                    records[i].frames.size(), records[i].badFrame ? ", a bad frame from the client" : "");
    }
    const HostileSession::Heartbeats beats = HostileSession::heartbeats(records, endMs, kHeartbeatLimitMs);
    std::printf("hostile session: %llu heartbeats, longest stretch without one %.1f s (from %.1f s): %s\n",
                static_cast<unsigned long long>(beats.count), double(beats.longestGapMs) / 1000.0,
                double(beats.longestGapAtMs) / 1000.0,
                beats.keptComing ? "heartbeats kept coming" : "HEARTBEATS STOPPED");
    std::fflush(stdout);
    return beats.keptComing ? 0 : kHeartbeatsMissing;
}

} // namespace

int main(int argc, char** argv)
{
    unsigned long port = 0;
    unsigned long key = 0x6B2E93D1ul;
    std::array<int, 4> perm = {2, 0, 3, 1};
    long greet = -1;
    bool demo = false;
    bool hostile = false;
    unsigned long seed = 1;
    double minutes = 1.0;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--port") == 0 && hasValue) {
            if (!parseNumber(argv[++i], 10, 65535, port)) return usage();
        } else if (std::strcmp(argv[i], "--key") == 0 && hasValue) {
            if (!parseNumber(argv[++i], 16, 0xFFFFFFFFul, key)) return usage();
        } else if (std::strcmp(argv[i], "--perm") == 0 && hasValue) {
            if (!parsePerm(argv[++i], perm)) return usage();
        } else if (std::strcmp(argv[i], "--greet") == 0 && hasValue) {
            unsigned long code = 0;
            if (!parseNumber(argv[++i], 0, 0xFFFF, code)) return usage();
            greet = long(code);
        } else if (std::strcmp(argv[i], "--session") == 0 && hasValue && std::strcmp(argv[i + 1], "demo") == 0) {
            demo = true;
            ++i;
        } else if (std::strcmp(argv[i], "--session") == 0 && hasValue && std::strcmp(argv[i + 1], "hostile") == 0) {
            hostile = true;
            ++i;
        } else if (std::strcmp(argv[i], "--seed") == 0 && hasValue) {
            if (!parseNumber(argv[++i], 10, 0xFFFFFFFFul, seed)) return usage();
        } else if (std::strcmp(argv[i], "--minutes") == 0 && hasValue) {
            if (!parseMinutes(argv[++i], minutes)) return usage();
        } else {
            return usage();
        }
    }

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    loopback::GameServer server(uint32_t(key), perm);
    const auto began = std::chrono::steady_clock::now();
    if (int(greet >= 0) + int(demo) + int(hostile) > 1) return usage();
    if (demo) server.setScript(loopback::DemoSession::script());
    const int64_t runMs = int64_t(minutes * 60000.0);
    // Damage for the whole run; a client that reconnects goes on where it was dropped.
    const loopback::SessionScript hostileScript =
        hostile ? loopback::HostileSession::script(uint32_t(seed), int(runMs), server.codec())
                : loopback::SessionScript();
    if (hostile) server.setScript(hostileScript);
    if (greet >= 0) server.setScript(loopback::SessionScript().send(loopback::WireCodec::message(int16_t(greet))));
    if (!server.start(uint16_t(port))) return 1;
    std::printf("loopback game server on 127.0.0.1:%u\n", unsigned(server.port()));
    std::fflush(stdout);

    if (hostile) {
        // The run starts with the first connection: a client that is slow to
        // start (a loaded machine) still gets the whole run.
        int64_t firstMs = -1;
        int64_t endMs = -1;
        for (bool stopped = false; !stopped;) {
            const timespec slice = {0, kWaitSliceMs * 1000000L};
            stopped = sigtimedwait(&stopSignals, nullptr, &slice) > 0;
            const int64_t nowMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
            if (firstMs < 0 && server.connectionCount() > 0) firstMs = server.connection(0).openedMs;
            if (firstMs < 0 && nowMs > kFirstConnectionWaitMs) {
                std::printf("hostile session: no client connected within %lld s\n",
                            static_cast<long long>(kFirstConnectionWaitMs / 1000));
                stopped = true;
            }
            if (firstMs >= 0 && nowMs >= firstMs + runMs) stopped = true;
            endMs = nowMs;
        }
        server.stop();
        return reportHostile(server, hostileScript, uint32_t(seed), std::max<int64_t>(firstMs, 0), endMs);
    }

    int received = 0;
    sigwait(&stopSignals, &received);
    server.stop();
    for (int i = 0; i < server.connectionCount(); ++i) {
        const loopback::GameConnectionRecord record = server.connection(i);
        std::printf("connection %d: gateway header %s, %zu frames, %d heartbeats%s\n", i,
                    record.gatewayHeader.empty() ? "none" : "present", record.frames.size(), record.heartbeats,
                    record.badFrame ? ", bad frame" : "");
        for (const auto& frame : record.frames) {
            const unsigned code = frame.size() >= 2 ? unsigned(frame[0] | frame[1] << 8) : 0u;
            std::printf("  0x%04x, %zu bytes\n", code, frame.size());
        }
    }
    return 0;
}

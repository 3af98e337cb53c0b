// loopbackgamed: the tests' loopback game server for use by hand.
//   loopbackgamed [--port N] [--key HEX] [--perm a,b,c,d] [--greet CODE | --session demo]
// Listens on 127.0.0.1 with the given frame key and head permutation (the
// client's defaults otherwise must be passed to match), sends a message with
// CODE to every client that connects, or plays the demo's session with it,
// and prints what it received when interrupted.

#include <csignal>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <pthread.h>

#include "loopbackgame/demosession.h"
#include "loopbackgame/gameserver.h"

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
    std::fprintf(stderr,
                 "usage: loopbackgamed [--port N] [--key HEX] [--perm a,b,c,d] [--greet CODE | --session demo]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    unsigned long port = 0;
    unsigned long key = 0x6B2E93D1ul;
    std::array<int, 4> perm = {2, 0, 3, 1};
    long greet = -1;
    bool demo = false;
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
    if (greet >= 0 && demo) return usage();
    if (demo) server.setScript(loopback::DemoSession::script());
    if (greet >= 0) server.setScript(loopback::SessionScript().send(loopback::WireCodec::message(int16_t(greet))));
    if (!server.start(uint16_t(port))) return 1;
    std::printf("loopback game server on 127.0.0.1:%u\n", unsigned(server.port()));
    std::fflush(stdout);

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

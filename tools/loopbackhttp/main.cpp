// loopbackhttpd: the tests' loopback HTTP server for use by hand.
//   loopbackhttpd [--port N] [--hostile [--seed N]] [folder]
// Serves the folder (the current one by default) on 127.0.0.1 until
// interrupted, printing one line per request. With --hostile every request
// gets a kind of damage drawn from the seed (see HostileHttp), and the
// answers per kind are printed when it is interrupted.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <pthread.h>

#include "loopbackhttp/hostilehttp.h"
#include "loopbackhttp/httpserver.h"

int main(int argc, char** argv)
{
    std::string folder = ".";
    long port = 0;
    bool hostile = false;
    unsigned long seed = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            char* end = nullptr;
            port = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || port < 0 || port > 65535) {
                std::fprintf(stderr, "loopbackhttpd: bad port %s\n", argv[i]);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--hostile") == 0) {
            hostile = true;
        } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            char* end = nullptr;
            errno = 0;
            seed = std::strtoul(argv[++i], &end, 10);
            if (errno != 0 || *end != '\0' || seed > 0xFFFFFFFFul) {
                std::fprintf(stderr, "loopbackhttpd: bad seed %s\n", argv[i]);
                return 2;
            }
        } else if (argv[i][0] == '-') {
            std::fprintf(stderr, "usage: loopbackhttpd [--port N] [--hostile [--seed N]] [folder]\n");
            return 2;
        } else {
            folder = argv[i];
        }
    }

    // Block the stop signals before any server thread exists, then wait for one here.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    loopback::HttpServer server;
    server.serveFolder(folder);
    loopback::HostileHttp damage(static_cast<uint32_t>(seed));
    if (hostile) {
        server.setFallback(
            [&](const loopback::HttpRequest& request) { return damage.answer(request, server.folderReply(request)); });
    }
    server.setObserver([](const loopback::HttpRequest& request, int status) {
        std::printf("%s %s -> %d\n", request.method.c_str(), request.target.c_str(), status);
        std::fflush(stdout);
    });
    if (!server.start(static_cast<uint16_t>(port))) return 1;
    std::printf("serving %s at %s\n", folder.c_str(), server.url("/").c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    server.stop();
    if (hostile) {
        const auto counts = damage.counts();
        unsigned long long total = 0;
        for (int kind = 0; kind < loopback::HostileHttp::KINDS; ++kind) {
            std::printf("  answered %-17s %6llu times\n", loopback::HostileHttp::name(kind),
                        static_cast<unsigned long long>(counts[std::size_t(kind)]));
            total += counts[std::size_t(kind)];
        }
        std::printf("hostile HTTP: seed %lu, %llu answers\n", seed, total);
    }
    return 0;
}

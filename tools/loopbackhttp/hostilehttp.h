#pragma once
// A hostile resource server for artwork and the map's files: each request is
// answered with a kind of damage drawn from the seed, the path and how often
// that path was asked for before, so a run repeats whatever order the client
// asks in. The kinds: the real file; a length announced longer than the body
// (a cut transfer) or shorter (a body cut by the client); a stall mid-body;
// a reset mid-body; a huge body; redirects (a loop, one to a missing file,
// one to the real file); an empty 200; a gzip body the client never asked
// for; garbage; a server error; a slow drip that stays under time-outs; for
// a picture (".png", ".jpg"), a valid PNG of OVERSIZE_SIDE x OVERSIZE_SIDE,
// far larger than any tile, minimap or sheet (other files get the real file
// then). A map file (".mapo") gets only answers that deliver it, so that
// the client goes on to ask for the tiles.
//
// Use: server.setFallback([&](const HttpRequest& r) { return hostile.answer(r, server.folderReply(r)); }).
// answer() runs on the server's threads.

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "loopbackhttp/httpreply.h"
#include "loopbackhttp/httprequest.h"

namespace loopback {

class HostileHttp {
public:
    enum Kind {
        REAL,
        LONGER_LENGTH,
        SHORTER_LENGTH,
        STALL,
        RESET,
        HUGE_BODY,
        REDIRECT_LOOP,
        REDIRECT_MISSING,
        REDIRECT_REAL,
        EMPTY_OK,
        UNASKED_GZIP,
        GARBAGE,
        SERVER_ERROR,
        SLOW_DRIP,
        OVERSIZE_PICTURE,
        KINDS
    };
    static constexpr uint32_t OVERSIZE_SIDE = 8192;
    // What a huge body announces and sends at most.
    static constexpr long long HUGE_BYTES = 1LL << 30;

    explicit HostileHttp(uint32_t seed);

    // The answer to request, given the folder's answer to it.
    HttpReply answer(const HttpRequest& request, const HttpReply& real);

    // Answers sent so far, per kind.
    std::array<uint64_t, KINDS> counts() const;
    static const char* name(int kind);

    // Kinds on their own, for tests: a 200 with no body, and body gzipped
    // with a Content-Encoding header no request asked for.
    static HttpReply emptyOk();
    static HttpReply unaskedGzip(const std::string& body);
    // A valid PNG of width x height (see PlainPng), made once per size.
    static HttpReply picture(uint32_t width, uint32_t height);

private:
    Kind pick(const std::string& path, uint64_t nth) const;
    HttpReply make(Kind kind, const HttpRequest& request, const HttpReply& real) const;

    uint32_t _seed;
    mutable std::mutex _mutex; // guards both below
    std::array<uint64_t, KINDS> _counts{};
    std::map<std::string, uint64_t> _asked;
};

} // namespace loopback

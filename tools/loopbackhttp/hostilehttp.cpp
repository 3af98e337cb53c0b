/*
 * Swaps a real reply for a damaged one. answer() first settles the follow-up requests of its own
 * redirects, then lets pick() draw a kind and make() build the reply for it. The request numbers
 * and the counts are kept per object under its mutex, while the pictures are cached once for the
 * whole process under a mutex of their own.
 */
#include "loopbackhttp/hostilehttp.h"

#include <iterator>
#include <random>

#include <zlib.h>

#include "loopbackhttp/plainpng.h"

namespace loopback {

namespace {

// How often each kind is drawn; the real file comes now and then so the
// client also gets to use what it fetched.
constexpr std::array<int, HostileHttp::KINDS> kWeights = {14, 7, 7, 5, 7, 3, 5, 5, 5, 9, 9, 9, 7, 5, 7};
// The kinds that still deliver the file, for the map file itself.
constexpr HostileHttp::Kind kDelivering[] = {HostileHttp::REAL, HostileHttp::REDIRECT_REAL, HostileHttp::SLOW_DRIP};

// These marks go out in the Location headers of make() and are recognised by answer() when the
// client follows them, so both sides must use the same text.
const char* const kQueryReal = "hostile=real";
const char* const kQueryLoop = "hostile=loop";
const char* const kMissingPath = "/hostile/missing";
constexpr std::size_t kGarbageBytes = 4096;
constexpr std::size_t kDripBytes = 2048;
constexpr std::chrono::milliseconds kDripInterval{150};

bool endsWith(const std::string& text, const std::string& tail)
{
    // The size test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// FNV-1a: the same number on every platform, unlike std::hash.
uint64_t fnv(const std::string& text, uint64_t seed)
{
    // The seed changes the starting value, so one path hashes differently under each seed.
    uint64_t hash = 14695981039346656037ull ^ seed;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string gzip(const std::string& body)
{
    z_stream stream = {};
    // 16 + 15 window bits: a gzip wrapper around the deflate stream.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return body;
    // The output is sized for the worst case up front, so that a single deflate call with Z_FINISH
    // can complete the stream.
    std::string out(deflateBound(&stream, static_cast<uLong>(body.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    stream.avail_in = static_cast<uInt>(body.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int done = deflate(&stream, Z_FINISH);
    // Cuts the buffer from its worst-case size to the bytes really written.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return done == Z_STREAM_END ? out : body;
}

} // namespace

HostileHttp::HostileHttp(uint32_t seed) : _seed(seed) {}

const char* HostileHttp::name(int kind)
{
    // Indexed by Kind, so the order has to follow the enum.
    static const char* const names[KINDS] = {
        "real file",     "longer length",   "shorter length",   "stall",     "reset",        "huge body",
        "redirect loop", "redirect to 404", "redirect to file", "empty 200", "unasked gzip", "garbage",
        "server error",  "slow drip",       "oversize picture",
    };
    return kind >= 0 && kind < KINDS ? names[kind] : "none";
}

HttpReply HostileHttp::emptyOk()
{
    HttpReply reply;
    reply.header("Content-Type", "application/octet-stream");
    return reply;
}

HttpReply HostileHttp::unaskedGzip(const std::string& body)
{
    HttpReply reply;
    reply.body = gzip(body);
    reply.header("Content-Type", "application/octet-stream");
    reply.header("Content-Encoding", "gzip");
    return reply;
}

HttpReply HostileHttp::picture(uint32_t width, uint32_t height)
{
    // Made once per size: the server's threads answer many requests.
    static std::mutex mutex;
    static std::map<std::pair<uint32_t, uint32_t>, std::string> made;
    std::string body;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The first request for a size creates an empty entry, and empty means not made yet. The
        // lock is held while the picture is made, so a second thread waits for it instead of
        // making it again.
        std::string& png = made[{width, height}];
        if (png.empty()) png = PlainPng::make(width, height);
        body = png;
    }
    return HttpReply::text(body, "image/png");
}

HostileHttp::Kind HostileHttp::pick(const std::string& path, uint64_t nth) const
{
    // A fresh generator for each request: the draw rests on path, seed and request number alone,
    // and requests for other paths in between do not shift it.
    std::mt19937_64 rng(fnv(path, _seed) + nth);
    if (endsWith(path, ".mapo")) {
        return kDelivering[std::uniform_int_distribution<std::size_t>(0, std::size(kDelivering) - 1)(rng)];
    }
    int total = 0;
    for (int w : kWeights) total += w;
    int roll = std::uniform_int_distribution<int>(0, total - 1)(rng);
    for (int kind = 0; kind < KINDS; ++kind) {
        // Walks the weights, which add up to 104. A roll of 20 is past the first 14, leaves 6, and
        // 6 is below the next weight 7, so the kind is LONGER_LENGTH.
        if (roll < kWeights[std::size_t(kind)]) return Kind(kind);
        roll -= kWeights[std::size_t(kind)];
    }
    // The roll is below the total, so the loop has returned by now; this only completes the
    // function.
    return REAL;
}

HttpReply HostileHttp::answer(const HttpRequest& request, const HttpReply& real)
{
    // The later legs of redirects: the missing file, the loop, the real file.
    if (request.path == kMissingPath) return HttpReply::withStatus(404);
    // The redirect legs return before the draw, so they are not counted and do not advance the
    // request number of their path. The loop sends the client back to the very target it asked
    // for.
    if (request.target.find(kQueryLoop) != std::string::npos) {
        return HttpReply::withStatus(302).header("Location", request.target);
    }
    if (request.target.find(kQueryReal) != std::string::npos) return real;
    Kind kind = REAL;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Numbering and drawing share one lock, so two threads asking for the same path get
        // different numbers. The first request has number 0.
        kind = pick(request.path, _asked[request.path]++);
        ++_counts[std::size_t(kind)];
    }
    // Built outside the lock, so a slow reply such as a large picture does not hold up the draws
    // of other threads.
    return make(kind, request, real);
}

HttpReply HostileHttp::make(Kind kind, const HttpRequest& request, const HttpReply& real) const
{
    const std::string& body = real.body;
    switch (kind) {
    case REAL:
        return real;
    case LONGER_LENGTH:
        // A body of 100 bytes is announced as 151. The 1 keeps the announced length too long even
        // for an empty body.
        return HttpReply::truncated(body, body.size() + 1 + body.size() / 2);
    case SHORTER_LENGTH: {
        HttpReply reply = real;
        // Only the announced length changes: 100 bytes are announced as 33, while the reply still
        // holds the whole body.
        reply.contentLength = static_cast<long long>(body.size() / 3);
        return reply;
    }
    case STALL:
        return HttpReply::stalled(body, body.size() / 2);
    case RESET:
        return HttpReply::reset(body, body.size() / 2);
    case HUGE_BODY:
        // The parity of the path's length picks the variant, so a given path gets the same one
        // each time.
        return HttpReply::huge(HUGE_BYTES, request.path.size() % 2 == 0);
    case REDIRECT_LOOP:
        return HttpReply::withStatus(302).header("Location", request.path + "?" + kQueryLoop);
    case REDIRECT_MISSING:
        return HttpReply::withStatus(302).header("Location", kMissingPath);
    case REDIRECT_REAL:
        return HttpReply::withStatus(302).header("Location", request.path + "?" + kQueryReal);
    case EMPTY_OK:
        return emptyOk();
    case UNASKED_GZIP:
        // An empty file is replaced by 64 letters so that there is content to compress.
        return unaskedGzip(body.empty() ? std::string(64, 'x') : body);
    case GARBAGE: {
        // The request number is left out here, so a path gets the same noise each time garbage is
        // drawn for it.
        std::mt19937 rng(static_cast<uint32_t>(fnv(request.path, _seed)));
        std::string noise(kGarbageBytes, '\0');
        for (char& c : noise) c = static_cast<char>(rng());
        return HttpReply::text(noise, "image/png");
    }
    case SERVER_ERROR:
        return HttpReply::withStatus(500, "busy");
    case SLOW_DRIP:
        return HttpReply::drip(body, kDripBytes, kDripInterval);
    case OVERSIZE_PICTURE:
        // Other files get the real reply, yet counts() still lists it under OVERSIZE_PICTURE,
        // because answer() counts the kind before it is built. The comparison is case-sensitive.
        if (!endsWith(request.path, ".png") && !endsWith(request.path, ".jpg")) return real;
        return picture(OVERSIZE_SIDE, OVERSIZE_SIDE);
    // The number of kinds, not a kind; pick() does not return it.
    case KINDS:
        break;
    }
    return real;
}

std::array<uint64_t, HostileHttp::KINDS> HostileHttp::counts() const
{
    // The copy is made under the lock, so the figures belong to one moment even while other
    // threads are answering.
    std::lock_guard<std::mutex> lock(_mutex);
    return _counts;
}

} // namespace loopback

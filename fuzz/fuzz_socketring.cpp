// Arbitrary byte streams from a peer through the socket's receive ring and
// PopFrame, over a real loopback TCP connection.
// Input: byte 0 picks the capacity given to PopFrame, byte 1 the size of the
// pieces the peer writes, byte 2 how many valid filler frames go first (so
// that the stream crosses the end of the ring) and whether the peer closes
// before the reader sees the last piece, then the stream itself.
// Checked: every frame returned has a head that decodes to its length, within
// 4..12288 and the capacity; the frames returned are exactly the whole valid
// frames the stream starts with, in order, up to a broken head or a frame
// larger than the capacity, also when the peer closes right after them; the
// ring never claims more than it holds; a broken stream closes the connection
// and reports -1, and nothing else is reported.

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "core/framecodec.h"
#include "core/frameconfig.h"
#include "net/ccsocket.h"
#include "fuzzsupport.h"

using fuzzsupport::require;

namespace {

struct Listener {
    int fd = -1;
    uint16_t port = 0;

    Listener()
    {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        require(fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && listen(fd, 4) == 0
                && getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0);
        port = ntohs(address.sin_port);
    }
};

Listener& listener()
{
    static Listener instance;
    return instance;
}

std::vector<int> g_reports;

using Frames = std::vector<std::vector<unsigned char>>;

// The whole frames a reader must deliver: those before the first bad head,
// the first frame the capacity cannot take, or the incomplete end.
Frames wholeFrames(const std::vector<unsigned char>& stream, int capacity)
{
    Frames frames;
    size_t at = 0;
    while (stream.size() - at >= size_t(FrameCodec::HEAD_SIZE)) {
        const int length = FrameCodec::decodeHead(stream.data() + at);
        if (length < CCSocket::MIN_FRAME || length > CCSocket::MAX_FRAME || length > capacity) break;
        if (stream.size() - at < size_t(length)) break;
        frames.emplace_back(stream.begin() + long(at), stream.begin() + long(at + size_t(length)));
        at += size_t(length);
    }
    return frames;
}

void popAll(CCSocket& socket, int capacity, std::vector<unsigned char>& buffer, Frames& delivered)
{
    // Each successful pop removes at least 4 bytes, so this ends.
    for (;;) {
        int length = capacity;
        const bool popped = socket.PopFrame(buffer.data(), length);
        require(socket.bufferedBytes() >= 0 && socket.bufferedBytes() <= CCSocket::RECV_RING_SIZE);
        if (!popped) return;
        require(length >= CCSocket::MIN_FRAME && length <= CCSocket::MAX_FRAME && length <= capacity);
        require(FrameCodec::decodeHead(buffer.data()) == length);
        delivered.emplace_back(buffer.begin(), buffer.begin() + length);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    static const int capacities[] = {1, 3, 4, 5, 64, 4096, 12287, 12288, 12288, 20000};
    const int capacity = capacities[data[0] % 10];
    const size_t piece = 1 + data[1];
    const int fillers = data[2] % 6;
    const bool closeWithLastPiece = (data[2] / 6) % 2 == 1;

    std::vector<unsigned char> stream;
    // Fillers of 12000 bytes: five of them end 5536 bytes before the ring's end.
    for (int i = 0; i < fillers; ++i) {
        const size_t at = stream.size();
        stream.resize(at + 12000, 0x5A);
        FrameCodec::encodeHead(stream.data() + at, 12000);
    }
    stream.insert(stream.end(), data + 3, data + size);

    g_reports.clear();
    CCSocket socket;
    socket.setErrorHandler([](int code) { g_reports.push_back(code); });
    // An abortive close leaves no TIME_WAIT behind, however many runs there are.
    require(socket.Connect("127.0.0.1", listener().port, false, false, true));
    const int peer = accept4(listener().fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    require(peer >= 0);

    std::vector<unsigned char> buffer(size_t(capacity > CCSocket::MAX_FRAME ? capacity : CCSocket::MAX_FRAME));
    const size_t fillerBytes = stream.size() - (size - 3);
    Frames delivered;
    size_t sent = 0;
    while (sent < stream.size() && socket.hasHandle()) {
        // The fillers go in one piece, the fuzzed bytes in the chosen pieces.
        const size_t count = sent < fillerBytes ? fillerBytes - sent : std::min(piece, stream.size() - sent);
        const ssize_t wrote = send(peer, stream.data() + sent, count, MSG_NOSIGNAL);
        if (wrote > 0) sent += size_t(wrote);
        else require(wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
        if (closeWithLastPiece && sent == stream.size()) shutdown(peer, SHUT_WR);
        const int before = socket.bufferedBytes();
        popAll(socket, capacity, buffer, delivered);
        // A frame too big for the capacity blocks the stream for good.
        if (wrote < 0 && socket.hasHandle() && socket.bufferedBytes() == before) break;
    }
    shutdown(peer, SHUT_WR);
    // After the close the socket hands out what it holds, then resets itself.
    for (int i = 0; i < 64 && socket.hasHandle(); ++i) popAll(socket, capacity, buffer, delivered);
    require(delivered == wholeFrames(stream, capacity));

    for (int code : g_reports) require(code == CCSocket::STREAM_ERROR);
    require(g_reports.size() <= 1);
    if (!g_reports.empty()) require(!socket.hasHandle());
    socket.Reset();
    close(peer);
    return 0;
}

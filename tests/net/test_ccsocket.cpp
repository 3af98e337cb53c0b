// The socket against the loopback game server: the ring, the head check, the
// send buffer, the error numbers.

#include <cerrno>

#include "netfixture.h"
#include "logcapture.h"

using namespace nettest;

namespace {

// Drives one CCSocket directly, without a manager, against the loopback server, and checks its
// receive ring, head check, send buffer and error numbers. openSocket connects and waits for the
// server to see the connection, the server is then told which bytes to send, and popWithin polls
// PopFrame until a frame comes, the socket gives up its handle or five seconds pass. Codes given
// to the error handler collect in reported, so a test can tell a quiet close from a reported one.
// Tests that open several connections clear that list and call Reset before each new one.
class SocketTest : public NetFixture {
protected:
    // ASSERT failures in here return from this helper only, so the calling test goes on after one.
    // The macros need a void return type.
    void openSocket(loopback::GameServer& server)
    {
        socket.setErrorHandler([this](int code) { reported.push_back(code); });
        const size_t before = size_t(server.connectionCount());
        ASSERT_TRUE(socket.Connect("127.0.0.1", server.port(), false, false, false));
        // Commands go to the latest open client: wait until it is this one.
        ASSERT_TRUE(server.waitUntil([before](const auto& records) {
            // The count must have grown past the one taken before Connect, and all older records
            // must be closed. When a test reopens the socket, the server may notice the end of the
            // old connection late, and a command sent before that could reach the wrong client.
            if (records.size() <= before) return false;
            for (size_t i = 0; i + 1 < records.size(); ++i) {
                if (records[i].open) return false;
            }
            return true;
        }));
    }

    // Pops until a frame comes or real time runs out.
    bool popWithin(Bytes& frame, int capacity = CCSocket::MAX_FRAME)
    {
        // The limit is in real time because the bytes cross a real TCP connection, while the game
        // clock stands still in these tests.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        unsigned char buffer[CCSocket::MAX_FRAME];
        while (std::chrono::steady_clock::now() < end) {
            // The argument goes in as the room in the buffer and comes out as the frame's length,
            // so it is set again for each call.
            int length = capacity;
            if (socket.PopFrame(buffer, length)) {
                frame.assign(buffer, buffer + length);
                return true;
            }
            // Without a handle no further frame can come. Returning here spares the tests that
            // expect a close the full five seconds.
            if (!socket.hasHandle()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    CCSocket socket;
    std::vector<int> reported;
};

TEST(WinsockNumbers, EachPosixErrorMapsToTheNumberScriptsCompareWith)
{
    // Several errno values share a number: EPIPE, EACCES and EIO give the same 10054 as
    // ECONNRESET, so a script that compares with 10054 treats all four alike.
    const struct {
        int posix;
        int winsock;
    } cases[] = {
        {ECONNRESET, 10054}, {EPIPE, 10054},         {ECONNREFUSED, 10061}, {ETIMEDOUT, 10060},
        {ECONNABORTED, 10053}, {ENETUNREACH, 10051}, {EHOSTUNREACH, 10065}, {ENOTCONN, 10057},
        {EWOULDBLOCK, 10035}, {ENETDOWN, 10050},     {ENETRESET, 10052},    {ENOBUFS, 10055},
        {EINVAL, 10022},      {EADDRNOTAVAIL, 10049}, {EACCES, 10054},      {EIO, 10054},
    };
    for (const auto& c : cases) EXPECT_EQ(c.winsock, CCSocket::toWinsockError(c.posix)) << "errno " << c.posix;
}

TEST_F(SocketTest, FrameSplitAtEveryByteOffsetArrivesWhole)
{
    auto& server = startServer();
    openSocket(server);
    // The payload of 23 bytes plus 4 bytes of head makes 27, so the splits run from 1 to 26, and
    // the first three cut the head itself. All rounds share one connection, so a byte lost or left
    // over in one round would spoil the next.
    const Bytes frame = server.codec().frame(patternBytes(23, 7));
    for (size_t split = 1; split < frame.size(); ++split) {
        server.sendRaw(Bytes(frame.begin(), frame.begin() + long(split)));
        ASSERT_TRUE(server.sync());
        unsigned char buffer[CCSocket::MAX_FRAME];
        int length = CCSocket::MAX_FRAME;
        // This call has to fall between the two parts: it must refuse the incomplete frame and
        // still keep its bytes for the next call.
        EXPECT_FALSE(socket.PopFrame(buffer, length)) << "split " << split;
        server.sendRaw(Bytes(frame.begin() + long(split), frame.end()));
        Bytes got;
        ASSERT_TRUE(popWithin(got)) << "split " << split;
        EXPECT_EQ(frame, got) << "split " << split;
    }
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(socket.hasHandle());
}

TEST_F(SocketTest, FramesWrappingTheRingEndComeOutWholeAndInOrder)
{
    auto& server = startServer();
    openSocket(server);
    // 70 frames of 1003 bytes pass the ring's end mid-frame.
    std::vector<Bytes> payloads;
    // The ring holds 65536 bytes, as the close test below works out. 65 frames take 65195, so
    // frame 66 has 341 bytes before the end and 662 after it.
    for (uint32_t i = 0; i < 70; ++i) payloads.push_back(patternBytes(999, i));
    server.sendFrames(payloads);
    for (const auto& payload : payloads) {
        Bytes got;
        ASSERT_TRUE(popWithin(got));
        EXPECT_EQ(server.codec().frame(payload), got);
    }
}

TEST_F(SocketTest, FrameLongerThanTheCapacityStaysUntilARoomyCall)
{
    auto& server = startServer();
    openSocket(server);
    const Bytes frame = server.codec().frame(patternBytes(100, 3));
    server.sendRaw(frame);
    ASSERT_TRUE(server.sync());
    testsupport::LogCapture log;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // PopFrame returns false both when the 104 bytes have not arrived and when they do not fit, so
    // only the log line tells that the refusal under test has happened.
    while (!log.contains("does not fit 50 bytes") && std::chrono::steady_clock::now() < end) {
        unsigned char small[50];
        int capacity = int(sizeof(small));
        EXPECT_FALSE(socket.PopFrame(small, capacity));
    }
    EXPECT_TRUE(log.contains("does not fit 50 bytes"));
    Bytes got;
    // The same frame must come out complete, which shows that the refused call took nothing from
    // the ring.
    ASSERT_TRUE(popWithin(got));
    EXPECT_EQ(frame, got);
}

TEST_F(SocketTest, BadHeadsCloseTheConnectionAndReportMinusOne)
{
    auto& server = startServer();
    const struct {
        const char* what;
        Bytes head;
    } cases[] = {
        {"halves not complements", {0x12, 0x34, 0x56, 0x78}},
        {"length 3", server.codec().head(3)},
        {"length 0", server.codec().head(0)},
        {"length 12289", server.codec().head(12289)},
    };
    for (const auto& c : cases) {
        reported.clear();
        // The previous case ended with the socket closing itself, so each case starts from a reset
        // socket and a new connection.
        socket.Reset();
        openSocket(server);
        Bytes bytes = c.head;
        // Padding to 64 bytes makes sure that a full head is there with data behind it. For length
        // 12289 the frame is still far from complete, so the socket must refuse it on the head
        // alone and not wait for the rest.
        bytes.resize(64, 0xAB);
        server.sendRaw(bytes);
        testsupport::LogCapture log;
        Bytes got;
        EXPECT_FALSE(popWithin(got)) << c.what;
        EXPECT_FALSE(socket.hasHandle()) << c.what;
        // Comparing the whole list also checks that the error is reported once, not again on later
        // calls.
        EXPECT_EQ(std::vector<int>{CCSocket::STREAM_ERROR}, reported) << c.what;
        EXPECT_TRUE(log.contains("CCSocket::PopFrame: bad frame head")) << c.what;
    }
}

TEST_F(SocketTest, PeerClosingRightAfterFramesThatReachTheRingEndKeepsThemAll)
{
    // One frame moves the ring's head on; then frames that end exactly at the
    // ring's end arrive together with the close, so the read that fills the
    // ring to its end is followed by one that finds the close.
    const struct {
        const char* what;
        int firstPayload;
        int framePayload;
        int frames;
    } cases[] = {
        {"head at 4096, 15 frames of 4096", 4092, 4092, 15},
        {"head at 536, 65 frames of 1000", 532, 996, 65},
    };
    for (const auto& c : cases) {
        // A server of its own for each case means that r.back() below can only be this case's
        // connection.
        auto& server = startServer();
        reported.clear();
        socket.Reset();
        openSocket(server);
        server.sendFrame(patternBytes(size_t(c.firstPayload), 1));
        Bytes got;
        ASSERT_TRUE(popWithin(got)) << c.what;
        // Ties the table to the ring size: 4096 + 15 * 4096 and 536 + 65 * 1000 both give 65536.
        // If the size changes, this fails instead of letting the frames silently miss the ring's
        // end.
        ASSERT_EQ(CCSocket::RECV_RING_SIZE, (c.firstPayload + 4) + c.frames * (c.framePayload + 4)) << c.what;

        std::vector<Bytes> payloads;
        for (int i = 0; i < c.frames; ++i) payloads.push_back(patternBytes(size_t(c.framePayload), uint32_t(100 + i)));
        server.sendFrames(payloads);
        server.closeClient();
        ASSERT_TRUE(server.sync()) << c.what;
        ASSERT_TRUE(server.waitUntil([](const auto& r) { return !r.back().open; })) << c.what;

        for (size_t i = 0; i < payloads.size(); ++i) {
            ASSERT_TRUE(popWithin(got)) << c.what << ", frame " << i;
            EXPECT_EQ(server.codec().frame(payloads[i]), got) << c.what << ", frame " << i;
        }
        EXPECT_FALSE(popWithin(got)) << c.what;
        EXPECT_FALSE(socket.hasHandle()) << c.what;
        // An orderly close by the peer is no error: the handle goes, but the handler hears
        // nothing.
        EXPECT_TRUE(reported.empty()) << c.what;
    }
}

TEST_F(SocketTest, PeerCloseKeepsWholeFramesForIsAliveAndDropsAPartialRest)
{
    auto& server = startServer();
    openSocket(server);
    const Bytes last = server.codec().frame(patternBytes(30, 5));
    Bytes bytes = server.codec().frame(patternBytes(20, 4));
    bytes.insert(bytes.end(), last.begin(), last.end());
    // Half of a third frame that never completes.
    const Bytes partial = server.codec().frame(patternBytes(40, 6));
    bytes.insert(bytes.end(), partial.begin(), partial.begin() + 10);
    server.sendRaw(bytes);
    server.closeClient();
    ASSERT_TRUE(server.sync());
    ASSERT_TRUE(server.waitUntil([](const auto& r) { return !r.back().open; }));

    // Pull everything into the ring, so that only the close is left to see.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!socket.peerClosed() && std::chrono::steady_clock::now() < end) socket.FillRecvRing();
    ASSERT_TRUE(socket.peerClosed());
    // 24 bytes for the first frame, 34 for the second and 10 of the third make 68.
    EXPECT_EQ(int(bytes.size()), socket.bufferedBytes());

    // The peer is gone, but a whole frame still waits in the ring, so the socket must count as
    // alive or its owner would drop the link and lose it.
    EXPECT_TRUE(socket.IsAlive());
    Bytes got;
    ASSERT_TRUE(popWithin(got));
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 24), got);
    EXPECT_TRUE(socket.IsAlive());
    ASSERT_TRUE(popWithin(got));
    EXPECT_EQ(last, got);
    // Only the 10 bytes of the third frame are left. They can never become a frame, so they must
    // not keep the socket alive.
    EXPECT_FALSE(socket.IsAlive());
    EXPECT_FALSE(socket.hasHandle());
    EXPECT_EQ(0, socket.bufferedBytes());
    EXPECT_TRUE(reported.empty());
}

TEST_F(SocketTest, LargestFrameIsAccepted)
{
    auto& server = startServer();
    openSocket(server);
    // With the 4 bytes of head this makes exactly MAX_FRAME, which is also the capacity popWithin
    // offers.
    const Bytes payload = patternBytes(CCSocket::MAX_FRAME - 4, 9);
    server.sendFrame(payload);
    Bytes got;
    ASSERT_TRUE(popWithin(got));
    EXPECT_EQ(server.codec().frame(payload), got);
}

TEST_F(SocketTest, FrameTooBigForTheSendBufferIsRefusedAndTheLinkKept)
{
    auto& server = startServer();
    openSocket(server);
    testsupport::LogCapture log;
    const Bytes big(CCSocket::SEND_BUFFER_SIZE + 1, 0x55);
    EXPECT_FALSE(socket.QueueSend(big.data(), int(big.size())));
    EXPECT_TRUE(log.contains("more than the send buffer holds"));
    EXPECT_TRUE(socket.hasHandle());

    const Bytes frame = server.codec().frame(testMessage(0x1111, {1, 2, 3}));
    ASSERT_TRUE(socket.QueueSend(frame.data(), int(frame.size())));
    ASSERT_TRUE(socket.FlushSend());
    // Exactly one frame at the server shows that no part of the refused data went out ahead of it.
    EXPECT_TRUE(server.waitUntil([](const auto& r) { return !r.empty() && r.back().frames.size() == 1; }));
}

TEST_F(SocketTest, SendAfterThePeerClosedRaisesNoSignalAndReportsTheReset)
{
    auto& server = startServer();
    openSocket(server);
    server.stop();
    // The failing send may meet ECONNRESET or EPIPE. Both map to 10054, so the expected code does
    // not depend on timing. On POSIX systems a write to a broken connection raises SIGPIPE unless
    // suppressed, and that would end the test process.
    const Bytes frame = server.codec().frame(patternBytes(64, 1));
    bool failed = false;
    // The first send draws the peer's reset; a later one meets it.
    for (int i = 0; i < 2000 && !failed; ++i) {
        if (!socket.QueueSend(frame.data(), int(frame.size())) || !socket.FlushSend()) failed = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(failed);
    EXPECT_FALSE(socket.hasHandle());
    EXPECT_EQ(std::vector<int>{10054}, reported);
}

} // namespace

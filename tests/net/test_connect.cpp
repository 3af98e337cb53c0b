// Starting and stopping the connection: synchronous and thread connects,
// failed connects, the gateway header, stale thread connects.

#include "loopbackgame/blackholelistener.h"
#include "logcapture.h"
#include "netfixture.h"

using namespace nettest;

namespace {

// Starts and stops connections through SocketManager in both ways: startSocket returns its result,
// while startSocketAsync hands it to a callback during a later Director frame. The tests compare
// what the loopback server, the callbacks and the script handlers for events 3 and 4 have seen.
// Waiting on the server alone never delivers a thread connect's result, so those tests must step
// frames. Callbacks and socket errors write to the same order list in the script log, which lets a
// test check which came first.
class ConnectTest : public NetFixture {
protected:
    // Starts a thread connect whose callback records its result in order.
    void startAsync(const std::string& host, uint16_t port, std::vector<int>* results = nullptr)
    {
        // The callback keeps this pointer, so a list passed in must live until the callback has
        // run or been dropped. A separate list lets a test tell two overlapping connects apart.
        auto* target = results ? results : &callbackResults;
        manager->startSocketAsync(host, port, [this, target](bool ok) {
            target->push_back(ok ? 1 : 0);
            scriptLog().order.push_back(std::string("callback ") + (ok ? "1" : "0"));
            callbackFrames.push_back(scriptLog().frame);
        });
    }

    std::vector<int> callbackResults;
    std::vector<unsigned> callbackFrames;
};

TEST_F(ConnectTest, SyncConnectRunsThePumpAndResetsTheClient)
{
    auto& server = startServer();
    cocos2d::Clock::advanceMillis(5000);
    // With the time base at 0 and the clock moved on, the zero skip time checked after the connect
    // can only hold if starting the socket has set the client's time anew.
    NetClient::getInstance()->timeBase = 0.0;
    ASSERT_TRUE(connect(server));
    EXPECT_EQ(0u, NetClient::getInstance()->getSkipTime());
    EXPECT_TRUE(manager->checkSocket());

    server.sendFrame(testMessage(0x1234, {9, 8}));
    // The test never pumps the manager itself. The message can arrive only because the connect
    // hooked the manager into the Director's frames.
    ASSERT_TRUE(stepUntil([] { return !scriptLog().messages.empty(); }));
    EXPECT_EQ(0x1234, scriptLog().messages[0].code);
    EXPECT_EQ((Bytes{9, 8}), scriptLog().messages[0].body);

    manager->stopSocket(true);
    EXPECT_FALSE(manager->checkSocket());
    EXPECT_TRUE(server.waitUntil([](const auto& r) { return r.back().closedByClient; }));
}

TEST_F(ConnectTest, ThreadConnectCompletesOnTheMainThreadInALaterFrame)
{
    auto& server = startServer();
    startAsync("127.0.0.1", server.port());
    EXPECT_TRUE(callbackResults.empty());
    ASSERT_TRUE(server.waitUntil([](const auto& r) { return !r.empty(); }));
    // The server has accepted the connection by now, yet no frame has been stepped, so the result
    // must still be waiting.
    EXPECT_TRUE(callbackResults.empty());
    ASSERT_TRUE(stepUntil([&] { return !callbackResults.empty(); }));
    EXPECT_EQ(std::vector<int>{1}, callbackResults);
    // The frame count is 0 until the first stepFrame, so 1 or more means that the callback ran
    // inside a stepped frame.
    EXPECT_GE(callbackFrames[0], 1u);
    EXPECT_TRUE(manager->checkSocket());

    sendMessage(0x2001, {1, 2, 3});
    stepFrame();
    EXPECT_TRUE(serverGot(server, 0x2001));
}

TEST_F(ConnectTest, SecondThreadConnectWhileOneIsInFlightOnlyLogs)
{
    auto& server = startServer();
    testsupport::LogCapture log;
    std::vector<int> second;
    startAsync("127.0.0.1", server.port());
    startAsync("127.0.0.1", server.port(), &second);
    EXPECT_TRUE(log.contains("connecting..."));
    ASSERT_TRUE(stepUntil([&] { return !callbackResults.empty(); }));
    // A few more frames give a wrongly kept second connect the chance to show itself before the
    // lists are compared.
    for (int i = 0; i < 5; ++i) stepFrame();
    EXPECT_EQ(std::vector<int>{1}, callbackResults);
    EXPECT_TRUE(second.empty());
    // The server thread counts the accepted connection on its own time.
    EXPECT_TRUE(stepUntil([&] { return server.connectionCount() >= 1; }));
    // The wait above accepts one connection or more; this check rules out a second.
    EXPECT_EQ(1, server.connectionCount());
}

TEST_F(ConnectTest, FailedConnectsGiveFalseAndALogLineButNoEvent3)
{
    loopback::BlackholeListener blackhole;
    ASSERT_NE(0, blackhole.port());
    // Keeps the timeout case short. TearDown puts the default back for the tests that follow.
    CCSocket::setConnectTimeoutMs(300);
    const struct {
        const char* what;
        std::string host;
        uint16_t port;
        const char* logged;
    } cases[] = {
        {"refused", "127.0.0.1", loopback::GameServer::refusedPort(), "(errno 111, Winsock 10061)"},
        {"timed out", "127.0.0.1", blackhole.port(), "timed out after 300 ms (errno 110, Winsock 10060)"},
        {"unknown host", "nohost.invalid", 4000, "Winsock 11001"},
    };
    for (const auto& c : cases) {
        // Each case runs both ways, since the two must log the same reason. The capture is made
        // anew for each run, so a line from an earlier run cannot satisfy the check.
        for (bool threaded : {false, true}) {
            testsupport::LogCapture log;
            callbackResults.clear();
            if (threaded) {
                startAsync(c.host, c.port);
                ASSERT_TRUE(stepUntil([&] { return !callbackResults.empty(); })) << c.what;
                EXPECT_EQ(std::vector<int>{0}, callbackResults) << c.what;
            } else {
                EXPECT_FALSE(manager->startSocket(c.host.c_str(), c.port)) << c.what;
            }
            EXPECT_TRUE(log.contains(c.logged)) << c.what << (threaded ? " (thread)" : "");
            // These three failures are told only through the result and the log. The unreachable
            // network in the next test does raise event 3.
            EXPECT_TRUE(scriptLog().socketErrors.empty()) << c.what;
            EXPECT_FALSE(manager->checkSocket()) << c.what;
        }
    }
}

TEST_F(ConnectTest, ConnectErrorReachesEvent3BeforeTheThreadCompletion)
{
    // A TCP connect to the broadcast address fails at once with ENETUNREACH.
    testsupport::LogCapture log;
    startAsync("255.255.255.255", 4000);
    // The failure must not reach the script from inside the call that started the connect; it
    // waits for a frame.
    EXPECT_TRUE(scriptLog().order.empty());
    ASSERT_TRUE(stepUntil([&] { return !callbackResults.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"error 10051", "callback 0"}), scriptLog().order);
    EXPECT_TRUE(log.contains("Socket error is 10051 !!!"));
    EXPECT_TRUE(log.contains("(errno 101, Winsock 10051)"));

    EXPECT_FALSE(manager->startSocket("255.255.255.255", 4000));
    // No frame was stepped since the first error, so the second 10051 was raised inside
    // startSocket itself.
    EXPECT_EQ((std::vector<int>{10051, 10051}), scriptLog().socketErrors);
}

TEST_F(ConnectTest, ThreadReconnectFromTheEvent3HandlerOfAFailedThreadConnectRuns)
{
    auto& server = startServer();
    std::vector<int> second;
    scriptLog().afterSocketError = [&](int) {
        // The condition lets the handler reconnect for the first error only, so a failing
        // reconnect could not start an endless chain.
        if (second.empty() && scriptLog().socketErrors.size() == 1) startAsync("127.0.0.1", server.port(), &second);
    };
    testsupport::LogCapture log;
    startAsync("255.255.255.255", 4000);
    ASSERT_TRUE(stepUntil([&] { return !second.empty(); }));
    // The failed connect still delivers its own false, although the handler has already begun
    // another connect by then.
    EXPECT_EQ(std::vector<int>{0}, callbackResults);
    EXPECT_EQ(std::vector<int>{1}, second);
    // This line would appear if the manager still counted the failed connect as in flight while
    // event 3 runs, and the reconnect would then be ignored.
    EXPECT_FALSE(log.contains("connecting..."));
    EXPECT_TRUE(manager->checkSocket());
    sendMessage(0x2004, {});
    stepFrame();
    EXPECT_TRUE(serverGot(server, 0x2004));
}

TEST_F(ConnectTest, SyncReconnectFromTheEvent3HandlerKeepsTheNewLinkRunning)
{
    auto& first = startServer();
    auto& second = startServer();
    ASSERT_TRUE(connect(first));
    // The new link is made while the manager is still handling the old one's error. Cleanup that
    // runs after the handler returns must not touch the new socket.
    scriptLog().afterSocketError = [&](int) { EXPECT_TRUE(manager->startSocket("127.0.0.1", second.port())); };
    // The first two bytes and the next two are not complements of each other, so the head check
    // fails and the socket reports STREAM_ERROR.
    first.sendRaw(Bytes{0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0, 0});
    ASSERT_TRUE(stepUntil([] { return !scriptLog().socketErrors.empty(); }));
    ASSERT_TRUE(second.waitUntil([](const auto& r) { return !r.empty(); }));
    second.sendFrame(testMessage(0x2005, {5}));
    ASSERT_TRUE(stepUntil([] { return !scriptLog().messages.empty(); }));
    EXPECT_EQ(0x2005, scriptLog().messages[0].code);
    // One entry only: neither dropping the old link nor starting the new one may raise another
    // error.
    EXPECT_EQ(std::vector<int>{CCSocket::STREAM_ERROR}, scriptLog().socketErrors);
}

TEST_F(ConnectTest, MessagesLeftUnreadByAStoppedLinkNeverReachTheNextOne)
{
    auto& server = startServer();
    ASSERT_TRUE(connect(server));
    // The handler of the first message stops the link; the second message of
    // the same frame is left in the receive array.
    scriptLog().afterMessage = [&](int code) {
        if (code == 0x7100) manager->stopSocket();
    };
    // Both messages travel in one frame, so the second is already received and unpacked when the
    // handler of the first stops the link.
    Bytes frame = testMessage(0x7100, {1});
    const Bytes rest = testMessage(0x7101, {2});
    frame.insert(frame.end(), rest.begin(), rest.end());
    server.sendFrame(frame);
    ASSERT_TRUE(stepUntil([] { return !scriptLog().messages.empty(); }));

    ASSERT_TRUE(connect(server));
    server.sendFrame(testMessage(0x7102, {3}));
    ASSERT_TRUE(stepUntil([] { return scriptLog().messages.size() >= 2; }));
    // Extra frames give a leftover 0x7101 time to turn up before the count is checked.
    for (int i = 0; i < 3; ++i) stepFrame();
    ASSERT_EQ(2u, scriptLog().messages.size());
    EXPECT_EQ(0x7100, scriptLog().messages[0].code);
    EXPECT_EQ(0x7102, scriptLog().messages[1].code);
}

TEST_F(ConnectTest, StopDuringAThreadConnectLeavesNoSocket)
{
    auto& server = startServer();
    testsupport::LogCapture log;
    startAsync("127.0.0.1", server.port());
    manager->stopSocket();
    // The thread still connects; its completion must close what it made and
    // call nothing: the stop dropped the callback.
    ASSERT_TRUE(server.waitUntil([](const auto& r) { return !r.empty(); }));
    // The log line is the only sign that the completion has run, because the callback that would
    // normally tell is gone.
    ASSERT_TRUE(stepUntil([&] { return log.contains("its socket is closed"); }));
    EXPECT_TRUE(callbackResults.empty());
    EXPECT_FALSE(manager->checkSocket());
    EXPECT_TRUE(server.waitUntil([](const auto& r) { return r[0].closedByClient; }));

    server.sendFrame(testMessage(0x3003, {}));
    for (int i = 0; i < 5; ++i) stepFrame();
    EXPECT_TRUE(scriptLog().messages.empty());
}

TEST_F(ConnectTest, ANewerStartWinsOverAThreadConnectStillInFlight)
{
    auto& first = startServer();
    auto& second = startServer();
    testsupport::LogCapture log;
    std::vector<int> late;
    startAsync("127.0.0.1", first.port(), &late);
    // The stop is what allows the second start. Without it the first connect would still be in
    // flight and the second would only log "connecting...".
    manager->stopSocket();
    startAsync("127.0.0.1", second.port());
    // The two threads may finish in either order, so the wait covers both the closing of the old
    // socket and the new callback.
    ASSERT_TRUE(stepUntil([&] { return log.contains("its socket is closed") && !callbackResults.empty(); }));
    EXPECT_TRUE(late.empty()) << "the stopped connect's callback was called";
    EXPECT_EQ(std::vector<int>{1}, callbackResults);
    EXPECT_TRUE(first.waitUntil([](const auto& r) { return !r.empty() && r[0].closedByClient; }));

    sendMessage(0x2002, {});
    stepFrame();
    EXPECT_TRUE(serverGot(second, 0x2002));
}

TEST_F(ConnectTest, SyncStartDuringAThreadConnectKeepsTheSyncSocket)
{
    auto& first = startServer();
    auto& second = startServer();
    testsupport::LogCapture log;
    startAsync("127.0.0.1", first.port());
    // There is no stop in between here: a synchronous start replaces a thread connect in flight,
    // whereas a second thread start is ignored.
    ASSERT_TRUE(connect(second));
    ASSERT_TRUE(stepUntil([&] { return log.contains("ended after a stop or a newer start"); }));
    EXPECT_TRUE(callbackResults.empty()) << "the superseded connect's callback was called";
    sendMessage(0x2003, {});
    stepFrame();
    EXPECT_TRUE(serverGot(second, 0x2003));
}

TEST_F(ConnectTest, AThreadConnectOutlivingItsManagerAndDirectorHandsItsResultToNobody)
{
    loopback::BlackholeListener blackhole;
    ASSERT_NE(0, blackhole.port());
    CCSocket::setConnectTimeoutMs(300);
    testsupport::LogCapture log;
    startAsync("127.0.0.1", blackhole.port());
    // The thread is still waiting for its timeout when its manager and then the Director go away.
    // Its completion must not reach either of them, nor the callback, which points into this
    // fixture.
    manager.reset();
    cocos2d::Director::destroyInstance();
    cocos2d::Director::getInstance();

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!log.contains("timed out after 300 ms") && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(log.contains("timed out after 300 ms"));
    // The thread's last steps after its log line: it would post to the old Director's scheduler.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Had the result been passed on to the new Director, these frames would run the callback.
    for (int i = 0; i < 3; ++i) stepFrame();
    EXPECT_TRUE(callbackResults.empty());
}

TEST_F(ConnectTest, GatewayHeaderGoesFirstWithItsNul)
{
    auto& server = startServer();
    SocketManager::setTENCENT(true);
    for (bool threaded : {false, true}) {
        // Records are kept in order of arrival, so the count before connecting is the index of the
        // coming connection.
        const int index = server.connectionCount();
        if (threaded) {
            startAsync("127.0.0.1", server.port());
            ASSERT_TRUE(stepUntil([&] { return !callbackResults.empty(); }));
        } else {
            testsupport::LogCapture log;
            ASSERT_TRUE(connect(server));
            EXPECT_TRUE(log.contains("startSocket 127.0.0.1," + std::to_string(server.port())));
        }
        sendMessage(0x4001, {7});
        stepFrame();
        ASSERT_TRUE(server.waitUntil([index](const auto& r) { return int(r.size()) > index && !r[size_t(index)].frames.empty(); }));

        const auto record = server.connection(index);
        const std::string header = "tgw_l7_forward\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n\r\n";
        EXPECT_EQ(header, record.gatewayHeader);
        EXPECT_TRUE(record.gatewayHeaderHadNul);
        Bytes expected(header.begin(), header.end());
        expected.push_back(0);
        // sendMessage writes the code low byte first, so 0x4001 becomes 0x01, 0x40, followed by
        // the body byte 7. It adds no length or end tag.
        const Bytes frame = server.codec().frame(Bytes{0x01, 0x40, 7});
        expected.insert(expected.end(), frame.begin(), frame.end());
        // Comparing all first bytes shows that the header and its NUL come once, ahead of the
        // first frame, with nothing between them.
        EXPECT_EQ(expected, record.firstBytes);
    }
}

TEST_F(ConnectTest, GatewayHeaderRefusesHostsThatWouldBreakIt)
{
    auto& server = startServer();
    SocketManager::setTENCENT(true);
    const struct {
        std::string host;
        bool asCString; // a C string cannot carry the NUL
    } cases[] = {
        {"127.0.0.1\r\nX-Injected: 1", true},
        {"127.0.0.1\n", true},
        {std::string("127.0.0.1\0evil", 14), false},
        {std::string(230, 'a'), true},
    };
    for (const auto& c : cases) {
        const std::string& host = c.host;
        callbackResults.clear();
        if (c.asCString) {
            EXPECT_FALSE(manager->startSocket(host.c_str(), server.port()));
        }
        startAsync(host, server.port());
        // Even a host refused at once is reported through a frame, so callers never get the
        // callback from inside startSocketAsync.
        EXPECT_TRUE(callbackResults.empty());
        stepFrame();
        EXPECT_EQ(std::vector<int>{0}, callbackResults);
    }
    // The refusal has to come before any connect, not just before the header is sent.
    EXPECT_EQ(0, server.connectionCount());
    EXPECT_FALSE(manager->checkSocket());
}

TEST_F(ConnectTest, ASecondManagerHasItsOwnConnection)
{
    auto& first = startServer();
    auto& second = startServer();
    SocketManager other;
    ASSERT_TRUE(connect(first));
    ASSERT_TRUE(other.startSocket("127.0.0.1", second.port()));
    first.sendFrame(testMessage(0x5001, {}));
    second.sendFrame(testMessage(0x5002, {}));
    // Both managers feed the same script handlers, so two messages mean that each link was pumped.
    // Their order is left open.
    ASSERT_TRUE(stepUntil([] { return scriptLog().messages.size() == 2; }));
    other.stopSocket();
    EXPECT_TRUE(manager->checkSocket());
    EXPECT_FALSE(other.checkSocket());
}

TEST_F(ConnectTest, AManagerOutlivingItsDirectorIsPumpedByTheNextOneOnceItConnects)
{
    // The shared manager lives as long as the process; a Director may be
    // purged and another made meanwhile.
    auto& first = startServer();
    ASSERT_TRUE(connect(first));
    cocos2d::Director::destroyInstance();
    cocos2d::Director::getInstance();

    auto& second = startServer();
    // The first Director took its scheduler along, so this start must register the manager with
    // the new one; otherwise the message below would never be read.
    ASSERT_TRUE(connect(second));
    second.sendFrame(testMessage(0x6001, {4}));
    ASSERT_TRUE(stepUntil([] { return !scriptLog().messages.empty(); }));
    EXPECT_EQ(0x6001, scriptLog().messages[0].code);
    sendMessage(0x6002, {});
    stepFrame();
    EXPECT_TRUE(serverGot(second, 0x6002));
    // Starting the second connection must also close the one left over from the old Director.
    EXPECT_TRUE(first.waitUntil([](const auto& r) { return r[0].closedByClient; }));
}

} // namespace

// The per-frame pump: frames both ways, heartbeats on the game clock, the
// time budget, end tags, broken streams and closed peers.

#include <cstdlib>
#include <map>

#include "logcapture.h"
#include "netfixture.h"

using namespace nettest;

namespace {

// What the server has received is only known once it arrives, so the tests here send a marker
// through fence before they count frames or heartbeats.
class PumpTest : public NetFixture {
protected:
    // Sends a marker and waits until the server has it, so everything the
    // client sent before has arrived too.
    void fence(loopback::GameServer& server, int16_t marker)
    {
        // TCP keeps the order of bytes, so once the marker is there, so is each heartbeat or
        // message sent earlier on this connection. The marker itself also counts as a received
        // frame.
        sendMessage(marker, {});
        stepFrame();
        ASSERT_TRUE(serverGot(server, marker));
    }

    // Counts only the newest connection, so the number starts again at 0 after a reconnect;
    // server.connection(0) still gives the first one's count.
    int heartbeats(loopback::GameServer& server) { return server.latest().heartbeats; }
};

TEST_F(PumpTest, FramesGoBothWaysByteExactWithAnyKeyAndPermutation)
{
    const struct {
        uint32_t key;
        std::array<int, 4> perm;
    } configs[] = {
        {FrameConfig::DEFAULT_KEY, {2, 0, 3, 1}},
        {0x0F1E2D3Cu, {3, 1, 0, 2}},
        {0u, {0, 1, 2, 3}},
    };
    for (const auto& config : configs) {
        // Key and permutation are static settings of the client and must match those given to the
        // server before the two connect, or the frames could not be read.
        FrameConfig::setKey(config.key);
        ASSERT_TRUE(FrameConfig::setHeadPerm(config.perm));
        auto& server = startServer(config.key, config.perm);
        ASSERT_TRUE(connect(server));
        scriptLog().messages.clear();

        // The small sizes cover each remainder of a division by 4. The largest makes 8186 + 2 code
        // bytes = 8188, which leaves 4 bytes of the 8192-byte send buffer.
        const size_t sizes[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 12, 13, 100, 4093, 8186};
        std::vector<Bytes> sent;
        for (size_t size : sizes) {
            sent.push_back(patternBytes(size, uint32_t(size)));
            sendMessage(0x6000, sent.back());
            // A frame after each message lets the pump flush it before the next one is queued; the
            // large ones would not fit in the send buffer together.
            stepFrame();
        }
        ASSERT_TRUE(server.waitUntil([&](const auto& r) { return r.back().frames.size() == sent.size(); }));
        const auto record = server.latest();
        for (size_t i = 0; i < sent.size(); ++i) {
            // The code travels low byte first, so 0x6000 arrives as 0x00, 0x60. The expected bytes
            // end with the payload: messages from the client carry no end tag here.
            Bytes expected{0x00, 0x60};
            expected.insert(expected.end(), sent[i].begin(), sent[i].end());
            EXPECT_EQ(expected, record.frames[i]) << "payload of " << sizes[i] << " bytes, key " << config.key;
        }
        EXPECT_FALSE(record.badFrame);

        // Each message has its own code, 0x6100 + i, so a swapped or lost one shows up in the code
        // as well as in the body.
        for (size_t i = 0; i < sent.size(); ++i) server.sendFrame(testMessage(int16_t(0x6100 + i), sent[i]));
        ASSERT_TRUE(stepUntil([&] { return scriptLog().messages.size() == sent.size(); }));
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(int(0x6100 + i), scriptLog().messages[i].code);
            EXPECT_EQ(sent[i], scriptLog().messages[i].body) << "payload of " << sizes[i] << " bytes";
        }
        manager->stopSocket();
    }
    EXPECT_TRUE(scriptLog().socketErrors.empty());
}

TEST_F(PumpTest, HeartbeatOncePerSecondOfGameClock)
{
    auto& server = startServer();
    manager->setSendPing(true);
    ASSERT_TRUE(connect(server));
    // The first pumped frame only sets the schedule; beats follow at +100, +1100, ...
    for (int i = 0; i <= 50; ++i) stepFrame(i == 0 ? 0.0 : 100.0);
    // The loop moves the clock by 50 * 100 = 5000 ms. Beats fall at 100, 1100, 2100, 3100 and
    // 4100; the one at 5100 is not reached.
    fence(server, 0x7001);
    EXPECT_EQ(5, heartbeats(server));
}

TEST_F(PumpTest, PauseCatchesUpOneBeatPerMissedSecondDependingOnPhase)
{
    // After the beat at +100 the next is due at +1100. A pause of 3500 ms from +100 ends at +3600
    // and passes 1100, 2100 and 3100: three beats. From +950 it ends at +4450 and passes 4100 too:
    // four.
    const struct {
        double beforePause; // game clock after the last beat (sent at +100)
        int expected;
    } cases[] = {{0.0, 3}, {850.0, 4}};
    for (const auto& c : cases) {
        auto& server = startServer();
        // The second case finds the heartbeat already on from the first, so it is switched off and
        // on again to start both from the same state.
        manager->setSendPing(false);
        manager->setSendPing(true);
        ASSERT_TRUE(connect(server));
        stepFrame();
        stepFrame(100.0);
        // 850 ms takes the clock to +950, short of the beat due at +1100, so the count below is
        // still 1 in both cases.
        if (c.beforePause > 0.0) stepFrame(c.beforePause);
        fence(server, 0x7002);
        ASSERT_EQ(1, heartbeats(server));
        stepFrame(3500.0);
        fence(server, 0x7003);
        EXPECT_EQ(1 + c.expected, heartbeats(server)) << "pause after " << c.beforePause;
        manager->stopSocket();
    }
}

TEST_F(PumpTest, LongPauseSendsAtMostTenBeatsThenKeepsTheBeat)
{
    auto& server = startServer();
    manager->setSendPing(true);
    ASSERT_TRUE(connect(server));
    stepFrame();
    stepFrame(100.0);
    // A minute would owe 60 beats, but one frame sends no more than MAX_HEARTBEAT_CATCH_UP.
    stepFrame(60000.0);
    fence(server, 0x7004);
    EXPECT_EQ(1 + SocketManager::MAX_HEARTBEAT_CATCH_UP, heartbeats(server));
    // One more second brings exactly one more beat, which shows that the beats above the limit
    // were dropped and not put off to later frames.
    stepFrame(500.0);
    stepFrame(500.0);
    fence(server, 0x7005);
    EXPECT_EQ(2 + SocketManager::MAX_HEARTBEAT_CATCH_UP, heartbeats(server));
}

TEST_F(PumpTest, NoHeartbeatAfterStopAndAFreshScheduleAfterReconnect)
{
    auto& server = startServer();
    manager->setSendPing(true);
    ASSERT_TRUE(connect(server));
    stepFrame();
    stepFrame(100.0);
    fence(server, 0x7006);
    ASSERT_EQ(1, heartbeats(server));
    manager->stopSocket();
    // Thirty seconds of frames on a stopped socket must not add a beat to the old connection.
    for (int i = 0; i < 30; ++i) stepFrame(1000.0);
    EXPECT_EQ(1, server.connection(0).heartbeats);

    ASSERT_TRUE(connect(server));
    // The first frame after the reconnect only sets the schedule, although a second has passed.
    // Had the old schedule survived, this frame would send catch-up beats for the time without a
    // connection.
    stepFrame(1000.0);
    fence(server, 0x7007);
    EXPECT_EQ(0, heartbeats(server));
    stepFrame(100.0);
    fence(server, 0x7008);
    EXPECT_EQ(1, heartbeats(server));
    EXPECT_EQ(1, server.connection(0).heartbeats);
}

TEST_F(PumpTest, SwitchingTheHeartbeatOnStartsAFreshSchedule)
{
    auto& server = startServer();
    ASSERT_TRUE(connect(server));
    stepFrame();
    // Twenty seconds pass with the heartbeat off. They must not count as missed: the two 10 ms
    // frames after switching it on give one beat, not a burst.
    for (int i = 0; i < 20; ++i) stepFrame(1000.0);
    manager->setSendPing(true);
    stepFrame(10.0);
    stepFrame(10.0);
    fence(server, 0x7009);
    EXPECT_EQ(1, heartbeats(server));
}

TEST_F(PumpTest, FloodIsSpreadOverFramesWithinTheBudgetAndInOrder)
{
    auto& server = startServer();
    ASSERT_TRUE(connect(server));
    // With a frame time of 1 ms and 0.1 ms of clock per message, messages can begin at 0.0, 0.1
    // and so on up to 1.0, which is where the limit of 11 per frame below comes from.
    SystemUtil::frameTimeMs = 1;
    scriptLog().clockStepPerMessageMs = 0.1;
    constexpr int COUNT = 10000;
    std::vector<Bytes> payloads;
    for (int i = 0; i < COUNT; ++i) {
        // The body holds the message's number, low byte first, so the order can be checked past
        // 255: number 300 is sent as 0x2C, 0x01.
        payloads.push_back(testMessage(0x6200, {uint8_t(i), uint8_t(i >> 8)}));
    }
    server.sendFrames(payloads);
    ASSERT_TRUE(stepUntil([] { return scriptLog().messages.size() == COUNT; }));

    std::map<unsigned, int> perFrame;
    for (int i = 0; i < COUNT; ++i) {
        const Received& m = scriptLog().messages[size_t(i)];
        ASSERT_EQ((Bytes{uint8_t(i), uint8_t(i >> 8)}), m.body) << "message " << i;
        // The small tolerance absorbs the rounding from adding 0.1 repeatedly. A message may begin
        // right at the budget's end, but not after it.
        EXPECT_LE(m.startInFrame, 1.0 + 1e-6) << "message " << i << " began past the budget";
        ++perFrame[m.frame];
    }
    EXPECT_GT(perFrame.size(), 1u);
    for (const auto& entry : perFrame) EXPECT_LE(entry.second, 11) << "frame " << entry.first;
}

TEST_F(PumpTest, NegativeBudgetHandlesNothingThatFrame)
{
    auto& server = startServer();
    ASSERT_TRUE(connect(server));
    // One more than the frame time leaves a budget of -1 ms, so not even a first message may be
    // handled.
    SocketManager::setTICK(SystemUtil::frameTimeMs + 1);
    server.sendFrame(testMessage(0x6300, {}));
    // Once the server has sent its data, an empty log after 20 frames means the message was held
    // back, not that it was still to be sent.
    ASSERT_TRUE(server.sync());
    for (int i = 0; i < 20; ++i) stepFrame();
    EXPECT_TRUE(scriptLog().messages.empty());
    // The setting is static. Putting it back lets the waiting message through, which proves it was
    // kept and not lost.
    SocketManager::setTICK(0);
    ASSERT_TRUE(stepUntil([] { return !scriptLog().messages.empty(); }));
}

TEST_F(PumpTest, MessageSplitAcrossTcpReadsArrivesOnce)
{
    auto& server = startServer();
    ASSERT_TRUE(connect(server));
    const Bytes frame = server.codec().frame(testMessage(0x6400, patternBytes(300, 4)));
    // Only the first 150 bytes of the frame go out, so the client has to keep them over several
    // frames until the rest arrives.
    server.sendRaw(Bytes(frame.begin(), frame.begin() + 150));
    ASSERT_TRUE(server.sync());
    for (int i = 0; i < 5; ++i) stepFrame();
    EXPECT_TRUE(scriptLog().messages.empty());
    server.sendRaw(Bytes(frame.begin() + 150, frame.end()));
    ASSERT_TRUE(stepUntil([] { return !scriptLog().messages.empty(); }));
    // Further frames give a second delivery of the same message the chance to show.
    for (int i = 0; i < 3; ++i) stepFrame();
    ASSERT_EQ(1u, scriptLog().messages.size());
    EXPECT_EQ(patternBytes(300, 4), scriptLog().messages[0].body);
}

// The values skipped while looking for end tags, summed over the lines of
// the end-tag search; -1 when a line of it carries no count.
int skippedInLog(const testsupport::LogCapture& log, int* lineCount = nullptr)
{
    const std::string text = "==============================error end tag";
    const std::string counted = text + ", 16-bit values skipped: ";
    int sum = 0;
    int lines = 0;
    for (const auto& line : log.lines()) {
        // Lines that do not start with the search's text are passed over, so other log output does
        // not disturb the sum. With no matching line the result is 0.
        if (line.compare(0, text.size(), text) != 0) continue;
        ++lines;
        // This return leaves lineCount untouched.
        if (line.compare(0, counted.size(), counted) != 0) return -1;
        sum += std::atoi(line.c_str() + counted.size());
    }
    if (lineCount) *lineCount = lines;
    return sum;
}

TEST_F(PumpTest, EndTagSearchLogsOnceWithTheCountOfStrayWords)
{
    auto& server = startServer();
    ASSERT_TRUE(connect(server));
    // The search steps in 16-bit values, so six stray bytes count as 3 skipped, yet they still
    // give a single log line. With no strays nothing is logged.
    const struct {
        Bytes strays;
        int lines;
        int skipped;
    } cases[] = {{{}, 0, 0}, {{0x11, 0x22}, 1, 1}, {{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}, 1, 3}};
    for (const auto& c : cases) {
        scriptLog().messages.clear();
        // The false leaves out the end tag, so the strays can be put between the body and a tag
        // added by hand.
        Bytes payload = testMessage(0x6500, {1}, false);
        payload.insert(payload.end(), c.strays.begin(), c.strays.end());
        loopback::WireCodec::putU16(payload, 0x0303);
        // A second message in the same frame shows the search ended at the tag.
        const Bytes next = testMessage(0x6501, {2});
        payload.insert(payload.end(), next.begin(), next.end());
        // A new capture for each case keeps the lines of the case before out of the count.
        testsupport::LogCapture log;
        server.sendFrame(payload);
        ASSERT_TRUE(stepUntil([] { return scriptLog().messages.size() == 2; }));
        int lines = 0;
        EXPECT_EQ(c.skipped, skippedInLog(log, &lines)) << c.strays.size() << " stray bytes";
        EXPECT_EQ(c.lines, lines) << c.strays.size() << " stray bytes";
        EXPECT_EQ(0x6501, scriptLog().messages[1].code);
    }
}

TEST_F(PumpTest, StrayWordsOfManyMessagesLogOneLineAFrameAtMost)
{
    auto& server = startServer();
    ASSERT_TRUE(connect(server));
    scriptLog().messages.clear();
    // Four frames of 40 messages, each followed by five stray values and its tag.
    constexpr int FRAMES = 4;
    constexpr int MESSAGES = 40;
    constexpr int STRAYS = 5;
    testsupport::LogCapture log;
    for (int f = 0; f < FRAMES; ++f) {
        Bytes payload;
        for (int m = 0; m < MESSAGES; ++m) {
            const Bytes message = testMessage(int16_t(0x6600 + m), {uint8_t(m)}, false);
            payload.insert(payload.end(), message.begin(), message.end());
            // The strays run from 0x1100 to 0x1104. None equals the tag 0x0303, which would end
            // the search early.
            for (int i = 0; i < STRAYS; ++i) loopback::WireCodec::putU16(payload, uint16_t(0x1100 + i));
            loopback::WireCodec::putU16(payload, 0x0303);
        }
        server.sendFrame(payload);
    }
    int pumped = 0;
    ASSERT_TRUE(stepUntil([&] {
        ++pumped;
        return scriptLog().messages.size() == size_t(FRAMES * MESSAGES);
    }));
    int lines = 0;
    // All 4 * 40 * 5 = 800 skipped values must be accounted for, however the messages were spread
    // over the frames.
    EXPECT_EQ(FRAMES * MESSAGES * STRAYS, skippedInLog(log, &lines));
    EXPECT_GE(pumped, lines);
    EXPECT_LE(1, lines);
}

TEST_F(PumpTest, MessageOfTwoBytesOrLessIsDropped)
{
    auto& server = startServer();
    ASSERT_TRUE(connect(server));
    // Two bytes are a code alone, 0x6601, and are still too short. The last message has an empty
    // body but also an end tag, so it passes; as it was sent last, the three before it have been
    // dealt with by then.
    server.sendFrame(Bytes{0x01, 0x66});
    server.sendFrame(Bytes{0x02});
    server.sendFrame(Bytes{});
    server.sendFrame(testMessage(0x6602, {}));
    ASSERT_TRUE(stepUntil([] { return !scriptLog().messages.empty(); }));
    ASSERT_EQ(1u, scriptLog().messages.size());
    EXPECT_EQ(0x6602, scriptLog().messages[0].code);
}

TEST_F(PumpTest, BrokenIncomingStreamClosesWithEvent3MinusOne)
{
    auto& server = startServer();
    // The two cases fail at different points: the first on the head's own check, the second on its
    // length, as the server's codec gives it a proper head.
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"bad head", Bytes{0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0, 0}},
        {"oversized frame", server.codec().frame(Bytes(CCSocket::MAX_FRAME - 3, 0x41))},
    };
    for (const auto& c : cases) {
        // Both cases use one server and one log, so the error of the first must be gone before the
        // second waits for its own.
        scriptLog().socketErrors.clear();
        ASSERT_TRUE(connect(server));
        testsupport::LogCapture log;
        server.sendRaw(c.bytes);
        ASSERT_TRUE(stepUntil([] { return !scriptLog().socketErrors.empty(); })) << c.what;
        EXPECT_EQ(std::vector<int>{-1}, scriptLog().socketErrors) << c.what;
        EXPECT_TRUE(log.contains("Socket error is -1 !!!")) << c.what;
        EXPECT_FALSE(manager->checkSocket()) << c.what;
        EXPECT_TRUE(server.waitUntil([](const auto& r) { return r.back().closedByClient; })) << c.what;
    }
}

TEST_F(PumpTest, ServerClosingMidFrameIsSeenByCheckSocket)
{
    auto& server = startServer();
    ASSERT_TRUE(connect(server));
    const Bytes frame = server.codec().frame(testMessage(0x6700, patternBytes(40, 1)));
    // Twenty bytes cannot complete a frame with a 40-byte payload, so no message comes of them. An
    // orderly close is reported by checkSocket only and raises no socket error event.
    server.sendRaw(Bytes(frame.begin(), frame.begin() + 20));
    server.closeClient();
    ASSERT_TRUE(stepUntil([&] { return !manager->checkSocket(); }));
    EXPECT_TRUE(scriptLog().messages.empty());
    EXPECT_TRUE(scriptLog().socketErrors.empty());
}

TEST_F(PumpTest, MessagesBeforeAServerCloseAllArriveWhileScriptsPollCheckSocket)
{
    // Run both with and without checkSocket between frames, because the check may notice the close
    // while messages are still waiting and must not discard them.
    for (bool polling : {true, false}) {
        auto& server = startServer();
        ASSERT_TRUE(connect(server));
        scriptLog().messages.clear();
        // About ten messages per frame, so the close is seen long before the last one.
        SystemUtil::frameTimeMs = 1;
        scriptLog().clockStepPerMessageMs = 0.1;
        constexpr int COUNT = 200;
        std::vector<Bytes> payloads;
        for (int i = 0; i < COUNT; ++i) payloads.push_back(testMessage(0x6A00, {uint8_t(i)}));
        server.sendFrames(payloads);
        server.closeClient();
        // The server has closed before the first frame is pumped, so each message has to be
        // handled with the close already under way.
        ASSERT_TRUE(server.waitUntil([](const auto& r) { return !r.back().open; }));

        bool alive = true;
        ASSERT_TRUE(stepUntil([&] {
            // If checkSocket gave up the connection too early, alive would end the wait and the
            // count below would fall short of COUNT.
            if (polling) alive = manager->checkSocket();
            return scriptLog().messages.size() == COUNT || !alive;
        })) << (polling ? "polling" : "not polling");
        if (!polling) {
            ASSERT_TRUE(stepUntil([&] { return !manager->checkSocket(); }));
        }
        ASSERT_EQ(size_t(COUNT), scriptLog().messages.size()) << (polling ? "polling" : "not polling");
        for (int i = 0; i < COUNT; ++i) EXPECT_EQ(Bytes{uint8_t(i)}, scriptLog().messages[size_t(i)].body);
        EXPECT_FALSE(manager->checkSocket());
        EXPECT_TRUE(scriptLog().socketErrors.empty());
        // Back to the values the next pass starts from, so connecting again is not slowed by the
        // small budget.
        SystemUtil::frameTimeMs = 16;
        scriptLog().clockStepPerMessageMs = 0.0;
    }
}

TEST_F(PumpTest, SendsWhileThePeerStallsKeepOrderAndRefuseWhatDoesNotFit)
{
    auto& server = startServer();
    // Longer than any run of the loop below, however loaded the machine: the
    // test ends the stall itself once the client has refused a message.
    server.setScript(loopback::SessionScript().stall(10 * 60 * 1000));
    ASSERT_TRUE(connect(server));
    testsupport::LogCapture log;
    std::vector<int> accepted;
    // Far more than the kernel buffers and the 8192-byte send buffer hold.
    for (int i = 0; i < 5000 && !log.contains("send buffer full"); ++i) {
        Bytes body = patternBytes(4000, uint32_t(i));
        // The first two bytes carry the message's number, so the comparison at the end finds a
        // message that is missing, doubled or out of order.
        body[0] = uint8_t(i);
        body[1] = uint8_t(i >> 8);
        sendMessage(0x6800, body);
        // A refusal is seen only in the log. The message that caused it is not listed, and the
        // loop then ends, so accepted holds just what must arrive.
        if (!log.contains("send buffer full")) accepted.push_back(i);
        stepFrame();
    }
    EXPECT_TRUE(log.contains("send buffer full"));
    EXPECT_TRUE(scriptLog().socketErrors.empty());
    // Once the peer reads again, the pump's flushes deliver what was accepted.
    server.endStall();
    ASSERT_TRUE(stepUntil([&] { return server.latest().frames.size() >= accepted.size(); }));
    fence(server, 0x6801);
    const auto frames = server.latest().frames;
    // The extra frame is the fence's marker. A higher count would mean that the refused message
    // had been sent after all.
    ASSERT_EQ(accepted.size() + 1, frames.size());
    for (size_t i = 0; i < accepted.size(); ++i) {
        Bytes expected{0x00, 0x68};
        Bytes body = patternBytes(4000, uint32_t(accepted[i]));
        body[0] = uint8_t(accepted[i]);
        body[1] = uint8_t(accepted[i] >> 8);
        expected.insert(expected.end(), body.begin(), body.end());
        ASSERT_EQ(expected, frames[i]) << "message " << i;
    }
}

TEST_F(PumpTest, UnframableSendArraysAreRefusedWithALogAndTheLinkKept)
{
    auto& server = startServer();
    ASSERT_TRUE(connect(server));
    testsupport::LogCapture log;

    ByteArray* out = manager->getSendByteArray();
    // Each int takes 4 bytes, so one more than MAX_LEN / 4 of them runs past MAX_LEN whatever the
    // remainder, and the array marks itself as overflowed.
    for (int i = 0; i < ByteArray::MAX_LEN / 4 + 1; ++i) out->writeInt(i);
    ASSERT_TRUE(out->hasOverflow());
    manager->sendPacket();
    EXPECT_TRUE(log.contains("SocketManager::sendPacket"));

    out = manager->getSendByteArray();
    // These 8200 bytes are refused for another reason: they are more than the 8192-byte send
    // buffer can hold, even when it is empty.
    for (int i = 0; i < 8200; ++i) out->writeUByte(i);
    manager->sendPacket();
    EXPECT_TRUE(log.contains("more than the send buffer holds"));

    fence(server, 0x6900);
    // Only the marker arrived, so neither refused array left a partial frame on the wire that
    // would upset the next one.
    EXPECT_EQ(1u, server.latest().frames.size());
    EXPECT_TRUE(manager->checkSocket());
}

TEST_F(PumpTest, SendWithoutASocketKeepsTheMessageUntilTheNextGet)
{
    ByteArray* out = manager->getSendByteArray();
    out->writeShort(0x1234);
    manager->sendPacket();
    // Without a socket the two bytes stay in the array after sendPacket. The next getSendByteArray
    // empties it, so a caller who wants to keep them must not fetch the array again.
    EXPECT_EQ(2, out->getLen());
    EXPECT_EQ(0, manager->getSendByteArray()->getLen());
}

} // namespace

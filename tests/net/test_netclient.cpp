// The first part of the network client: its reset and the hand-over of
// messages to script event 4.

#include "logcapture.h"
#include "netfixture.h"

using namespace nettest;

namespace {

// Builds the buffers the client is given, so a test can choose both the bytes and the place where
// reading starts.
class NetClientTest : public NetFixture {
protected:
    // The startAt filler bytes of 0xEE lie in front of the message and the cursor is set just
    // behind them. A handler that read from position 0 would see 0xEEEE as the code.
    std::unique_ptr<ByteArray> message(const Bytes& bytes, int startAt = 0)
    {
        auto array = ByteArray::build(SocketManager::ARRAY_SIZE);
        for (int i = 0; i < startAt; ++i) array->writeUByte(0xEE);
        for (uint8_t b : bytes) array->writeUByte(b);
        array->setPos(startAt);
        return array;
    }
};

TEST_F(NetClientTest, EveryUnhandledCodeGoesToEvent4AsASigned16BitNumber)
{
    // The wire value is read as a signed 16-bit number, so from 0x8000 up it turns negative:
    // 0xFFFF is 65535 - 65536 = -1.
    const struct {
        uint16_t wire;
        int code;
    } cases[] = {{0x1234, 0x1234}, {0x7F02, 0x7F02}, {0x7033, 0x7033}, {0x8000, -32768}, {0xFFFF, -1}};
    for (const auto& c : cases) {
        scriptLog().messages.clear();
        auto msg = message(testMessage(int16_t(c.wire), {5, 6, 7}), 3);
        NetClient::getInstance()->handleNetMsg(msg.get());
        ASSERT_EQ(1u, scriptLog().messages.size()) << c.wire;
        EXPECT_EQ(c.code, scriptLog().messages[0].code);
        // The script read the code itself: the cursor was on it.
        EXPECT_EQ((Bytes{5, 6, 7}), scriptLog().messages[0].body);
        // Where the script stopped: before the end tag.
        EXPECT_EQ(3 + 7, msg->getPos());
    }
}

TEST_F(NetClientTest, CursorNeverStaysBeforeTheCode)
{
    // This handler notes the code but reads nothing from msg, so the cursor position checked below
    // is the work of handleNetMsg alone: past the two code bytes.
    ASSERT_EQ(0, luaL_dostring(L, "function idle_handler(code, msg) idle_seen = code end"));
    LuaEventListener::addLuaEventListener(4, "idle_handler");
    auto msg = message(testMessage(0x2222, {1}));
    NetClient::getInstance()->handleNetMsg(msg.get());
    EXPECT_EQ(2, msg->getPos());
    lua_getglobal(L, "idle_seen");
    EXPECT_EQ(0x2222, lua_tointeger(L, -1));
    lua_pop(L, 1);

    // Without a listener for event 4 the cursor must still end up behind the code. It is rewound
    // first because the earlier call left it at 2.
    LuaEventListener::remLuaEventListener(4);
    msg->setPos(0);
    NetClient::getInstance()->handleNetMsg(msg.get());
    EXPECT_EQ(2, msg->getPos());
}

TEST_F(NetClientTest, TooShortOrMissingBuffersAreNotHandedOn)
{
    testsupport::LogCapture log;
    NetClient::getInstance()->handleNetMsg(nullptr);
    EXPECT_TRUE(log.contains("NetClient::handleNetMsg: no message buffer"));
    // One byte cannot hold the 16-bit code, so nothing is handed on and the cursor stays where it
    // was.
    auto msg = message({0x01});
    NetClient::getInstance()->handleNetMsg(msg.get());
    EXPECT_TRUE(scriptLog().messages.empty());
    EXPECT_EQ(0, msg->getPos());
}

TEST_F(NetClientTest, InitClientResetsTheCountersAndRestartsTheTimeBase)
{
    // A local client instead of the shared instance keeps the values set here out of other tests.
    NetClient client;
    client.lastAckFrame = 4;
    client.frameCounter = 9;
    client.mainId = 77;
    for (int& attr : client.clientAttr) attr = 3;
    cocos2d::Clock::advanceMillis(2500.0);
    EXPECT_EQ(2500u, client.getSkipTime());
    client.initClient();
    EXPECT_EQ(0, client.lastAckFrame);
    EXPECT_EQ(0, client.frameCounter);
    EXPECT_EQ(0u, client.mainId);
    for (int attr : client.clientAttr) EXPECT_EQ(0, attr);
    EXPECT_EQ(0u, client.getSkipTime());
}

} // namespace

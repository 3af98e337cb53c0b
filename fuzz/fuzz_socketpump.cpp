// Frames from the game server cut into messages by the connection manager's
// per-frame pump (SocketManager::onUpdate), over a real loopback connection
// and Director frames on a manual game clock.
// Input: byte 0 sets the game-clock milliseconds each handled message costs
// (0 to 7, so the frame budget ends the pump mid-frame), then frames, each a
// 16-bit payload length (low byte first, cut to what is left) and the payload.
// The script handler of every message reads, as a game script would, the
// code, a count byte and that many bytes. Codes the client decodes itself
// (0x70xx and 0x7Fxx) are moved to 0x60xx and 0x6Fxx wherever a message
// starts, so every message reaches the script.
// Checked: the messages handled are exactly those a reference reading of the
// frames finds (end tags consumed, a stray value skipped at a time, a last
// lone byte dropped, at most two bytes left over per frame), in order, with
// their bytes, also those of the last frame after the peer's close, which
// ends the connection without a socket error.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sanitizer/lsan_interface.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/scriptenginemanager.h"
#include "cocos2d.h"
#include "core/bytearray.h"
#include "core/luaeventlistener.h"
#include "fuzzsupport.h"
#include "net/socketmanager.h"
#include "scripting/lua/cclua.h"

using fuzzsupport::require;

namespace {

constexpr int kEventSocketError = 3;
constexpr int kEventNetMessage = 4;
constexpr int kMaxPayload = 12284;
constexpr int16_t kEndTag = SocketManager::END_TAG;

struct Message {
    int code = 0;
    int count = 0;
    std::vector<uint8_t> body;
    bool operator==(const Message& o) const { return code == o.code && count == o.count && body == o.body; }
};

struct State {
    int listener = -1;
    uint16_t port = 0;
    std::unique_ptr<SocketManager> manager;
    std::vector<Message> handled;
    int socketErrors = 0;
    double msPerMessage = 0.0;
};

State& state()
{
    static State s;
    return s;
}

// Lua: the event-4 handler (code, ByteArray, text).
int onNetMessage(lua_State* L)
{
    auto* msg = static_cast<ByteArray*>(tolua_tousertype(L, 2, nullptr));
    require(msg != nullptr);
    Message m;
    m.code = msg->readShort();
    require(m.code == int(lua_tointeger(L, 1)));
    m.count = msg->readUByte();
    for (int i = 0; i < m.count && msg->getAvailable() > 0; ++i) m.body.push_back(msg->readUByte());
    state().handled.push_back(std::move(m));
    if (state().msPerMessage > 0.0) cocos2d::Clock::advanceMillis(state().msPerMessage);
    return 0;
}

int onSocketError(lua_State*)
{
    ++state().socketErrors;
    return 0;
}

int16_t wordAt(const std::vector<uint8_t>& p, size_t at) { return int16_t(p[at] | p[at + 1] << 8); }

// The messages of one frame's payload as the pump must cut them; moves the
// codes the client decodes itself out of the way first.
void expectedMessages(std::vector<uint8_t>& p, std::vector<Message>& out)
{
    const size_t len = p.size();
    size_t pos = 0;
    while (len - pos > 2) {
        if (p[pos + 1] == 0x70 || p[pos + 1] == 0x7F) p[pos + 1] = uint8_t(p[pos + 1] - 0x10);
        Message m;
        m.code = wordAt(p, pos);
        pos += 2;
        if (pos < len) m.count = p[pos++];
        for (int i = 0; i < m.count && pos < len; ++i) m.body.push_back(p[pos++]);
        out.push_back(std::move(m));

        // The end tag, searched one 16-bit value at a time.
        if (pos >= len) continue;
        int16_t value = 0;
        if (len - pos >= 2) {
            value = wordAt(p, pos);
            pos += 2;
        }
        while (value != kEndTag) {
            if (len - pos < 2) {
                if (len - pos == 1) ++pos;
                break;
            }
            value = wordAt(p, pos);
            pos += 2;
        }
    }
}

void step() { cocos2d::Director::getInstance()->stepFrame(1.0f / 60.0f); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::quietLog();
    cocos2d::Clock::setManual(1700000000000000);
    cocos2d::Director* director = cocos2d::Director::getInstance();
    director->setOpenGLView(cocos2d::GLViewHeadless::createWithRect("fuzz_socketpump", cocos2d::Rect(0, 0, 64, 64)));
    director->runWithScene(cocos2d::Scene::create());

    // The script engine's records live in LuaJIT's memory, which
    // LeakSanitizer does not scan.
    __lsan_disable();
    cocos2d::LuaEngine* engine = cocos2d::LuaEngine::getInstance();
    __lsan_enable();
    cocos2d::ScriptEngineManager::getInstance()->setScriptEngine(engine);
    lua_State* L = engine->getLuaStack()->getLuaState();
    luaL_getmetatable(L, "ByteArray");
    const bool registered = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!registered) tolua_usertype(L, "ByteArray");
    lua_register(L, "fuzz_on_message", onNetMessage);
    lua_register(L, "fuzz_on_socket_error", onSocketError);
    LuaEventListener::addLuaEventListener(kEventNetMessage, "fuzz_on_message");
    LuaEventListener::addLuaEventListener(kEventSocketError, "fuzz_on_socket_error");

    State& s = state();
    s.listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    require(s.listener >= 0 && bind(s.listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            listen(s.listener, 4) == 0 && getsockname(s.listener, reinterpret_cast<sockaddr*>(&address), &length) == 0);
    s.port = ntohs(address.sin_port);
    s.manager = std::make_unique<SocketManager>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 65536) return 0;
    State& s = state();
    s.msPerMessage = double(data[0] & 7);

    // The frames, their payloads made safe for the script, and what they hold.
    static const std::unique_ptr<ByteArray> builder = ByteArray::build(ByteArray::MAX_LEN);
    std::vector<Message> expected;
    std::vector<unsigned char> stream;
    for (size_t at = 1; at + 2 <= size;) {
        size_t length = size_t(data[at] | data[at + 1] << 8);
        at += 2;
        if (length > size - at) length = size - at;
        if (length > size_t(kMaxPayload)) length = kMaxPayload;
        std::vector<uint8_t> payload(data + at, data + at + length);
        at += length;
        expectedMessages(payload, expected);
        builder->clean();
        for (uint8_t b : payload) builder->writeUByte(b);
        const size_t frameAt = stream.size();
        stream.resize(frameAt + length + 4);
        require(builder->encodeFrame(reinterpret_cast<char*>(stream.data() + frameAt), int(length) + 4) ==
                int(length) + 4);
    }

    s.handled.clear();
    s.socketErrors = 0;
    require(s.manager->startSocket("127.0.0.1", s.port));
    const int peer = accept4(s.listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    require(peer >= 0);
    step();
    size_t sent = 0;
    while (sent < stream.size()) {
        const ssize_t wrote = send(peer, stream.data() + sent, stream.size() - sent, MSG_NOSIGNAL);
        if (wrote > 0)
            sent += size_t(wrote);
        else
            require(wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
        step();
    }
    shutdown(peer, SHUT_WR);
    // Each frame hands out at least one message or cuts a frame, until the
    // close is found and the last frame's messages are out: a frame that
    // hands out nothing after the close ends the session.
    const size_t bound = expected.size() + stream.size() / 4 + 64;
    for (size_t i = 0, before = s.handled.size(); i < bound; ++i, before = s.handled.size()) {
        step();
        if (!s.manager->checkSocket() && s.handled.size() == before) break;
    }
    require(!s.manager->checkSocket());
    require(s.handled == expected);
    require(s.socketErrors == 0);
    s.manager->stopSocket();
    close(peer);
    return 0;
}

#pragma once
// Message tests: the world fixture with noting avatars, recorded script
// events 4, 29, 30 and 39, and a message writer over the client's ByteArray.

#include <memory>
#include <string>

#include "core/bytearray.h"
#include "noticedoubles.h"
#include "worldfixture.h"

namespace worldtest {

// One message: the code, then fields in the order written.
class Msg {
public:
    explicit Msg(int code) { buffer->writeShort(code); }
    Msg& i8(int v) { return put(buffer->writeByte(v)); }
    Msg& u8(int v) { return put(buffer->writeUByte(v)); }
    Msg& u16(int v) { return put(buffer->writeUShort(v)); }
    Msg& i32(int v) { return put(buffer->writeInt(v)); }
    Msg& u32(unsigned v) { return put(buffer->writeUInt(v)); }
    Msg& i64(int64_t v) { return put(buffer->writeInt64(v)); }
    Msg& f32(float v) { return put(buffer->writeFloat(v)); }
    Msg& f64(double v) { return put(buffer->writeDouble(v)); }
    Msg& str(const std::string& v) { return put(buffer->writeString(v)); }
    int length() const { return buffer->getLen(); }
    // The buffer with its cursor on the code.
    ByteArray* read()
    {
        buffer->setPos(0);
        return buffer.get();
    }

private:
    Msg& put(ByteArray&) { return *this; }
    std::unique_ptr<ByteArray> buffer = ByteArray::build(ByteArray::MAX_LEN);
};

// Lua: skip_bytes(msg, n) moves the cursor n bytes on, as a script reading them.
inline int skipBytes(lua_State* L)
{
    auto* msg = static_cast<ByteArray*>(tolua_tousertype(L, 1, nullptr));
    const int n = int(lua_tointeger(L, 2));
    if (msg) msg->setPos(msg->getPos() + n);
    return 0;
}

// Lua: cursor_of(msg) -> the cursor of the buffer.
inline int cursorOf(lua_State* L)
{
    auto* msg = static_cast<ByteArray*>(tolua_tousertype(L, 1, nullptr));
    lua_pushinteger(L, msg ? msg->getPos() : -1);
    return 1;
}

class NetMessageTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        lua_register(L, "skip_bytes", skipBytes);
        lua_register(L, "cursor_of", cursorOf);
        installNoticeDoubles(GhostManager::getInstance());
        for (int id : {4, 29, 30, 39}) recordEvent(id);
    }

    // Dispatches the message; the cursor where handleNetMsg left it.
    int dispatch(Msg& msg)
    {
        ByteArray* buffer = msg.read();
        NetClient::getInstance()->handleNetMsg(buffer);
        return buffer->getPos();
    }

    static std::vector<std::string> eventArgs(const std::string& name)
    {
        std::vector<std::string> out;
        for (const auto& call : callsTo(name)) {
            std::string line;
            for (const auto& arg : call.args) {
                line += (line.empty() ? "" : " ") +
                        (arg.kind == ScriptArg::Kind::Number ? std::to_string(int64_t(arg.number)) : arg.text);
            }
            out.push_back(line);
        }
        return out;
    }

    static NetClient* client() { return NetClient::getInstance(); }
};

} // namespace worldtest

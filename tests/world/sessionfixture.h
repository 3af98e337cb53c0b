#pragma once
// End-to-end sessions: the loopback game server sends over real TCP and the
// client's connection manager pumps, decodes and dispatches frame by frame.
// Messages are encoded by the server's own writer from its field tables.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/frameconfig.h"
#include "loopbackgame/gamemessages.h"
#include "loopbackgame/gameserver.h"
#include "net/netghost.h"
#include "net/socketmanager.h"

namespace worldtest {

// A message with every field zero or empty but the ones given by position.
inline loopback::Bytes message(int16_t code, const std::map<size_t, loopback::FieldValue>& given)
{
    const auto& fields = loopback::GameMessages::layout(code)->fields;
    std::vector<loopback::FieldValue> values;
    for (size_t i = 0; i < fields.size(); ++i) {
        const auto it = given.find(i);
        values.push_back(it != given.end()                            ? it->second
                         : fields[i].kind == loopback::FieldKind::Str ? loopback::FieldValue("")
                                                                      : loopback::FieldValue(0));
    }
    return loopback::GameMessages::encode(code, values, true);
}

// 0x7F01 for a ghost of the type at (x, y), alive, with the body look given.
inline loopback::Bytes announce(int id, int type, int x, int y, int body = 0)
{
    return message(0x7F01, {{0, id}, {1, type}, {2, "g" + std::to_string(id)}, {4, body}, {9, x}, {10, y}, {12, 100}});
}

// Messages back to back, for one frame.
inline loopback::Bytes joined(const std::vector<loopback::Bytes>& messages)
{
    loopback::Bytes out;
    for (const auto& m : messages) out.insert(out.end(), m.begin(), m.end());
    return out;
}

// The two ends of a session. The connection manager schedules its pump on
// the Director of its time: the test makes it once its own Director runs,
// and stops both before that Director goes.
class SessionPeers {
protected:
    void makeManager() { manager = std::make_unique<SocketManager>(); }

    void stopSession()
    {
        manager.reset();
        game.stop();
    }

    loopback::GameServer game{FrameConfig::DEFAULT_KEY, {2, 0, 3, 1}};
    std::unique_ptr<SocketManager> manager;
};

} // namespace worldtest

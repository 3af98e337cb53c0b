#pragma once
// The requests of NetClient::Walk and Run go through the shared connection
// manager, whose pump registers with the Director alive when it is first
// made. ctest runs each test case in a process of its own, so that is the
// test's Director; a later test in one process has another Director, which
// never runs the pump. sharedPumpRuns connects the shared manager to the
// server and tells whether its pump runs, so such a test can skip.

#include <chrono>
#include <functional>

#include "framestepping.h"
#include "loopbackgame/gameserver.h"
#include "net/socketmanager.h"

namespace worldtest {

// Connects (which resets the client, as every connect does), then sends a
// heartbeat through the pump and waits for the server to count it.
inline bool sharedPumpRuns(const loopback::GameServer& game, const std::function<void()>& frame)
{
    SocketManager* socket = SocketManager::getInstance();
    if (!socket->startSocket("127.0.0.1", game.port())) return false;
    socket->setSendPing(true);
    const bool beat = testsupport::stepUntil(
        frame, [&game] { return game.latest().heartbeats > 0; }, std::chrono::seconds(2));
    socket->setSendPing(false);
    return beat;
}

} // namespace worldtest

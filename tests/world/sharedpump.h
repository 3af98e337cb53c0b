#pragma once
// The requests of NetClient::Walk and Run go through the shared connection
// manager. sharedPumpRuns connects it to the server (which resets the client,
// as every connect does) and tells whether its pump runs on the test's
// Director: a heartbeat sent through the pump reaches the server.

#include <chrono>
#include <functional>

#include "framestepping.h"
#include "loopbackgame/gameserver.h"
#include "net/socketmanager.h"

namespace worldtest {

inline bool sharedPumpRuns(const loopback::GameServer& game, const std::function<void()>& frame)
{
    SocketManager* socket = SocketManager::getInstance();
    if (!socket->startSocket("127.0.0.1", game.port())) return false;
    socket->setSendPing(true);
    const bool beat = testsupport::stepUntil(
        frame, [&game] { return game.latest().heartbeats > 0; }, std::chrono::seconds(30));
    socket->setSendPing(false);
    return beat;
}

} // namespace worldtest

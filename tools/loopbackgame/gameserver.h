#pragma once
// A game server on 127.0.0.1 for tests: speaks the frame layout (its own
// WireCodec, with the key and permutation it is given), accepts the optional
// gateway header before the first frame, counts heartbeats (a frame whose
// payload is the code 0x7600 alone; answered when the script says so),
// records every other frame and plays a
// SessionScript for each client. Tests may also send to the latest client
// directly. Everything runs on one server thread between start and stop.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "loopbackgame/sessionscript.h"
#include "loopbackgame/wirecodec.h"

namespace loopback {

// One client connection as the server saw it.
struct GameConnectionRecord {
    // The gateway header text without its NUL; empty when none came.
    std::string gatewayHeader;
    bool gatewayHeaderHadNul = false;
    // The first bytes received, as they came (at most FIRST_BYTES).
    Bytes firstBytes;
    // Payloads of the frames received, heartbeats left out, in order.
    std::vector<Bytes> frames;
    int heartbeats = 0;
    // A head that failed its check or announced a length outside 4..12288.
    bool badFrame = false;
    bool closedByClient = false;
    bool open = true;
    // Milliseconds since the server started: when the client connected, when
    // the connection ended (-1 while open), when each heartbeat arrived, and
    // the stretches in which the script stalled the connection (nothing read).
    int64_t openedMs = 0;
    int64_t closedMs = -1;
    std::vector<int64_t> heartbeatMs;
    std::vector<std::pair<int64_t, int64_t>> stallsMs;
    // Script steps played: 0 .. nextStep - 1, less those skipped when the
    // client resumed (SessionScript::resumeAfter): resumedFrom .. resumedAt - 1.
    size_t nextStep = 0;
    size_t resumedFrom = 0;
    size_t resumedAt = 0;
};

class GameServer {
public:
    static constexpr size_t FIRST_BYTES = 4096;
    static constexpr int16_t HEARTBEAT = 0x7600;

    GameServer(uint32_t key, const std::array<int, 4>& perm);
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Listens on 127.0.0.1; port 0 picks a free one. False when it cannot
    // listen or the permutation is not one.
    bool start(uint16_t port = 0);
    void stop();
    bool isRunning() const { return _running; }
    uint16_t port() const { return _port; }
    const WireCodec& codec() const { return _codec; }

    // Played for every client that connects after the call.
    void setScript(const SessionScript& script);

    // Commands for the latest open client, run in order on the server thread.
    void sendFrame(const Bytes& payload);
    void sendFrames(const std::vector<Bytes>& payloads);
    void sendRaw(const Bytes& bytes);
    // Sends what is queued, then closes the sending side and later the socket.
    void closeClient();
    // Sends what is queued, then resets the connection (an abortive close):
    // the client's next read or write on it fails with a connection reset.
    void resetClient();
    // Ends the stall the script put the latest client in, at once: a test
    // stalls for longer than it could ever need and ends it when it is done.
    void endStall();
    // Waits (at most timeoutMs of real time) until every command given so far has run.
    bool sync(int timeoutMs = 5000);

    int connectionCount() const;
    // A copy of connection index (0 = the first client); an empty record when out of range.
    GameConnectionRecord connection(int index) const;
    GameConnectionRecord latest() const;
    // Expectations of the scripts that were not met in time, as text.
    std::vector<std::string> unmetExpectations() const;
    // Waits (at most timeoutMs of real time) until condition holds; it runs
    // under the server's lock, so it may read records through the argument.
    bool waitUntil(const std::function<bool(const std::vector<GameConnectionRecord>&)>& condition,
                   int timeoutMs = 5000) const;

    // A loopback port on which nothing listens: connecting is refused.
    static uint16_t refusedPort();

private:
    struct Client;
    struct Command {
        enum class Kind { Send, Close, Reset, EndStall } kind = Kind::Send;
        Bytes bytes;
    };

    void run();
    void acceptClients();
    void runCommands();
    void readFrom(Client& client);
    void parseInbox(Client& client);
    void writeTo(Client& client);
    void advanceScript(Client& client);
    void beginClose(Client& client);
    void resetConnection(Client& client);
    void endStall(Client& client);
    void closeClient(Client& client, bool byPeer);
    void give(Command::Kind kind);
    void wake();
    int64_t sinceStartMs() const;

    WireCodec _codec;
    std::chrono::steady_clock::time_point _startedAt = std::chrono::steady_clock::now();
    std::atomic<bool> _running{false};
    std::atomic<bool> _stopping{false};
    int _listenFd = -1;
    int _wakePipe[2] = {-1, -1};
    uint16_t _port = 0;
    std::thread _thread;

    // Server thread only.
    std::vector<std::unique_ptr<Client>> _clients;

    mutable std::mutex _mutex; // guards everything below
    mutable std::condition_variable _changed;
    SessionScript _script;
    std::vector<Command> _commands;
    uint64_t _commandsGiven = 0;
    uint64_t _commandsDone = 0;
    std::vector<GameConnectionRecord> _records;
    std::vector<std::string> _unmet;
    // The furthest step any client reached, for clients that resume.
    size_t _furthestStep = 0;
};

} // namespace loopback

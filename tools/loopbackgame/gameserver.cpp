/*
 * Runs a poll loop on one thread that accepts loopback clients, turns their bytes into recorded
 * frames, and sends script steps, scripted answers and whatever tests queue. The send, close,
 * reset and end-of-stall calls only append a command under the mutex and wake the loop through a
 * pipe; the loop runs the batch and raises the done counter that sync() waits on. For an open
 * client a pass reads, advances the script, then writes. Closed clients are erased at the end of
 * the pass. The mutex is not recursive, so it must be free before calling helpers that record a
 * close.
 */
#include "loopbackgame/gameserver.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace loopback {

namespace {

using SteadyClock = std::chrono::steady_clock;

const char GATEWAY_PREFIX[] = "tgw_l7_forward\r\n";
// sizeof counts the terminating NUL, which is not on the wire: 17 - 1 = 16 bytes to compare.
constexpr size_t GATEWAY_PREFIX_LENGTH = sizeof(GATEWAY_PREFIX) - 1;
// A header longer than this is not one the client can send.
constexpr size_t GATEWAY_MAX = 1024;
// Passes of the server loop that run script steps are this far apart at most.
constexpr int STEP_POLL_MS = 2;
// The longest wait when no client has script steps left. Socket events and the wake pipe end it
// sooner.
constexpr int IDLE_POLL_MS = 50;

// Adds O_NONBLOCK to the flags already set, so that no call on the descriptor can hold up the
// server thread.
bool makeNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

} // namespace

// What the server thread keeps for one socket. What tests may see lives in the matching
// GameConnectionRecord instead, which outlasts this object.
struct GameServer::Client {
    // Undecided until enough bytes came to tell a gateway header from a frame, Header while its
    // end is awaited, Done once frames are being parsed.
    enum class Gateway { Undecided, Header, Done };

    int fd = -1;
    // Index into _records. It stays valid because records are only ever appended.
    size_t record = 0;
    // Bytes received but not yet parsed, such as the front part of a frame whose rest is still to
    // come.
    Bytes inbox;
    Bytes outbox;
    Gateway gateway = Gateway::Undecided;
    // Script progress.
    size_t step = 0;
    // The moment from which the current step's delay or timeout counts. It lies in the future
    // while a stall runs.
    SteadyClock::time_point stepStart;
    // The default is the clock's epoch, which is in the past, so a new client is not stalled.
    SteadyClock::time_point stallUntil;
    // The first recorded frame that no Expect step has matched or passed over yet. Two Expect
    // steps for the same code therefore need two frames.
    size_t expectCursor = 0;
    // Sending side shut: the socket is only drained until the client closes.
    bool closing = false;
    // Both flags wait for an empty outbox. When both are set the reset wins, since writeTo() tests
    // it first.
    bool closeWhenFlushed = false;
    bool resetWhenFlushed = false;
    // The descriptor is gone. The object stays until the end of the pass, so references held by
    // callers remain valid.
    bool closed = false;
};

GameServer::GameServer(uint32_t key, const std::array<int, 4>& perm) : _codec(key, perm) {}

GameServer::~GameServer() { stop(); }

// A second call while running returns true and ignores the port. The thread starts last, when the
// socket, the pipe and the flags it reads are ready.
bool GameServer::start(uint16_t port)
{
    if (_running) return true;
    if (!_codec.isValid()) {
        std::fprintf(stderr, "GameServer::start: the head permutation is not a permutation of 0..3\n");
        return false;
    }
    _listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_listenFd < 0) return false;
    const int one = 1;
    // Allows a fixed port to be bound again while connections of an earlier run linger in
    // TIME_WAIT.
    setsockopt(_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof(address);
    // getsockname() overwrites address with the bound one, which is how port 0 becomes the real
    // port number. The chain stops at the first failure, leaving errno for the message below.
    if (bind(_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(_listenFd, 16) != 0
        || getsockname(_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || !makeNonBlocking(_listenFd)
        || pipe2(_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        // Printed before the close, which could overwrite errno.
        std::fprintf(stderr, "GameServer::start: cannot listen on 127.0.0.1:%u (%s)\n", unsigned(port), std::strerror(errno));
        close(_listenFd);
        _listenFd = -1;
        return false;
    }
    _port = ntohs(address.sin_port);
    // Cleared before the thread exists, because run() leaves its loop as soon as it sees the flag
    // set.
    _stopping = false;
    _running = true;
    _thread = std::thread([this] { run(); });
    return true;
}

// Joins the thread before touching the clients, which have no lock of their own. The records are
// kept, so a test can still inspect them afterwards.
void GameServer::stop()
{
    if (!_running) return;
    _stopping = true;
    // Without this the thread would notice the flag only when its poll times out, up to 50 ms
    // later.
    wake();
    if (_thread.joinable()) _thread.join();
    for (auto& client : _clients) {
        if (client->fd >= 0) ::close(client->fd);
    }
    _clients.clear();
    ::close(_listenFd);
    ::close(_wakePipe[0]);
    ::close(_wakePipe[1]);
    _listenFd = _wakePipe[0] = _wakePipe[1] = -1;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (auto& record : _records) {
            // Connections that ended earlier keep their own closing time.
            if (record.open) record.closedMs = sinceStartMs();
            record.open = false;
        }
        // Lets a sync() still waiting return, as nothing will run commands any more.
        _commandsDone = _commandsGiven;
    }
    _changed.notify_all();
    _running = false;
}

// Counts from the construction of the object, not from start(), so records from before and after a
// restart share one time line.
int64_t GameServer::sinceStartMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - _startedAt).count();
}

void GameServer::wake()
{
    const char byte = 1;
    if (_wakePipe[1] >= 0) {
        // The result can be ignored: the pipe is non-blocking, and a write that fails because it
        // is full means a wake-up is already pending.
        [[maybe_unused]] ssize_t ignored = write(_wakePipe[1], &byte, 1);
    }
}

// A client holds only a step index, not a copy of the script, so one that is already connected
// goes on at its index in the new script.
void GameServer::setScript(const SessionScript& script)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _script = script;
}

void GameServer::sendFrame(const Bytes& payload) { sendRaw(_codec.frame(payload)); }

// Joins the frames into one command, so they all go to the same client with no other command's
// bytes between them.
void GameServer::sendFrames(const std::vector<Bytes>& payloads)
{
    Bytes all;
    for (const auto& payload : payloads) {
        Bytes frame = _codec.frame(payload);
        all.insert(all.end(), frame.begin(), frame.end());
    }
    sendRaw(all);
}

void GameServer::sendRaw(const Bytes& bytes)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _commands.push_back(Command{Command::Kind::Send, bytes});
        // Counted under the same lock as the push, so sync() cannot see a command in the queue
        // that is missing from the count.
        ++_commandsGiven;
    }
    wake();
}

void GameServer::closeClient() { give(Command::Kind::Close); }

void GameServer::resetClient() { give(Command::Kind::Reset); }

void GameServer::endStall() { give(Command::Kind::EndStall); }

void GameServer::give(Command::Kind kind)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _commands.push_back(Command{kind, {}});
        ++_commandsGiven;
    }
    wake();
}

// Waits on counters because an empty queue proves nothing: runCommands() takes the commands out
// before running them. The target is fixed on entry, so commands given later do not prolong the
// wait. Returns false on timeout.
bool GameServer::sync(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(_mutex);
    const uint64_t target = _commandsGiven;
    return _changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return _commandsDone >= target; });
}

int GameServer::connectionCount() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return int(_records.size());
}

GameConnectionRecord GameServer::connection(int index) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (index < 0 || size_t(index) >= _records.size()) return GameConnectionRecord{};
    return _records[size_t(index)];
}

GameConnectionRecord GameServer::latest() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _records.empty() ? GameConnectionRecord{} : _records.back();
}

std::vector<std::string> GameServer::unmetExpectations() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _unmet;
}

// The condition is tested on entry and again after each notification. It runs with the mutex held,
// so it must not call methods of this server that lock it, such as latest().
bool GameServer::waitUntil(const std::function<bool(const std::vector<GameConnectionRecord>&)>& condition,
                           int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(_mutex);
    return _changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return condition(_records); });
}

// The port is chosen once per process and the descriptor is deliberately left open, since closing
// it would let another program take the port. Falls back to port 1 when no socket can be bound.
uint16_t GameServer::refusedPort()
{
    // Bound but never listening: the port stays ours, and every connect to it is refused.
    static const uint16_t port = [] {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return uint16_t(1);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
            || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            close(fd);
            return uint16_t(1);
        }
        return ntohs(address.sin_port);
    }();
    return port;
}

// --- the server thread -------------------------------------------------------------

void GameServer::run()
{
    while (!_stopping) {
        // Rebuilt in each pass: entry 0 is the wake pipe, entry 1 the listener, and client i sits
        // at i + 2.
        std::vector<pollfd> fds;
        fds.push_back(pollfd{_wakePipe[0], POLLIN, 0});
        fds.push_back(pollfd{_listenFd, POLLIN, 0});
        const auto now = SteadyClock::now();
        bool scripted = false;
        for (auto& client : _clients) {
            short events = 0;
            const bool stalled = now < client->stallUntil;
            // A stalled client is not polled for input, so its data piles up in the socket buffers
            // as if the server hung.
            if (!stalled) events |= POLLIN;
            // Asked for only with data waiting, because an idle socket is nearly always writable
            // and poll would return at once every time.
            if (!stalled && !client->outbox.empty()) events |= POLLOUT;
            fds.push_back(pollfd{client->fd, events, 0});
            // Steps fall due by time rather than by a socket event, so the loop must come round
            // often while a script is still playing.
            if (!client->closing && client->step < _script.steps().size()) scripted = true;
        }
        poll(fds.data(), nfds_t(fds.size()), scripted ? STEP_POLL_MS : IDLE_POLL_MS);
        if (_stopping) break;

        if (fds[0].revents & POLLIN) {
            char drain[64];
            // Emptied before the commands are taken. A command given after that leaves a fresh
            // byte, so the next poll returns at once and none waits for the timeout.
            while (read(_wakePipe[0], drain, sizeof(drain)) > 0) {
            }
        }
        if (fds[1].revents & POLLIN) acceptClients();
        runCommands();
        // Clients accepted in this pass are past the polled ones.
        for (size_t i = 0; i < _clients.size(); ++i) {
            Client& client = *_clients[i];
            if (client.closed) continue;
            // A client accepted in this pass has no poll entry. It gets no read yet, but its
            // script may already start.
            const short revents = i + 2 < fds.size() ? fds[i + 2].revents : short(0);
            if (revents & (POLLIN | POLLHUP | POLLERR)) readFrom(client);
            if (!client.closed) advanceScript(client);
            if (!client.closed) writeTo(client);
        }
        // Erasing only here keeps client i matched to entry i + 2 throughout the loop above.
        _clients.erase(std::remove_if(_clients.begin(), _clients.end(), [](const auto& c) { return c->closed; }),
                       _clients.end());
    }
}

void GameServer::acceptClients()
{
    // At most a handful per pass: the loop comes back at once while more wait.
    for (int i = 0; i < 16; ++i) {
        // Fails with EAGAIN once the queue is empty, which ends the loop. The flags are set in the
        // same call because one thread serves all clients and must not block on one.
        const int fd = accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        auto client = std::make_unique<Client>();
        client->fd = fd;
        client->stepStart = SteadyClock::now();
        {
            std::lock_guard<std::mutex> lock(_mutex);
            client->record = _records.size();
            _records.emplace_back();
            _records.back().openedMs = sinceStartMs();
        }
        _changed.notify_all();
        _clients.push_back(std::move(client));
    }
}

void GameServer::runCommands()
{
    std::vector<Command> commands;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Takes the whole batch at once, so test threads can queue more while these run.
        commands.swap(_commands);
    }
    if (commands.empty()) return;
    Client* target = nullptr;
    for (auto& client : _clients) {
        // Clients are stored in the order they were accepted, so the last match is the latest one
        // still open.
        if (!client->closed && !client->closing) target = client.get();
    }
    for (const auto& command : commands) {
        // With no open client the commands are dropped, yet still counted as done below, so sync()
        // does not hang on them.
        if (!target) break;
        if (command.kind == Command::Kind::Send) {
            target->outbox.insert(target->outbox.end(), command.bytes.begin(), command.bytes.end());
        } else if (command.kind == Command::Kind::Reset) {
            target->resetWhenFlushed = true;
        } else if (command.kind == Command::Kind::EndStall) {
            endStall(*target);
        } else {
            target->closeWhenFlushed = true;
        }
    }
    // Sent before the counter rises, so a returning sync() means the first attempt to send has
    // been made, unless the client is stalled.
    if (target) writeTo(*target);
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _commandsDone += commands.size();
    }
    _changed.notify_all();
}

// Reads until the socket is empty, up to 64 chunks of 64 KiB, which is 4 MiB per pass. Poll
// reports whatever is left in the next one.
void GameServer::readFrom(Client& client)
{
    uint8_t chunk[65536];
    // Bounded: a client that never stops sending still leaves the loop.
    for (int i = 0; i < 64; ++i) {
        const ssize_t got = recv(client.fd, chunk, sizeof(chunk), 0);
        if (got == 0) {
            closeClient(client, true);
            return;
        }
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) break;
            closeClient(client, true);
            return;
        }
        // After a half close the bytes are discarded, and reading goes on only to notice when the
        // client closes.
        if (client.closing) continue;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            Bytes& first = _records[client.record].firstBytes;
            // The inner minimum keeps the subtraction from wrapping. With 4000 bytes held and 500
            // arriving, room is 96 and only those are copied.
            const size_t room = FIRST_BYTES - std::min(FIRST_BYTES, first.size());
            first.insert(first.end(), chunk, chunk + std::min(room, size_t(got)));
        }
        client.inbox.insert(client.inbox.end(), chunk, chunk + got);
        if (size_t(got) < sizeof(chunk)) break;
    }
    if (!client.closing) parseInbox(client);
    _changed.notify_all();
}

// Consumes an optional gateway header, then every complete frame, and leaves an unfinished tail in
// the inbox for the next read. Must be called without the mutex.
void GameServer::parseInbox(Client& client)
{
    Bytes& in = client.inbox;
    size_t used = 0;
    if (client.gateway == Client::Gateway::Undecided) {
        // Compares only what has arrived. Five bytes "tgw_l" match so far, so the decision is
        // postponed; one differing byte means there is no header.
        const size_t compare = std::min(in.size(), GATEWAY_PREFIX_LENGTH);
        if (std::memcmp(in.data(), GATEWAY_PREFIX, compare) != 0) {
            client.gateway = Client::Gateway::Done;
        } else if (compare == GATEWAY_PREFIX_LENGTH) {
            client.gateway = Client::Gateway::Header;
        } else {
            return;
        }
    }
    if (client.gateway == Client::Gateway::Header) {
        static const char end[] = "\r\n\r\n";
        auto found = std::search(in.begin(), in.end(), end, end + 4);
        // Also waits for one byte beyond the blank line, because that byte decides whether the
        // header ends in a NUL.
        if (found == in.end() || size_t(found - in.begin()) + 4 >= in.size()) {
            if (in.size() > GATEWAY_MAX) {
                {
                    std::lock_guard<std::mutex> lock(_mutex);
                    _records[client.record].badFrame = true;
                }
                beginClose(client);
            }
            return;
        }
        const size_t textLength = size_t(found - in.begin()) + 4;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            auto& record = _records[client.record];
            record.gatewayHeader.assign(reinterpret_cast<const char*>(in.data()), textLength);
            record.gatewayHeaderHadNul = in[textLength] == 0;
        }
        // If the text is 40 bytes long and byte 40 is zero, 41 bytes are used up. Otherwise byte
        // 40 already belongs to the first frame.
        used = textLength + (in[textLength] == 0 ? 1 : 0);
        client.gateway = Client::Gateway::Done;
    }

    std::vector<Bytes> replies;
    while (in.size() - used >= size_t(WireCodec::HEAD)) {
        const uint16_t length = _codec.readHead(in.data() + used);
        // The length includes the head, so a value below HEAD can never be valid. After a bad head
        // there is no telling where the next frame starts, so the rest is dropped and the
        // connection closed.
        if (length < WireCodec::HEAD || length > WireCodec::MAX_FRAME) {
            {
                std::lock_guard<std::mutex> lock(_mutex);
                _records[client.record].badFrame = true;
            }
            used = in.size();
            beginClose(client);
            break;
        }
        // The frame is incomplete. Its head stays in the inbox and is read again when more bytes
        // arrive.
        if (in.size() - used < length) break;
        Bytes payload(in.begin() + long(used) + WireCodec::HEAD, in.begin() + long(used) + length);
        _codec.scramble(payload.data(), payload.size());
        used += length;

        // The code travels low byte first, so a heartbeat is a 6-byte frame whose payload is 00
        // 76.
        const bool heartbeat = payload.size() == 2 && payload[0] == (HEARTBEAT & 0xFF) && payload[1] == (HEARTBEAT >> 8);
        std::lock_guard<std::mutex> lock(_mutex);
        auto& record = _records[client.record];
        // Asked for heartbeats too, and before the payload is moved into the record. The lock is
        // needed because setScript() may replace the script.
        const std::vector<Bytes> answers = _script.answersTo(payload);
        replies.insert(replies.end(), answers.begin(), answers.end());
        if (heartbeat) {
            ++record.heartbeats;
            record.heartbeatMs.push_back(sinceStartMs());
            continue;
        }
        record.frames.push_back(std::move(payload));
    }
    in.erase(in.begin(), in.begin() + long(std::min(used, in.size())));
    for (const auto& reply : replies) {
        Bytes frame = _codec.frame(reply);
        client.outbox.insert(client.outbox.end(), frame.begin(), frame.end());
    }
}

// Sends as much as the socket takes, then carries out a reset or close that was waiting for the
// outbox to empty. A stall holds back both. Must be called without the mutex, since closing takes
// it.
void GameServer::writeTo(Client& client)
{
    if (client.closed || client.closing || SteadyClock::now() < client.stallUntil) return;
    // Bounded: what does not go now waits for the next writable pass.
    for (int i = 0; i < 64 && !client.outbox.empty(); ++i) {
        // MSG_NOSIGNAL turns a write to a connection the client has dropped into an error instead
        // of a SIGPIPE that would end the process.
        const ssize_t sent = send(client.fd, client.outbox.data(), client.outbox.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) closeClient(client, true);
            return;
        }
        // A partial send is normal: if 60 of 100 bytes went out, the other 40 move to the front
        // for the next round.
        client.outbox.erase(client.outbox.begin(), client.outbox.begin() + sent);
    }
    if (client.outbox.empty() && client.resetWhenFlushed) {
        resetConnection(client);
        return;
    }
    if (client.outbox.empty() && client.closeWhenFlushed && !client.closing) beginClose(client);
}

// Plays steps until one has to wait, the script ends or the connection closes. It holds the mutex
// while it reads the script and the records, and releases it around writeTo().
void GameServer::advanceScript(Client& client)
{
    std::unique_lock<std::mutex> lock(_mutex);
    const auto& steps = _script.steps();
    // Bounded by the number of steps: each pass of the loop finishes one or returns.
    while (client.step < steps.size() && !client.closed && !client.closing) {
        const auto now = SteadyClock::now();
        if (now < client.stallUntil) return;
        const SessionScript::Step& step = steps[client.step];
        // A step starting at 1000 ms with a delay of 200 is due at 1200. Stall and Expect do not
        // use this: a stall's delay is its length, and Expect has its own timeout.
        const auto due = client.stepStart + std::chrono::milliseconds(step.delayMs);
        switch (step.kind) {
        case SessionScript::Kind::Frame:
        case SessionScript::Kind::Raw:
        case SessionScript::Kind::Close: {
            if (now < due) return;
            if (step.kind == SessionScript::Kind::Close) {
                client.closeWhenFlushed = true;
            } else {
                const Bytes bytes = step.kind == SessionScript::Kind::Frame ? _codec.frame(step.bytes) : step.bytes;
                client.outbox.insert(client.outbox.end(), bytes.begin(), bytes.end());
            }
            break;
        }
        case SessionScript::Kind::Repeat:
            if (now < due) return;
            // One jump per pass, so a cycle without delays cannot hold the server thread.
            client.step = std::min(step.target, steps.size());
            client.stepStart = now;
            _records[client.record].nextStep = client.step;
            lock.unlock();
            writeTo(client);
            return;
        case SessionScript::Kind::Stall: {
            // The stall begins at once. Its planned end is recorded now, and endStall() corrects
            // it if the stall is cut short.
            client.stallUntil = now + std::chrono::milliseconds(step.delayMs);
            const int64_t from = sinceStartMs();
            _records[client.record].stallsMs.emplace_back(from, from + step.delayMs);
            break;
        }
        case SessionScript::Kind::Expect: {
            const auto& frames = _records[client.record].frames;
            bool met = false;
            for (size_t i = client.expectCursor; i < frames.size(); ++i) {
                // The code is read low byte first, so 30 70 gives 0x7030. The cast makes codes
                // with the top bit set negative, as they are in step.code.
                if (frames[i].size() >= 2 && int16_t(frames[i][0] | frames[i][1] << 8) == step.code) {
                    client.expectCursor = i + 1;
                    met = true;
                    break;
                }
            }
            if (!met) {
                // Not there yet and still in time: the same step is tried again in a later pass.
                if (now < client.stepStart + std::chrono::milliseconds(step.timeoutMs)) return;
                char text[96];
                std::snprintf(text, sizeof(text), "connection %zu: expected message 0x%04x did not arrive",
                              client.record, unsigned(uint16_t(step.code)));
                // A missed expectation is noted, and the script then carries on with the next
                // step.
                _unmet.push_back(text);
            }
            break;
        }
        }
        ++client.step;
        const size_t resume = _script.resumeStep();
        // With a resume step of 3 and a furthest step of 8, a client that has finished steps 0 to
        // 2 jumps to 8, and steps 3 to 7 are recorded as skipped. The first client to reach step 3
        // does not jump, because the furthest step is not beyond it yet.
        if (resume > 0 && client.step == resume && _furthestStep > resume) {
            _records[client.record].resumedFrom = resume;
            _records[client.record].resumedAt = _furthestStep;
            client.step = _furthestStep;
        }
        _furthestStep = std::max(_furthestStep, client.step);
        _records[client.record].nextStep = client.step;
        // After a stall the next step counts from its end: a 500 ms stall begun at 1000 gives a
        // start of 1500, so a delay of 100 is due at 1600.
        client.stepStart = std::max(now, client.stallUntil);
        // writeTo() may close the connection, which locks the mutex itself, so holding it here
        // would deadlock.
        lock.unlock();
        writeTo(client);
        lock.lock();
    }
}

void GameServer::beginClose(Client& client)
{
    if (client.closing || client.closed) return;
    // A half close: the client sees the end of the stream, and what it still
    // sends is read and dropped, so the close never turns into a reset.
    client.closing = true;
    // Whatever is still unsent is dropped. Callers that want it delivered set closeWhenFlushed
    // instead.
    client.outbox.clear();
    shutdown(client.fd, SHUT_WR);
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // The record counts as closed from here on, although the socket stays open until the
        // client closes its side.
        _records[client.record].open = false;
        _records[client.record].closedMs = sinceStartMs();
    }
    _changed.notify_all();
}

// Does nothing when no stall is running, so a late call cannot shift the timing of the current
// step.
void GameServer::endStall(Client& client)
{
    const auto now = SteadyClock::now();
    if (now >= client.stallUntil) return;
    client.stallUntil = now;
    // The next step's delay counts from the stall's end.
    client.stepStart = std::min(client.stepStart, now);
    std::lock_guard<std::mutex> lock(_mutex);
    auto& stalls = _records[client.record].stallsMs;
    // Replaces the planned end of the latest stall with the actual one.
    if (!stalls.empty()) stalls.back().second = sinceStartMs();
}

void GameServer::resetConnection(Client& client)
{
    // A zero linger time makes the close send a reset instead of the end of the stream.
    const linger abortive{1, 0};
    setsockopt(client.fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof(abortive));
    // The linger setting takes effect only at the close, so it has to be set before this call.
    closeClient(client, false);
}

// The one place where the loop closes a client's descriptor. A repeated call does nothing, which
// matters because the number could by then belong to another socket.
void GameServer::closeClient(Client& client, bool byPeer)
{
    if (client.closed) return;
    ::close(client.fd);
    client.fd = -1;
    client.closed = true;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        auto& record = _records[client.record];
        record.open = false;
        // After a half close the time is already set and must stay, as it marks when the server
        // ended the stream.
        if (record.closedMs < 0) record.closedMs = sinceStartMs();
        if (byPeer) record.closedByClient = true;
    }
    _changed.notify_all();
}

} // namespace loopback

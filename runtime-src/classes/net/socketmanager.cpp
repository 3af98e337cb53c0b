#include "net/socketmanager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include "core/bytearray.h"
#include "core/deferreddelete.h"
#include "core/luaeventlistener.h"
#include "core/systemutil.h"
#include "net/ccsocket.h"
#include "net/netclient.h"

namespace {

constexpr int EVENT_SOCKET_ERROR = 3;

} // namespace

bool SocketManager::s_tencentEnabled = false;
int SocketManager::s_tickMs = 0;

// What a connect thread shares with its manager. The thread touches only
// `pending` and `scheduler`, under the mutex; the rest belongs to the main thread. The manager
// keeps the link while it lives, so a completion that outlives the manager
// finds no owner instead of a dangling pointer.
struct SocketManager::ConnectLink {
    std::mutex mutex;
    std::set<uint64_t> pending;
    // Where completions go: the scheduler of the manager's Director, while
    // the manager retains it. A thread posts under the mutex, and the manager
    // clears this under it before it lets the scheduler go, so no thread ever
    // posts to a scheduler that may be freed; with none, the thread's socket
    // is closed where it was made.
    cocos2d::Scheduler* scheduler = nullptr;
    // Cleared by the manager's shutDown; main thread only.
    SocketManager* owner = nullptr;
    std::unordered_map<uint64_t, std::function<void(bool)>> callbacks;
};

// A connect as the thread sees it: copies, never the manager's fields.
struct SocketManager::ConnectRequest {
    std::string host;
    unsigned short port = 0;
    uint64_t generation = 0;
};

SocketManager* SocketManager::getInstance()
{
    static const std::unique_ptr<SocketManager> instance = std::make_unique<SocketManager>();
    return instance.get();
}

SocketManager::SocketManager()
    : _link(std::make_shared<ConnectLink>()), _staging(new unsigned char[STAGING_SIZE]()),
      _sendArray(ByteArray::build(ARRAY_SIZE)), _recvArray(ByteArray::build(ARRAY_SIZE))
{
    _link->owner = this;
    followDirector();
}

SocketManager::~SocketManager() { shutDown(); }

void SocketManager::shutDown()
{
    _stopped = true;
    // Completions still queued find no owner: they close their sockets. Their
    // callbacks are dropped here, on the main thread, uncalled.
    _link->owner = nullptr;
    _link->callbacks.clear();

    leaveDirector();

    if (_active) _active->Reset();
}

void SocketManager::collectedByScript()
{
    shutDown();
    DeferredDelete::keepUntilFrameEnd(std::shared_ptr<SocketManager>(this));
}

void SocketManager::followDirector()
{
    cocos2d::Director* director = cocos2d::Director::getInstance();
    if (director->getScheduler() == _scheduler) return;
    if (_scheduler) {
        // The pump of the old Director no longer runs: its connection is over.
        stopSocket();
        leaveDirector();
    }
    _frameStart = SystemUtil::getTime();
    _scheduler = director->getScheduler();
    _dispatcher = director->getEventDispatcher();
    // Kept so that the registrations can be undone even after a director purge,
    // and so that another Director's objects never take their addresses.
    _scheduler->retain();
    _dispatcher->retain();
    {
        std::lock_guard<std::mutex> lock(_link->mutex);
        _link->scheduler = _scheduler;
    }

    _beforeUpdateListener = cocos2d::EventListenerCustom::create(
        cocos2d::Director::EVENT_BEFORE_UPDATE, [this](cocos2d::EventCustom*) { _frameStart = SystemUtil::getTime(); });
    _beforeUpdateListener->retain();
    _dispatcher->addEventListenerWithFixedPriority(_beforeUpdateListener, -1);

    _afterDrawListener = cocos2d::EventListenerCustom::create(cocos2d::Director::EVENT_AFTER_DRAW,
                                                              [](cocos2d::EventCustom*) {});
    _afterDrawListener->retain();
    _dispatcher->addEventListenerWithFixedPriority(_afterDrawListener, 1);

    _scheduler->schedulePerFrame([this](float dt) { update(dt); }, this, cocos2d::Scheduler::PRIORITY_SYSTEM, false);
}

void SocketManager::leaveDirector()
{
    if (!_scheduler) return;
    {
        std::lock_guard<std::mutex> lock(_link->mutex);
        _link->scheduler = nullptr;
    }
    _scheduler->unscheduleUpdate(this);
    _dispatcher->removeEventListener(_beforeUpdateListener);
    _dispatcher->removeEventListener(_afterDrawListener);
    _beforeUpdateListener->release();
    _afterDrawListener->release();
    _dispatcher->release();
    _scheduler->release();
    _beforeUpdateListener = nullptr;
    _afterDrawListener = nullptr;
    _dispatcher = nullptr;
    _scheduler = nullptr;
}

void SocketManager::setTENCENT(bool on) { s_tencentEnabled = on; }

void SocketManager::setTICK(int ms) { s_tickMs = ms; }

void SocketManager::setSendPing(bool on)
{
    // A fresh schedule on each switch-on, so a long pause sends no burst.
    if (on && !_sendPing) _nextPing = 0.0;
    _sendPing = on;
}

bool SocketManager::buildGatewayHeader(const std::string& host, unsigned short port, std::string& header)
{
    if (host.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
        cocos2d::log("SocketManager::buildGatewayHeader: host refused for the gateway header, it contains CR, LF or NUL");
        return false;
    }
    char area[GATEWAY_HEADER_AREA];
    const int length = std::snprintf(area, sizeof(area), "tgw_l7_forward\r\nHost: %s:%d\r\n\r\n", host.c_str(), int(port));
    if (length < 0 || length + 1 > GATEWAY_HEADER_AREA) {
        cocos2d::log("SocketManager::buildGatewayHeader: host refused, its gateway header would pass %d bytes", GATEWAY_HEADER_AREA);
        return false;
    }
    // The terminating NUL is part of what the gateway reads.
    header.assign(area, size_t(length) + 1);
    return true;
}

void SocketManager::sendGatewayHeader(const std::string& header)
{
    _active->QueueSend(reinterpret_cast<const unsigned char*>(header.data()), int(header.size()));
    _active->FlushSend();
}

void SocketManager::installSocket(std::unique_ptr<CCSocket> socket)
{
    // Frees the socket it replaces: only called where no call of that socket
    // runs (a first socket, or a connect's completion from the Director's queue).
    _active = std::move(socket);
    _active->setErrorHandler([this](int code) { onSocketError(code); });
}

void SocketManager::beginConnection()
{
    _stopped = false;
    _nextPing = 0.0;
    // What an earlier connection left unread must not reach this one's handlers.
    _recvArray->clean();
}

bool SocketManager::startSocket(const char* host, unsigned short port)
{
    followDirector();
    const std::string hostText = host ? host : "";
    std::string header;
    if (s_tencentEnabled && !buildGatewayHeader(hostText, port, header)) return false;

    if (!_active) installSocket(std::make_unique<CCSocket>());
    stopSocket();
    if (!_active->Connect(hostText.c_str(), port, false, false, false)) {
        const int code = _active->takeConnectError();
        if (code != 0) onSocketError(code);
        return false;
    }
    beginConnection();
    if (s_tencentEnabled) {
        cocos2d::log("startSocket %s,%d", hostText.c_str(), int(port));
        sendGatewayHeader(header);
    }
    NetClient::getInstance()->initClient();
    return true;
}

void SocketManager::startSocketAsync(const std::string& host, unsigned short port, std::function<void(bool)> callback)
{
    followDirector();
    if (_connecting) {
        cocos2d::log("connecting...");
        return;
    }
    std::string header;
    if (s_tencentEnabled && !buildGatewayHeader(host, port, header)) {
        if (callback) _scheduler->performFunctionInCocosThread([callback] { callback(false); });
        return;
    }
    _host = host;
    _port = port;
    // Closed, not freed: this may run in a handler that the socket's own
    // call raised. The connect's completion replaces it.
    stopSocket();
    _connecting = true;
    if (callback) _link->callbacks[_generation] = std::move(callback);

    ConnectRequest request{_host, _port, _generation};
    std::thread([link = _link, request] { runConnect(link, request); }).detach();
}

void SocketManager::connectSocket() { runConnect(_link, ConnectRequest{_host, _port, _generation}); }

void SocketManager::runConnect(const std::shared_ptr<ConnectLink>& link, const ConnectRequest& request)
{
    {
        std::lock_guard<std::mutex> lock(link->mutex);
        if (!link->pending.insert(request.generation).second) return;
    }
    auto socket = std::make_unique<CCSocket>();
    int errorCode = 0;
    if (!socket->Connect(request.host.c_str(), request.port, false, false, false)) {
        errorCode = socket->takeConnectError();
        socket.reset();
    }
    // The completion owns the socket until the main thread installs or closes it.
    auto holder = std::make_shared<std::unique_ptr<CCSocket>>(std::move(socket));
    std::lock_guard<std::mutex> lock(link->mutex);
    // The manager let go of its Director: nobody takes the result.
    if (!link->scheduler) return;
    link->scheduler->performFunctionInCocosThread(
        [link, holder, request, errorCode] { completeConnect(link, std::move(*holder), request, errorCode); });
}

void SocketManager::completeConnect(const std::shared_ptr<ConnectLink>& link, std::unique_ptr<CCSocket> socket,
                                    const ConnectRequest& request, int errorCode)
{
    {
        std::lock_guard<std::mutex> lock(link->mutex);
        link->pending.erase(request.generation);
    }
    std::function<void(bool)> callback;
    auto found = link->callbacks.find(request.generation);
    if (found != link->callbacks.end()) {
        callback = std::move(found->second);
        link->callbacks.erase(found);
    }

    SocketManager* owner = link->owner;
    // An error of the current connect reaches the scripts before its
    // completion. The connect is over by then, so a handler that reconnects
    // starts a new one instead of meeting "connecting...".
    if (owner && owner->_generation == request.generation && errorCode != 0) {
        owner->_connecting = false;
        owner->onSocketError(errorCode);
    }

    owner = link->owner;
    if (!owner || owner->_generation != request.generation) {
        if (socket) {
            socket->Reset();
            cocos2d::log("SocketManager::connectSocket: a connect to %s:%d ended after a stop or a newer start, "
                         "its socket is closed", request.host.c_str(), int(request.port));
        }
        if (callback) callback(false);
        return;
    }

    std::string header;
    if (socket && s_tencentEnabled && !buildGatewayHeader(request.host, request.port, header)) {
        socket->Reset();
        socket.reset();
    }
    if (!socket) {
        owner->_connecting = false;
        if (callback) callback(false);
        return;
    }

    owner->installSocket(std::move(socket));
    owner->beginConnection();
    if (s_tencentEnabled) owner->sendGatewayHeader(header);
    NetClient::getInstance()->initClient();
    owner->_connecting = false;
    if (callback) callback(true);
}

void SocketManager::stopSocket(bool /*flag*/)
{
    _stopped = true;
    if (_active) _active->Reset();
    // A connect still in flight becomes stale: its completion closes its
    // socket and calls no callback.
    ++_generation;
    _connecting = false;
    _link->callbacks.clear();
}

bool SocketManager::checkSocket() { return _active && _active->IsAlive(); }

ByteArray* SocketManager::getSendByteArray()
{
    _sendArray->clean();
    return _sendArray.get();
}

void SocketManager::sendPacket()
{
    if (!_active) return;
    const int frameLength = _sendArray->encodeFrame(reinterpret_cast<char*>(_staging.get()), STAGING_SIZE);
    if (frameLength > 0) {
        _active->QueueSend(_staging.get(), frameLength);
    } else {
        cocos2d::log("SocketManager::sendPacket: the message of %d bytes cannot be framed, not sent", _sendArray->getLen());
    }
    _sendArray->clean();
}

bool SocketManager::getRecvByte()
{
    if (!_active) return false;
    int length = STAGING_SIZE;
    if (!_active->PopFrame(_staging.get(), length)) return false;
    _recvArray->decodeFrame(reinterpret_cast<const char*>(_staging.get()), unsigned(length));
    return true;
}

void SocketManager::sendHeartbeats(double now)
{
    if (_nextPing == 0.0) _nextPing = now;
    if (!_sendPing) return;
    for (int sent = 0; now > _nextPing && !_stopped; ++sent) {
        if (sent == MAX_HEARTBEAT_CATCH_UP) {
            // Skip the rest of a long pause, keeping the beat's phase.
            _nextPing += HEARTBEAT_INTERVAL_MS * std::ceil((now - _nextPing) / HEARTBEAT_INTERVAL_MS);
            break;
        }
        _nextPing += HEARTBEAT_INTERVAL_MS;
        getSendByteArray()->writeShort(HEARTBEAT_CODE);
        sendPacket();
    }
}

int SocketManager::skipEndTag()
{
    int skipped = 0;
    while (_recvArray->getAvailable() >= 2) {
        if (_recvArray->readShort() == END_TAG) return skipped;
        ++skipped;
    }
    // A last odd byte goes with them.
    if (_recvArray->getAvailable() == 1) _recvArray->readByte();
    return skipped;
}

void SocketManager::onUpdate()
{
    if (!_active || _stopped) return;
    const double now = SystemUtil::getTime();
    sendHeartbeats(now);
    if (_stopped) return;
    _active->FlushSend();
    if (_stopped) return;

    // Clamped before the conversion: a pump run outside any frame has no
    // recent frame stamp.
    const double left = std::clamp(SystemUtil::frameTimeMs - (SystemUtil::getTime() - _frameStart), -1e9, 1e9);
    const int budget = int(left) - s_tickMs;
    // One line a frame however many values a server puts where end tags
    // belong: a line per value would let it fill the disk through the log.
    int skipped = 0;
    while (SystemUtil::getTime() - now <= budget) {
        if (_recvArray->getAvailable() > 2) {
            NetClient::getInstance()->handleNetMsg(_recvArray.get());
            // A script may stop the connection from inside its handler.
            if (_stopped) break;
            skipped += skipEndTag();
        } else if (!getRecvByte()) {
            break;
        }
    }
    if (skipped > 0) cocos2d::log("==============================error end tag, 16-bit values skipped: %d", skipped);
}

void SocketManager::update(float /*dt*/) { onUpdate(); }

void SocketManager::onSocketError(int code)
{
    cocos2d::log("Socket error is %d !!!", code);
    // Set first, so a script that reconnects from its handler keeps the new link running.
    _stopped = true;
    if (LuaEventListener::isLuaEventListener(EVENT_SOCKET_ERROR)) {
        LuaEventListener::doLuaFuncByNNN(LuaEventListener::handlerNames[EVENT_SOCKET_ERROR].c_str(), code, 0, 0);
    }
}

#pragma once
// The client's game-server connection: started synchronously or on a connect
// thread, with an optional heartbeat and gateway header. Once per frame, at
// system priority before the scene's updates, it sends the heartbeat, flushes
// the socket and hands received messages to NetClient::handleNetMsg until the
// frame's time budget is spent. Socket errors stop it and reach the scripts as
// script event 3 with the Winsock number (-1 for a broken incoming stream).
//
// The pump runs on the Director running when the manager was made or last
// started a connection, so the shared manager, which outlives Directors,
// follows a Director made after a purge.
//
// getInstance() is the manager whose pump feeds the game; the scripts may make
// further ones with new, each with its own connection, buffers and frame
// registrations (the class-wide switches setTENCENT and setTICK are shared).
// Main thread only, except the connect thread that startSocketAsync starts:
// it gets host, port and a generation by value, and its completion installs
// the socket only when no stop or newer start came after it began.
//
// Script handlers run inside the manager's and the socket's own calls (the
// pump, a failing receive or send, a connect's completion) and may stop,
// reconnect or let go of the manager there. So the socket object is replaced
// only by a connect's completion, which runs from the Director's queue of
// main-thread functions, never under a call of the socket; a stop or a new
// start only closes it. A manager the scripts let go of stops at once and is
// freed when the frame ends (collectedByScript).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cocos2d.h"

class ByteArray;
class CCSocket;

class SocketManager {
public:
    static constexpr int STAGING_SIZE = 0x3000;
    static constexpr int ARRAY_SIZE = 24576;
    static constexpr int HEARTBEAT_CODE = 0x7600;
    static constexpr int END_TAG = 0x0303;
    static constexpr double HEARTBEAT_INTERVAL_MS = 1000.0;
    // Heartbeats sent at most in one frame after a pause; the rest are skipped.
    static constexpr int MAX_HEARTBEAT_CATCH_UP = 10;
    // Room for the gateway header, its terminating NUL included.
    static constexpr int GATEWAY_HEADER_AREA = 256;

    static SocketManager* getInstance();

    SocketManager();
    virtual ~SocketManager();
    SocketManager(const SocketManager&) = delete;
    SocketManager& operator=(const SocketManager&) = delete;

    // The collector of a manager the scripts made: its connection ends and
    // it leaves its Director now, and it is freed when the frame ends, so a
    // pump or socket call of its own that raised the script which let go of
    // it finds it still there and stopped.
    void collectedByScript();

    // Connects on the calling thread (the look-up plus at most the connect
    // time-out). False when the connect fails or, with the gateway header on,
    // when the host cannot go into it (CR, LF or too long).
    bool startSocket(const char* host, unsigned short port);
    // Connects on a detached thread; the callback runs on the main thread in
    // a later frame with the result. While a connect is in flight this only
    // logs "connecting..." and the callback is never called.
    void startSocketAsync(const std::string& host, unsigned short port, std::function<void(bool)> callback);
    // The body of the asynchronous connect for the host and port last given
    // to startSocketAsync, on the calling thread; returns at once while a
    // connect of the same start is pending.
    void connectSocket();
    // Ends the connection and forgets the connect callback; the flag has no effect.
    void stopSocket(bool flag = false);
    bool checkSocket();

    // Emptied and handed out: the caller writes one message and calls sendPacket.
    ByteArray* getSendByteArray();
    void sendPacket();
    // Cuts one frame from the socket and decodes it into the receive array.
    bool getRecvByte();

    void onUpdate();
    virtual void update(float dt);
    void onSocketError(int code);

    void setSendPing(bool on);
    static void setTENCENT(bool on);
    static void setTICK(int ms);

private:
    struct ConnectLink;
    struct ConnectRequest;

    static void runConnect(const std::shared_ptr<ConnectLink>& link, const ConnectRequest& request);
    static void completeConnect(const std::shared_ptr<ConnectLink>& link, std::unique_ptr<CCSocket> socket,
                                const ConnectRequest& request, int errorCode);

    // Puts the pump and the frame-start stamp on the running Director; when
    // that is another than before, the connection of the old one ends first.
    void followDirector();
    void leaveDirector();
    // Ends the connection, drops the connect callbacks and leaves the
    // Director; the manager does nothing more. Runs again harmlessly.
    void shutDown();
    void installSocket(std::unique_ptr<CCSocket> socket);
    void beginConnection();
    void sendHeartbeats(double now);
    // Reads up to and including the end tag that should follow a message;
    // the number of other 16-bit values read on the way.
    int skipEndTag();
    // The gateway header for host and port, or false when it cannot be built safely.
    static bool buildGatewayHeader(const std::string& host, unsigned short port, std::string& header);
    void sendGatewayHeader(const std::string& header);
    // Ends the current asynchronous connect: its callback, if any, gets the result.
    void finishConnecting(bool connected);

    // Set while an asynchronous connect of the current generation is in flight.
    bool _connecting = false;
    std::unique_ptr<CCSocket> _active;
    std::shared_ptr<ConnectLink> _link;
    // Raised by every stop and start; a connect completes only in its own.
    uint64_t _generation = 0;
    std::string _host;
    unsigned short _port = 0;
    std::unique_ptr<unsigned char[]> _staging;
    double _nextPing = 0.0;
    bool _stopped = true;
    bool _sendPing = false;
    double _frameStart = 0.0;
    std::unique_ptr<ByteArray> _sendArray;
    std::unique_ptr<ByteArray> _recvArray;

    // Retained from followDirector to leaveDirector (scripts reach the
    // Director's scheduler and dispatcher), so the registrations can be undone
    // even after the Director was purged.
    cocos2d::Scheduler* _scheduler = nullptr;
    cocos2d::EventDispatcher* _dispatcher = nullptr;
    cocos2d::EventListenerCustom* _beforeUpdateListener = nullptr;
    cocos2d::EventListenerCustom* _afterDrawListener = nullptr;

    static bool s_tencentEnabled;
    static int s_tickMs;
};

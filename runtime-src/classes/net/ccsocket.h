#pragma once
// The client's TCP connection to the game server: a non-blocking POSIX socket
// with a connect time-out, a fixed send buffer flushed without blocking, and a
// fixed receive ring from which whole frames are cut after checking their
// head (see FrameCodec).
//
// Errors other than would-block met in send, receive or peek close the
// connection and go to the error handler as Winsock numbers, because the game
// scripts compare against those. A peer close is quiet and keeps the whole
// frames already received: they are still handed out, and the socket resets
// itself once none is left. The error handler may stop the connection or
// start a new one on this very object; whoever owns the socket keeps the
// object alive until the call that reported has returned.
// Not thread-safe: Connect may run on a connect thread for a socket that no
// other thread sees yet; everything else runs on the main thread.

#include <cstdint>
#include <functional>
#include <memory>

class CCSocket {
public:
    static constexpr int SEND_BUFFER_SIZE = 8192;
    static constexpr int RECV_RING_SIZE = 65536;
    static constexpr int MIN_FRAME = 4;
    static constexpr int MAX_FRAME = 12288;
    static constexpr int OS_RECV_BUFFER = 65536;
    static constexpr int DEFAULT_CONNECT_TIMEOUT_MS = 5000;
    // Event-3 code of a broken incoming stream (bad head, oversized frame).
    static constexpr int STREAM_ERROR = -1;

    // Receives the Winsock number of an error that closed the connection.
    using ErrorHandler = std::function<void(int winsockCode)>;

    CCSocket();
    ~CCSocket();
    CCSocket(const CCSocket&) = delete;
    CCSocket& operator=(const CCSocket&) = delete;

    void setErrorHandler(ErrorHandler handler) { _errorHandler = std::move(handler); }

    // Opens a new connection; blocks for the name look-up plus at most the
    // connect time-out. Refused, timed out and unknown hosts fail with a log
    // line only; any other failure to start the connect is also left in
    // takeConnectError() for the owner to report. The socket must have no
    // handle (Reset it first).
    bool Connect(const char* host, uint16_t port, bool noDelay, bool keepAlive, bool linger);
    // The Winsock number of the last Connect's reportable failure, 0 if none;
    // reading clears it.
    int takeConnectError();

    // True while connected, and after a peer close while a whole frame is
    // still unread.
    bool IsAlive();
    // Closes the handle and empties both buffers.
    void Reset();
    bool FlushSend();
    // Appends one whole frame; a frame that does not fit even after a flush is
    // refused with a log line and the connection is kept.
    bool QueueSend(const unsigned char* data, int length);
    // Cuts one whole frame (head included) into dst, which holds capacity
    // bytes; on success capacity becomes the frame length. A frame longer than
    // capacity stays in the ring. A bad head or a length outside 4..12288
    // closes the connection and reports STREAM_ERROR.
    bool PopFrame(unsigned char* dst, int& capacity);
    // Reads what has arrived into the free part of the ring; false when
    // nothing could be read (full ring, no handle, error, or the peer closed:
    // then peerClosed() is set and the ring is kept).
    bool FillRecvRing();
    // Classifies errno: would-block (and an interrupted call) is no error;
    // anything else is logged and reported, and gives true.
    bool CheckError();
    void CloseHandle();

    bool hasHandle() const { return _handle >= 0; }
    int bufferedBytes() const { return _recvCount; }
    bool peerClosed() const { return _peerClosed; }
    int queuedBytes() const { return _sendLen; }

    // The Winsock number the scripts get for a POSIX errno.
    static int toWinsockError(int posixErrno);

    // The connect time-out for every socket of the process (tests shorten it).
    static void setConnectTimeoutMs(int ms);
    static int connectTimeoutMs();

private:
    void report(int winsockCode);
    void copyFromRing(unsigned char* dst, int offset, int count) const;
    bool failConnect();
    // Whether the ring starts with a whole frame with a valid head.
    bool holdsWholeFrame() const;
    // After a peer close: resets once no whole frame is left; false then.
    bool keepAfterPeerClose();

    int _handle = -1;
    std::unique_ptr<unsigned char[]> _sendBuf;
    int _sendLen = 0;
    std::unique_ptr<unsigned char[]> _recvRing;
    int _recvCount = 0;
    int _recvHead = 0;
    int _connectError = 0;
    bool _peerClosed = false;
    ErrorHandler _errorHandler;
};

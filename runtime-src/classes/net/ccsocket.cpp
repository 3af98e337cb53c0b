/*
 * Runs one non-blocking TCP stream. Outgoing frames are copied whole into a linear buffer and
 * leave when it is flushed; incoming bytes are read into a ring, from which PopFrame cuts one
 * frame at a time. A fatal error in send, receive or peek saves errno, resets the socket and only
 * then reports, so that a handler can already open a new connection on the same object. A peer
 * close merely sets a flag, which stops reading and sending while whole frames in the ring are
 * still handed out.
 */
#include "net/ccsocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "cocos2d.h"
#include "core/framecodec.h"

namespace {

// Atomic because Connect may read it on a connect thread while another thread sets it.
std::atomic<int> s_connectTimeoutMs{CCSocket::DEFAULT_CONNECT_TIMEOUT_MS};

// Winsock's number for a failed host-name look-up.
constexpr int WSA_HOST_NOT_FOUND = 11001;

// EINTR counts as would-block: the call did nothing and is simply tried again on a later pass, so
// the connection stays open.
bool isWouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

} // namespace

CCSocket::CCSocket()
    : _sendBuf(new unsigned char[SEND_BUFFER_SIZE]()), _recvRing(new unsigned char[RECV_RING_SIZE]())
{
}

CCSocket::~CCSocket() { CloseHandle(); }

// An errno without a case becomes 10054, the number for a reset connection. The result is
// therefore never 0, which leaves 0 free to mean "no error" in _connectError.
int CCSocket::toWinsockError(int posixErrno)
{
    switch (posixErrno) {
    case ECONNRESET:
    case EPIPE: return 10054;
    case ECONNREFUSED: return 10061;
    case ETIMEDOUT: return 10060;
    case ECONNABORTED: return 10053;
    case ENETUNREACH: return 10051;
    case EHOSTUNREACH: return 10065;
    case ENOTCONN: return 10057;
    case EWOULDBLOCK: return 10035;
    case ENETDOWN: return 10050;
    case ENETRESET: return 10052;
    case ENOBUFS: return 10055;
    case EINVAL: return 10022;
    case EADDRNOTAVAIL: return 10049;
    default: return 10054;
    }
}

// Zero or a negative value restores the default of 5000 ms. A Connect that is already waiting
// keeps the value it read at its start of the wait.
void CCSocket::setConnectTimeoutMs(int ms) { s_connectTimeoutMs.store(ms > 0 ? ms : DEFAULT_CONNECT_TIMEOUT_MS); }

int CCSocket::connectTimeoutMs() { return s_connectTimeoutMs.load(); }

int CCSocket::takeConnectError()
{
    const int code = _connectError;
    _connectError = 0;
    return code;
}

// Callers log before they come here, because close() may overwrite errno. _connectError is left as
// it is, so a code stored just before survives.
bool CCSocket::failConnect()
{
    CloseHandle();
    return false;
}

bool CCSocket::Connect(const char* host, uint16_t port, bool noDelay, bool keepAlive, bool linger)
{
    _connectError = 0;
    if (!host || !*host) {
        cocos2d::log("CCSocket::Connect: no host name");
        return false;
    }
    if (_handle >= 0) {
        cocos2d::log("CCSocket::Connect: the socket is still connected, reset it first");
        return false;
    }

    _handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_handle < 0) {
        const int err = errno;
        cocos2d::log("CCSocket::Connect: socket() failed (errno %d, Winsock %d)", err, toWinsockError(err));
        return false;
    }
    const int one = 1;
    if (keepAlive && ::setsockopt(_handle, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof(one)) != 0) {
        cocos2d::log("CCSocket::Connect: setsockopt keepalive failed (errno %d)", errno);
        return failConnect();
    }
    // Must precede connect(): on a blocking socket that call would wait for the system's own
    // time-out instead of the deadline below.
    const int flags = ::fcntl(_handle, F_GETFL, 0);
    if (flags < 0 || ::fcntl(_handle, F_SETFL, flags | O_NONBLOCK) != 0) {
        cocos2d::log("CCSocket::Connect: cannot make the socket non-blocking (errno %d)", errno);
        return failConnect();
    }

    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int lookup = ::getaddrinfo(host, nullptr, &hints, &found);
    if (lookup != 0 || !found) {
        cocos2d::log("CCSocket::Connect: cannot resolve host %s: %s (errno %d, Winsock %d)", host,
                     ::gai_strerror(lookup), lookup == EAI_SYSTEM ? errno : 0, WSA_HOST_NOT_FOUND);
        if (found) ::freeaddrinfo(found);
        return failConnect();
    }
    // Only the first address found is tried. The hints restrict the look-up to IPv4, so the result
    // has the layout of a sockaddr_in.
    sockaddr_in address = {};
    std::memcpy(&address, found->ai_addr, sizeof(address));
    ::freeaddrinfo(found);
    // The look-up was given no service name, so the port has to be filled in here, in network byte
    // order.
    address.sin_port = htons(port);
    char dotted[INET_ADDRSTRLEN] = {};
    in_addr check = {};
    if (!::inet_ntop(AF_INET, &address.sin_addr, dotted, sizeof(dotted)) || ::inet_pton(AF_INET, dotted, &check) != 1) {
        cocos2d::log("CCSocket::Connect: host %s resolved to an unusable address", host);
        return failConnect();
    }

    // Set before connect() because TCP agrees on its window scaling during the handshake; a larger
    // buffer set later may not be fully used.
    const int recvBuffer = OS_RECV_BUFFER;
    if (::setsockopt(_handle, SOL_SOCKET, SO_RCVBUF, &recvBuffer, sizeof(recvBuffer)) != 0) {
        cocos2d::log("(CCSocket::Connect)setsockopt recvbuf error");
        return failConnect();
    }

    if (::connect(_handle, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        const int err = errno;
        if (err == ECONNREFUSED) {
            cocos2d::log("CCSocket::Connect: %s:%u refused the connection (errno %d, Winsock %d)", dotted, unsigned(port),
                         err, toWinsockError(err));
            return failConnect();
        }
        // EINPROGRESS is the normal answer of a non-blocking connect. An interrupted one also goes
        // on in the background, so both wait below.
        if (err != EINPROGRESS && !isWouldBlock(err)) {
            cocos2d::log("CCSocket::Connect: connect to %s:%u failed (errno %d, Winsock %d)", dotted, unsigned(port), err,
                         toWinsockError(err));
            _connectError = toWinsockError(err);
            return failConnect();
        }

        // A fixed deadline on the steady clock: after an interrupted poll only the remaining time
        // is waited, and a change of the wall clock has no effect. With 5000 ms and an
        // interruption after 2000, the next poll waits about 3000.
        const int timeoutMs = connectTimeoutMs();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd waiting = {_handle, POLLOUT, 0};
            const int ready = left.count() > 0 ? ::poll(&waiting, 1, int(left.count())) : 0;
            if (ready == 0) {
                cocos2d::log("CCSocket::Connect: connect to %s:%u timed out after %d ms (errno %d, Winsock %d)", dotted,
                             unsigned(port), timeoutMs, ETIMEDOUT, toWinsockError(ETIMEDOUT));
                return failConnect();
            }
            if (ready > 0) break;
            if (errno != EINTR) {
                const int pollErr = errno;
                cocos2d::log("CCSocket::Connect: waiting for %s:%u failed (errno %d, Winsock %d)", dotted, unsigned(port),
                             pollErr, toWinsockError(pollErr));
                return failConnect();
            }
        }
        // Being writable only says that the attempt has ended. SO_ERROR tells how, with 0 for a
        // connection that stands.
        int soError = 0;
        socklen_t soLength = sizeof(soError);
        if (::getsockopt(_handle, SOL_SOCKET, SO_ERROR, &soError, &soLength) != 0) soError = errno;
        if (soError != 0) {
            cocos2d::log("CCSocket::Connect: connect to %s:%u %s (errno %d, Winsock %d)", dotted, unsigned(port),
                         soError == ECONNREFUSED ? "refused" : "failed", soError, toWinsockError(soError));
            return failConnect();
        }
    }

    // CloseHandle leaves these counters alone, so bytes of an earlier connection could otherwise
    // be taken for the start of this stream.
    _recvCount = 0;
    _recvHead = 0;
    _sendLen = 0;
    _peerClosed = false;
    if (linger) {
        // On with a time of 0: close() drops unsent data and resets the connection instead of
        // ending it in the normal way.
        const struct linger abortive = {1, 0};
        if (::setsockopt(_handle, SOL_SOCKET, SO_LINGER, &abortive, sizeof(abortive)) != 0) {
            cocos2d::log("CCSocket::Connect: setsockopt linger failed (errno %d)", errno);
            return failConnect();
        }
    }
    if (noDelay) ::setsockopt(_handle, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return true;
}

// May be called repeatedly, since -1 marks a closed handle. Buffers and counters stay; Reset is
// the call that clears those too.
void CCSocket::CloseHandle()
{
    if (_handle >= 0) ::close(_handle);
    _handle = -1;
}

void CCSocket::Reset()
{
    CloseHandle();
    std::memset(_sendBuf.get(), 0, SEND_BUFFER_SIZE);
    std::memset(_recvRing.get(), 0, RECV_RING_SIZE);
    _sendLen = 0;
    _recvCount = 0;
    _recvHead = 0;
    _peerClosed = false;
}

void CCSocket::report(int winsockCode)
{
    // The handler may stop the connection or start a new one on this very
    // object. Its owner never frees it under one of its own calls (see
    // SocketManager), so the callers read only its state afterwards.
    if (_errorHandler) {
        // Calls a copy, because the handler may replace _errorHandler while it runs, which would
        // destroy the function being executed.
        ErrorHandler handler = _errorHandler;
        handler(winsockCode);
    }
}

// Must run before anything else changes errno. Callers that reset first therefore save errno and
// put it back.
bool CCSocket::CheckError()
{
    const int err = errno;
    if (isWouldBlock(err)) return false;
    const int code = toWinsockError(err);
    cocos2d::log("CCSocket::CheckError: socket error, errno %d (%s), Winsock %d", err, std::strerror(err), code);
    report(code);
    return true;
}

bool CCSocket::IsAlive()
{
    if (_handle < 0) return false;
    if (_peerClosed) return keepAfterPeerClose();
    unsigned char byte = 0;
    // Peeking leaves the byte in the system's buffer for FillRecvRing. A result of 0 is the peer's
    // orderly close, and would-block only means that nothing has arrived.
    const ssize_t got = ::recv(_handle, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got > 0) return true;
    if (got == 0) {
        _peerClosed = true;
        return keepAfterPeerClose();
    }
    if (isWouldBlock(errno)) return true;
    const int saved = errno;
    Reset();
    errno = saved;
    CheckError();
    return false;
}

bool CCSocket::holdsWholeFrame() const
{
    if (_recvCount < FrameCodec::HEAD_SIZE) return false;
    unsigned char head[FrameCodec::HEAD_SIZE];
    copyFromRing(head, 0, FrameCodec::HEAD_SIZE);
    const int length = FrameCodec::decodeHead(head);
    return length >= MIN_FRAME && length <= MAX_FRAME && length <= _recvCount;
}

bool CCSocket::keepAfterPeerClose()
{
    if (holdsWholeFrame()) return true;
    // What is left can never become a frame.
    Reset();
    return false;
}

bool CCSocket::FillRecvRing()
{
    // A full ring must be refused here: a recv of 0 bytes returns 0 and would look like a peer
    // close.
    if (_handle < 0 || _peerClosed || _recvCount >= RECV_RING_SIZE) return false;
    // Finds the free stretch behind the data. With head 60000 and 2000 bytes held, it starts at
    // 62000 and has 3536 bytes up to the ring's end. With 10000 held the data wraps, so it starts
    // at 4464 and has 55536 bytes up to the head.
    const int write = _recvHead + _recvCount;
    const int start = write < RECV_RING_SIZE ? write : write - RECV_RING_SIZE;
    const int space = write < RECV_RING_SIZE ? RECV_RING_SIZE - write : RECV_RING_SIZE - _recvCount;

    ssize_t got = ::recv(_handle, _recvRing.get() + start, size_t(space), 0);
    if (got > 0) {
        _recvCount += int(got);
        if (got < space || _recvCount == RECV_RING_SIZE) return true;
        // The region ran to the end of the ring; the rest is free at its start.
        const int again = (_recvHead + _recvCount) % RECV_RING_SIZE;
        got = ::recv(_handle, _recvRing.get() + again, size_t(RECV_RING_SIZE - _recvCount), 0);
        if (got > 0) _recvCount += int(got);
        // The first read brought bytes: a close or error behind them waits
        // for the next call, so they are handed out first.
        if (got == 0) _peerClosed = true;
        return true;
    }
    if (got == 0) {
        // Whole frames already in the ring are still handed out.
        _peerClosed = true;
        return false;
    }
    if (isWouldBlock(errno)) return true;
    const int saved = errno;
    Reset();
    errno = saved;
    CheckError();
    return false;
}

// Copies without consuming, in two parts when the range wraps: 4 bytes from position 65534 are 2
// from the end and 2 from the start. The caller makes sure that offset + count bytes are held.
void CCSocket::copyFromRing(unsigned char* dst, int offset, int count) const
{
    const int from = (_recvHead + offset) % RECV_RING_SIZE;
    const int first = std::min(count, RECV_RING_SIZE - from);
    std::memcpy(dst, _recvRing.get() + from, size_t(first));
    if (first < count) std::memcpy(dst + first, _recvRing.get(), size_t(count - first));
}

// Reads from the socket only when the ring lacks the head or the rest of the frame. Until the
// final copy nothing is consumed, so a false for an incomplete frame can be followed by another
// try.
bool CCSocket::PopFrame(unsigned char* dst, int& capacity)
{
    if (!dst || capacity < 1 || _handle < 0) return false;
    if (_recvCount < FrameCodec::HEAD_SIZE) {
        FillRecvRing();
        if (_handle < 0) return false;
        if (_recvCount < FrameCodec::HEAD_SIZE) {
            if (_peerClosed) keepAfterPeerClose();
            return false;
        }
    }
    unsigned char head[FrameCodec::HEAD_SIZE];
    copyFromRing(head, 0, FrameCodec::HEAD_SIZE);
    const int length = FrameCodec::decodeHead(head);
    if (length < MIN_FRAME || length > MAX_FRAME) {
        // The stream cannot be resynchronised from here: every later head
        // would be read at an unknown offset.
        cocos2d::log("CCSocket::PopFrame: bad frame head (length %d), closing the connection", length);
        Reset();
        report(STREAM_ERROR);
        return false;
    }
    if (length > capacity) {
        cocos2d::log("CCSocket::PopFrame: a frame of %d bytes does not fit %d bytes, left in the ring", length, capacity);
        return false;
    }
    if (_recvCount < length) {
        FillRecvRing();
        // The read may have closed the socket, or its error handler may have opened a new
        // connection. In that case the ring is empty, so the count test below stops the old length
        // from being used on the new stream.
        if (_handle < 0) return false;
        if (_recvCount < length) {
            if (_peerClosed) keepAfterPeerClose();
            return false;
        }
    }
    copyFromRing(dst, 0, length);
    // Consuming only moves the head: from 65000, a frame of 1000 bytes moves it to 464.
    _recvHead = (_recvHead + length) % RECV_RING_SIZE;
    _recvCount -= length;
    capacity = length;
    return true;
}

// True means that the connection is still usable, not that the buffer is empty; bytes the system
// did not take wait for the next call.
bool CCSocket::FlushSend()
{
    // After a peer close only the frames already received are handed out.
    if (_handle < 0 || _peerClosed) return false;
    if (_sendLen == 0) return true;
    // MSG_NOSIGNAL turns a send on a broken connection into EPIPE; the SIGPIPE signal would end
    // the process by default.
    const ssize_t sent = ::send(_handle, _sendBuf.get(), size_t(_sendLen), MSG_NOSIGNAL);
    if (sent <= 0) {
        if (sent == 0 || isWouldBlock(errno)) return true;
        const int saved = errno;
        Reset();
        errno = saved;
        CheckError();
        return false;
    }
    // After a partial send the rest moves to the front: with 5000 queued and 3000 sent, 2000 bytes
    // now start at 0.
    _sendLen -= int(sent);
    if (_sendLen > 0) std::memmove(_sendBuf.get(), _sendBuf.get() + sent, size_t(_sendLen));
    return true;
}

bool CCSocket::QueueSend(const unsigned char* data, int length)
{
    if (!data || length < 1 || _handle < 0 || _peerClosed) return false;
    if (length > SEND_BUFFER_SIZE) {
        cocos2d::log("CCSocket::QueueSend: a frame of %d bytes is more than the send buffer holds, refused", length);
        return false;
    }
    // With 8000 bytes waiting, a frame of 500 needs 8500 of 8192, so a flush must first free at
    // least 308. The frame is stored whole or not at all, since a part would shift all later
    // heads.
    if (_sendLen + length > SEND_BUFFER_SIZE) {
        if (!FlushSend()) return false;
        if (_sendLen + length > SEND_BUFFER_SIZE) {
            cocos2d::log("CCSocket::QueueSend: send buffer full (%d bytes waiting), a frame of %d bytes is refused",
                         _sendLen, length);
            return false;
        }
    }
    std::memcpy(_sendBuf.get() + _sendLen, data, size_t(length));
    _sendLen += length;
    return true;
}

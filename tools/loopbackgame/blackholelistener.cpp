/*
 * Binds a loopback socket to a port the kernel picks, then aims its own connects at it and holds
 * all descriptors until destruction, since closing them would free the queue.
 */
#include "loopbackgame/blackholelistener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace loopback {

namespace {

// The backlog of 0 holds one connection; the second filler's request is
// already dropped, which leaves no room for any other.
constexpr int FILLERS = 2;

} // namespace

BlackholeListener::BlackholeListener()
{
    _listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_listenFd < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // getsockname overwrites the address with the chosen port, which the connects below and the
    // published port rely on.
    if (bind(_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(_listenFd, 0) != 0
        || getsockname(_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(_listenFd);
        _listenFd = -1;
        return;
    }
    for (int i = 0; i < FILLERS; ++i) {
        // Non-blocking, because a connect that gets no answer would otherwise hang the
        // constructor; its result is therefore not checked.
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) continue;
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        _fillers.push_back(fd);
    }
    // Set last, so a failed setup leaves it at 0.
    _port = ntohs(address.sin_port);
}

BlackholeListener::~BlackholeListener()
{
    for (int fd : _fillers) close(fd);
    if (_listenFd >= 0) close(_listenFd);
}

} // namespace loopback

#pragma once
// A loopback port whose connects neither succeed nor fail: it listens with
// the smallest backlog and never accepts, and fills that backlog itself, so
// the kernel drops every further connection request and a client's connect
// runs into its time-out.

#include <cstdint>
#include <vector>

namespace loopback {

class BlackholeListener {
public:
    BlackholeListener();
    ~BlackholeListener();
    BlackholeListener(const BlackholeListener&) = delete;
    BlackholeListener& operator=(const BlackholeListener&) = delete;

    // 0 when the listener could not be set up.
    uint16_t port() const { return _port; }

private:
    int _listenFd = -1;
    std::vector<int> _fillers;
    uint16_t _port = 0;
};

} // namespace loopback

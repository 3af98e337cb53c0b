#pragma once
// The client's view of the game in progress. This first part holds the
// connection-wide counters that every successful connect resets, and the
// dispatch of received messages: each message is handed to the scripts as
// script event 4 with the receive buffer, its cursor on the message code.
// Main thread only.

#include <cstdint>

class ByteArray;

class NetClient {
public:
    static constexpr int CLIENT_ATTR_COUNT = 9;
    static constexpr int EVENT_NET_MESSAGE = 4;

    static NetClient* getInstance();

    NetClient();
    ~NetClient();
    NetClient(const NetClient&) = delete;
    NetClient& operator=(const NetClient&) = delete;

    // Resets the counters and the client attributes; the time base becomes now.
    void initClient();
    // Game-clock milliseconds since the last initClient.
    uint32_t getSkipTime() const;

    // Reads the 16-bit code at the cursor and hands the message to the
    // scripts; afterwards the cursor is where the script stopped reading, but
    // never before the end of what the native side read. A null msg is refused.
    void handleNetMsg(ByteArray* msg);

    // Game-clock milliseconds at the last initClient.
    double timeBase = 0.0;
    int lastAckFrame = 0;
    int frameCounter = 0;
    uint32_t mainId = 0;
    int clientAttr[CLIENT_ATTR_COUNT] = {};
};
